/*
 * Checks the JSON Value type: which kind each C++ argument becomes, what reads of the wrong kind
 * return, how equality compares, and that a value nested 100000 levels deep can be copied,
 * compared, encoded and released.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "json/encode.h"
#include "json/value.h"

namespace vellumo::json {
namespace {

TEST(JsonValue, TextStaysTextAndNumbersKeepTheirKind) {
    const char* name = "report.pdf";
    EXPECT_TRUE(Value(name).isString());
    EXPECT_TRUE(Value("literal").isString());
    EXPECT_TRUE(Value(std::string_view("view")).isString());
    EXPECT_TRUE(Value(true).isBool());
    EXPECT_TRUE(Value(7).isInt());
    EXPECT_TRUE(Value(7L).isInt());
    EXPECT_TRUE(Value(7u).isInt());
    EXPECT_TRUE(Value(std::size_t{7}).isInt());
    EXPECT_TRUE(Value(7.0).isDouble());
    EXPECT_TRUE(Value().isNull());
    // A count beyond the int64 range is kept as the nearest double.
    EXPECT_EQ(encode(Value(18446744073709551615ull)), "18446744073709552000");
}

TEST(JsonValue, ReadsOfTheWrongKindGiveEmptyValues) {
    const Value text("x");
    // Each wrong-kind read gives zero, false, an empty container, an empty string or nullptr
    // rather than failing.
    EXPECT_EQ(text.asInt(), 0);
    EXPECT_FALSE(text.asBool());
    EXPECT_TRUE(text.asArray().empty());
    EXPECT_TRUE(text.asObject().empty());
    EXPECT_EQ(Value(5).asString(), "");
    EXPECT_EQ(text.find("x"), nullptr);

    // Doubles read as whole numbers convert toward zero.
    EXPECT_EQ(Value(2.9).asInt(), 2);
    EXPECT_EQ(Value(-2.9).asInt(), -2);
    // 1e300 lies outside the int64 range and reads as 0.
    EXPECT_EQ(Value(1e300).asInt(), 0);
    EXPECT_EQ(Value(3).asDouble(), 3.0);

    const Value object(Object{{"a", 1}});
    ASSERT_NE(object.find("a"), nullptr);
    EXPECT_EQ(object.find("a")->asInt(), 1);
    EXPECT_EQ(object.find("b"), nullptr);
}

TEST(JsonValue, EqualityIsDeepAndKindSensitive) {
    const Value a(Object{{"k", Array{1, "two", nullptr}}});
    Value b = a;
    EXPECT_TRUE(a == b);
    b.getIf<Object>()->at("k").getIf<Array>()->at(1) = "three";
    EXPECT_FALSE(a == b);
    // An int 1 and a double 1.0 differ because the kind is compared as well as the value. The
    // change through b leaves a alone, so the copy is deep.
    EXPECT_FALSE(Value(1) == Value(1.0));
    EXPECT_FALSE(Value(Object{{"a", 1}}) == Value(Object{{"b", 1}}));
}

TEST(JsonValue, VeryDeepValuesCopyCompareEncodeAndDestroy) {
    // Far deeper than a body may nest, to show nothing here recurses.
    constexpr int depth = 100000;
    Value deep = 1;
    // Wrappers alternate between Array and Object, each one moving the current value inside. The
    // last wrapper, at i = 99999 (odd), is an Object, so the text starts {"k":[{.
    for (int i = 0; i < depth; ++i) {
        if (i % 2 == 0) {
            Array wrapper;
            wrapper.push_back(std::move(deep));
            deep = std::move(wrapper);
        } else {
            Object wrapper;
            wrapper.emplace("k", std::move(deep));
            deep = std::move(wrapper);
        }
    }
    Value copy = deep;
    EXPECT_TRUE(copy == deep);
    const std::string text = encode(copy);
    // Encoding the copy and the original must give text of the same length.
    EXPECT_EQ(text.size(), encode(deep).size());
    EXPECT_EQ(text.substr(0, 7), "{\"k\":[{");
    copy = Value(nullptr);  // assignment releases the old value
    EXPECT_TRUE(copy.isNull());
}

}  // namespace
}  // namespace vellumo::json
