// The reply form, byte for byte as Go's encoding/json writes the same data.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json/decode.h"
#include "json/encode.h"

namespace vellumo::json {
namespace {

using namespace std::string_literals;

// Insertion order is ignored: each object's members are written sorted by name, so "loaded" comes
// before "ok" even though "ok" was listed first.
TEST(JsonEncode, MembersInByteOrderAtEveryLevel) {
    const Object reply{{"ok", true}, {"loaded", false}};
    EXPECT_EQ(encode(reply), R"({"loaded":false,"ok":true})");

    const Object nested{
        {"z", Array{Object{{"b", 1}, {"a", 2}}, nullptr}},
        {"\xc3\xa9", 1},  // after every ASCII name
        {"B", "x"},       // upper case sorts before lower case
        {"", Object{}},
    };
    // Raw byte order puts the empty name first, then "B" (0x42) before "z" (0x7a), and the
    // two-byte name starting 0xc3 last. The inner object is reordered too, while the array keeps
    // its element order.
    EXPECT_EQ(encode(nested), "{\"\":{},\"B\":\"x\",\"z\":[{\"a\":2,\"b\":1},null],\"\xc3\xa9\":1}");
    // Wrapping the Object in a Value must give the same text, so both encode overloads produce one
    // form.
    EXPECT_EQ(encode(Value(nested)), encode(nested));
}

TEST(JsonEncode, CompactScalars) {
    // No spaces are written after commas or around brackets, and empty containers appear as [] and
    // {}.
    EXPECT_EQ(encode(Array{nullptr, true, false, 0, -42, "", Array{}, Object{}}), R"([null,true,false,0,-42,"",[],{}])");
    // The int64 extremes must be written with all their digits, including the minimum, whose
    // magnitude has no positive int64 counterpart.
    EXPECT_EQ(encode(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(encode(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

TEST(JsonEncode, StringEscapes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"plain", R"("plain")"},
        {"\"\\/", R"("\"\\/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\0\x01\x1f"s, R"("\u0000\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {R"(<a href="x">&amp;</a>)", R"("\u003ca href=\"x\"\u003e\u0026amp;\u003c/a\u003e")"},
        {"\xe2\x80\xa8\xe2\x80\xa9", R"("\u2028\u2029")"},
        {"\xc3\xa9\xf0\x9f\x98\x80\xc2\xa0", "\"\xc3\xa9\xf0\x9f\x98\x80\xc2\xa0\""},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(c.text), c.expected) << c.text;
}

TEST(JsonEncode, EachByteOutsideWellFormedUtf8BecomesFffd) {
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"\xff", R"("\ufffd")"},
        {"\x80", R"("\ufffd")"},
        {"a\xc0\xaf" "b", R"("a\ufffd\ufffdb")"},              // overlong '/'
        {"\xe0\x80\x80", R"("\ufffd\ufffd\ufffd")"},           // overlong
        {"\xf0\x80\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // overlong
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},           // surrogate
        {"\xf4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // past U+10FFFF
        {"\xf8\x88\x80\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd\ufffd")"},
        {"\xe2\x82", R"("\ufffd\ufffd")"},                     // cut short
        {"\xf0\x9f\x98", R"("\ufffd\ufffd\ufffd")"},
        {"\xe2\x80\xa8x\xe2\x80", R"("\u2028x\ufffd\ufffd")"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(c.text), c.expected);
    // Names are escaped the same way, and sorted by their raw bytes.
    EXPECT_EQ(encode(Object{{"\xff", 1}, {"<", 2}}), R"({"\u003c":2,"\ufffd":1})");
}

TEST(JsonEncode, DoublesAsGoWritesFloat64) {
    struct Case {
        double value;
        std::string expected;
    };
    // Plain notation is used from 1e-6 up to 1e20, and the exponent form below or above that
    // range. Exponents carry no leading zeros and a '+' when positive. Negative zero keeps its
    // sign.
    const std::vector<Case> cases = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-1.5, "-1.5"},
        {90.0, "90"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {12345678.9, "12345678.9"},
        {1e-6, "0.000001"},
        {9.99999e-7, "9.99999e-7"},
        {1e-7, "1e-7"},
        {1.5e-10, "1.5e-10"},
        {-2.5e-300, "-2.5e-300"},
        {5e-324, "5e-324"},
        {1e20, "100000000000000000000"},
        // Shortest digits padded with zeros, not the exact binary value
        // (3405275253593468416).
        {3405275253593468400.0, "3405275253593468400"},
        {1e21, "1e+21"},
        {1.23456789e23, "1.23456789e+23"},
        {1e100, "1e+100"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
    };
    // Each value is written with the fewest digits that read back to the same double, so 0.1 stays
    // "0.1" and 1/3 gives sixteen 3s.
    for (const auto& c : cases) EXPECT_EQ(encode(c.value), c.expected) << c.expected;
}

TEST(JsonEncode, NonFiniteDoublesAreNull) {
    const double inf = std::numeric_limits<double>::infinity();
    // Infinities and NaN have no JSON form, so each one is written as null.
    EXPECT_EQ(encode(Array{inf, -inf, std::numeric_limits<double>::quiet_NaN()}), "[null,null,null]");
}

TEST(JsonEncode, AppendsToExistingText) {
    std::string out = "data: ";
    // appendEncoded adds to the end of whatever out already holds rather than replacing it.
    appendEncoded(out, Object{{"a", 1}});
    EXPECT_EQ(out, R"(data: {"a":1})");
}

TEST(JsonEncode, DecodedReplyReadsBackUnchanged) {
    // The text is already in encoded form: negative zero, both exponent forms, escaped '<' and
    // U+2028, a raw U+FFFD and sorted names. Decoding and then encoding it must give back the same
    // bytes.
    const std::string reply =
        "{\"a\":[1,2.5,-0,1e-7,1e+21,\"\\u003c\\u2028\xef\xbf\xbd\\n\"],\"b\":{\"\":null,\"x\":{\"y\":[]}},\"c\":true}";
    const auto first = decodeFirstObject(reply);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(encode(Value(*first)), reply);
}

}  // namespace
}  // namespace vellumo::json
