// The reply form and the JSON body reader, as handlers use them.

#include <gtest/gtest.h>

#include "json/reply.h"
#include "support/recorder.h"

namespace vellumo {
namespace {

using testing::makeRequest;
using testing::Recorder;
using testing::StringBody;

TEST(JsonOut, WritesTheCompactSortedFormWithItsHeaders) {
    Recorder w;
    w.header().set("Content-Type", "text/html");
    w.header().set("Access-Control-Allow-Origin", "http://localhost");
    // The existing text/html Content-Type is set first, to show that jsonOut replaces it while
    // keeping headers it does not set.
    jsonOut(w, 200, jmap{{"ok", true}, {"loaded", false}, {"nested", jmap{{"b", 1}, {"a", -2}}}});
    EXPECT_EQ(w.status, 200);
    // The body is the sorted, compact encoding followed by a single newline.
    EXPECT_EQ(w.body, "{\"loaded\":false,\"nested\":{\"a\":-2,\"b\":1},\"ok\":true}\n");
    EXPECT_EQ(w.headers.values("Content-Type"), std::vector<std::string_view>{"application/json; charset=utf-8"});
    EXPECT_EQ(w.headers.get("Cache-Control").value_or(""), "no-store");
    EXPECT_EQ(w.headers.get("Access-Control-Allow-Origin").value_or(""), "http://localhost");
}

TEST(ErrOut, EscapesTheMessage) {
    Recorder w;
    errOut(w, 422, "a <b> & \"c\"\n\xff");
    EXPECT_EQ(w.status, 422);
    EXPECT_EQ(w.body, "{\"error\":\"a \\u003cb\\u003e \\u0026 \\\"c\\\"\\n\\ufffd\",\"ok\":false}\n");
}

// Builds a POST whose body is a StringBody made with body and step, then hands it to readJSON.
Result<jmap> readBody(std::string body, std::size_t step = 7) {
    auto request = makeRequest("POST", "/local-api/rotate");
    StringBody reader(std::move(body), step);
    request.body = &reader;
    return readJSON(request);
}

TEST(ReadJSON, DecodesTheFirstValue) {
    struct Case {
        const char* name;
        std::string body;
        std::string error;  // empty: success
        std::size_t members;
    };
    // Only the first value is decoded, so text after an object is ignored, and null yields an
    // empty map. Arrays and numbers fail with Go's unmarshal message. Reading stops at 1 << 20
    // bytes: with 2^20 - 2 spaces the "{}" ends exactly at that limit, but one more space pushes
    // the '}' past it, and the object is reported as cut off.
    const std::vector<Case> cases = {
        {"object", R"({"angle": 90})", "", 1},
        {"object then text", "{} and more", "", 0},
        {"null", "null", "", 0},
        {"empty", "", "EOF", 0},
        {"white space", " \r\n\t", "EOF", 0},
        {"cut off", R"({"angle": 9)", "unexpected EOF", 0},
        {"letter", "hello", "invalid character 'h' looking for beginning of value", 0},
        {"array", "[1]", "json: cannot unmarshal array into Go value of type map[string]interface {}", 0},
        {"number", "90", "json: cannot unmarshal number into Go value of type map[string]interface {}", 0},
        {"object ending inside the first mebibyte", std::string((1 << 20) - 2, ' ') + "{}" + "garbage", "", 0},
        {"object cut by the mebibyte limit", std::string((1 << 20) - 1, ' ') + "{}", "unexpected EOF", 0},
    };
    for (const auto& c : cases) {
        // Bodies over 1000 bytes, which are only the mebibyte cases, are built with step 65536
        // instead of 7.
        auto result = readBody(c.body, c.body.size() > 1000 ? 65536 : 7);
        if (c.error.empty()) {
            ASSERT_TRUE(result) << c.name << ": " << result.error().message;
            EXPECT_EQ(result->size(), c.members) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message, c.error) << c.name;
        }
    }
}

TEST(ReadJSON, NumbersArriveAsDoubles) {
    auto result = readBody(R"({"angle":90})");
    ASSERT_TRUE(result);
    const auto& angle = result->at("angle");
    // A whole number such as 90 is held as a double, not as an int.
    EXPECT_TRUE(angle.isDouble());
    EXPECT_EQ(angle.asDouble(), 90.0);
}

TEST(ReadJSON, StopsReadingAtTheEndOfTheValue) {
    auto request = makeRequest("POST", "/x");
    StringBody reader("{\"a\":1}" + std::string(100000, 'x'), 7);
    request.body = &reader;
    ASSERT_TRUE(readJSON(request));
    // The object ends after 7 bytes, and fewer than 100 bytes are consumed although 100000 more
    // follow.
    EXPECT_LT(reader.consumed(), 100u);
}

}  // namespace
}  // namespace vellumo
