// Request bodies as the service reads them. Expected results and messages
// are what Go's json.Decoder gives decoding into a map[string]any.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "json/decode.h"
#include "json/encode.h"
#include "json/scanner.h"

namespace vellumo::json {
namespace {

// The decoded object in reply form, or "error: <message>".
std::string decoded(std::string_view body) {
    const auto result = decodeFirstObject(body);
    if (!result.ok()) return "error: " + result.error().message;
    return encode(Value(*result));
}

struct Case {
    std::string body;
    std::string expected;
};

void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(decoded(c.body), c.expected) << c.body;
}

// The tail of the message given when the first value is not an object.
const std::string notAMap = " into Go value of type map[string]interface {}";

// A leading null decodes to an empty object, and bytes after it are ignored ("nullx"). A
// non-object first value is a type error that names only its kind, even when junk follows it
// ("123abc").
TEST(JsonDecode, OnlyAnObjectOrNullIsAccepted) {
    expectAll({
        {"null", "{}"},
        {" null ", "{}"},
        {"nullx", "{}"},
        {"123", "error: json: cannot unmarshal number" + notAMap},
        {"-0.5", "error: json: cannot unmarshal number" + notAMap},
        {"123abc", "error: json: cannot unmarshal number" + notAMap},
        {"true", "error: json: cannot unmarshal bool" + notAMap},
        {"false", "error: json: cannot unmarshal bool" + notAMap},
        {"\"s\"x", "error: json: cannot unmarshal string" + notAMap},
        {"[]", "error: json: cannot unmarshal array" + notAMap},
        // An array is skipped without converting its numbers.
        {"[1e400]", "error: json: cannot unmarshal array" + notAMap},
    });
}

// Only the first value is decoded. Bytes after it are never examined, even a trailing invalid
// UTF-8 byte.
TEST(JsonDecode, IgnoresWhatFollowsTheFirstValue) {
    expectAll({
        {"{} garbage", "{}"},
        {"{}{\"a\":1}", "{}"},
        {"\n\t{\"a\":1}\n\xff", "{\"a\":1}"},
    });
}

TEST(JsonDecode, NumbersBecomeDoubles) {
    // "big" is past the 64-bit integer range yet decodes to the nearest double. -1e-400 underflows
    // to a negative zero.
    const auto result = decodeFirstObject(R"({"page":90,"big":12345678901234567890,"tiny":-1e-400,"f":0.1})");
    ASSERT_TRUE(result.ok());
    const jmap& m = *result;
    ASSERT_TRUE(m.at("page").isDouble());
    EXPECT_EQ(m.at("page").asDouble(), 90.0);
    EXPECT_EQ(m.at("page").asInt(), 90);
    EXPECT_EQ(m.at("big").asDouble(), 12345678901234567890.0);
    // Too small to hold reads as zero, keeping the sign, without an error.
    EXPECT_EQ(m.at("tiny").asDouble(), 0.0);
    EXPECT_TRUE(std::signbit(m.at("tiny").asDouble()));
    EXPECT_EQ(m.at("f").asDouble(), 0.1);
}

// 1.7976931348623157e308 is the largest finite double and is accepted. The ...159e308 spelling
// rounds past it and is refused. The mantissa and exponent combine before range checks: 1e-31 ×
// 1e330 gives 1e299. Half the smallest subnormal is the rounding edge, so ...327e-324 becomes 0
// and ...328e-324 rounds up to 5e-324.
TEST(JsonDecode, NumberTooLargeIsATypeError) {
    expectAll({
        {R"({"a":1e400})", "error: json: cannot unmarshal number 1e400 into Go value of type float64"},
        {R"({"a":[-1e400]})", "error: json: cannot unmarshal number -1e400 into Go value of type float64"},
        // The first one in the text is reported.
        {R"({"a":{"b":1e999},"c":1e400})", "error: json: cannot unmarshal number 1e999 into Go value of type float64"},
        {R"({"a":1.7976931348623159e308})",
         "error: json: cannot unmarshal number 1.7976931348623159e308 into Go value of type float64"},
        {R"({"a":1.7976931348623157e308})", R"({"a":1.7976931348623157e+308})"},
        {R"({"a":0.0000000000000000000000000000001e330})", R"({"a":1e+299})"},
        {R"({"a":100000000000000000000e-344})", R"({"a":0})"},
        {R"({"a":2.4703282292062327e-324,"b":2.4703282292062328e-324})", R"({"a":0,"b":5e-324})"},
    });
}

TEST(JsonDecode, StringEscapesAndSurrogates) {
    expectAll({
        {R"({"a":"\"\\\/\b\f\n\r\t"})", R"({"a":"\"\\/\b\f\n\r\t"})"},
        {R"({"a":"\u00e9\u00E9"})", "{\"a\":\"\xc3\xa9\xc3\xa9\"}"},
        {R"({"a":"\ud83d\ude00"})", "{\"a\":\"\xf0\x9f\x98\x80\"}"},
        {R"({"a":"\uDBFF\uDFFF"})", "{\"a\":\"\xf4\x8f\xbf\xbf\"}"},
        // A surrogate that is not half of a pair stands for U+FFFD; the
        // escape after it is read on its own.
        {R"({"a":"\ud83d"})", "{\"a\":\"\xef\xbf\xbd\"}"},
        {R"({"a":"\ude00\ud83d"})", "{\"a\":\"\xef\xbf\xbd\xef\xbf\xbd\"}"},
        {R"({"a":"\ud83dx"})", "{\"a\":\"\xef\xbf\xbdx\"}"},
        {R"({"a":"\ud83d\u0041"})", "{\"a\":\"\xef\xbf\xbd" "A\"}"},
        {R"({"a":"\ud83d\ud83d\ude00"})", "{\"a\":\"\xef\xbf\xbd\xf0\x9f\x98\x80\"}"},
        {R"({"a":"\u0000\u001f"})", R"({"a":"\u0000\u001f"})"},
    });
}

TEST(JsonDecode, InvalidUtf8BecomesReplacementCharacters) {
    const std::string fffd = "\xef\xbf\xbd";
    // In every row here, each byte of an ill-formed sequence becomes its own U+FFFD, so the count
    // of replacements equals the count of bad bytes.
    expectAll({
        {"{\"a\":\"\xff\"}", "{\"a\":\"" + fffd + "\"}"},
        {"{\"a\":\"x\xc0\xafy\"}", "{\"a\":\"x" + fffd + fffd + "y\"}"},        // overlong
        {"{\"a\":\"\xed\xa0\x80\"}", "{\"a\":\"" + fffd + fffd + fffd + "\"}"},  // surrogate
        {"{\"a\":\"\xf4\x90\x80\x80\"}", "{\"a\":\"" + fffd + fffd + fffd + fffd + "\"}"},  // > U+10FFFF
        {"{\"a\":\"\xe2\x82\"}", "{\"a\":\"" + fffd + fffd + "\"}"},             // truncated
        {"{\"a\":\"\xe2\x82\xac\xc2\xa0\"}", "{\"a\":\"\xe2\x82\xac\xc2\xa0\"}"},  // well formed
        {"{\"\xff\":1}", "{\"" + fffd + "\":1}"},                                  // in a name too
    });
    // The replacement happens on reading: the decoded text is valid UTF-8.
    const auto result = decodeFirstObject("{\"a\":\"\x80\"}");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->at("a").asString(), fffd);
}

TEST(JsonDecode, RepeatedNameKeepsTheLastValue) {
    expectAll({
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {R"({"a":{"x":[1,2]},"b":0,"a":{"y":null}})", R"({"a":{"y":null},"b":0})"},
    });
}

TEST(JsonDecode, DecodeObjectTakesTheScannedBytes) {
    const std::string stream = "  {\"ok\":true} {\"next\":1}";
    Scanner scanner;
    // consumed() marks where the scanner stopped. The prefix taken from it, leading spaces
    // included, decodes to only the first object.
    ASSERT_EQ(scanner.feed(stream), Scanner::State::Complete);
    const auto result = decodeObject(std::string_view(stream).substr(0, scanner.consumed()));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(encode(Value(*result)), R"({"ok":true})");
    // Bytes never scanned are checked all the same.
    EXPECT_EQ(decodeObject("{\"a\":").error().message, "unexpected EOF");
    EXPECT_EQ(decodeObject("{\"a\" 1}").error().message, "invalid character '1' after object key");
}

// Wraps inner in depth copies of open and close: nested(2, "[", "", "]") gives "[[]]".
std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += open;
    out += inner;
    for (std::size_t i = 0; i < depth; ++i) out += close;
    return out;
}

TEST(JsonDecode, DeepNestingAtGoLimit) {
    // The outer object counts as one level.
    const std::string arrays = "{\"a\":" + nested(Scanner::maxDepth - 1, "[", "", "]") + "}";
    const auto deepArrays = decodeFirstObject(arrays);
    ASSERT_TRUE(deepArrays.ok()) << deepArrays.error().message;
    EXPECT_EQ(encode(Value(*deepArrays)), arrays);

    const std::string objects = nested(Scanner::maxDepth, "{\"k\":", "1", "}");
    auto deepObjects = decodeFirstObject(objects);
    ASSERT_TRUE(deepObjects.ok()) << deepObjects.error().message;
    // Copying and comparing a tree maxDepth objects deep must also succeed and keep every level.
    Value copy(*deepObjects);
    EXPECT_TRUE(copy == Value(*deepObjects));
    EXPECT_EQ(encode(copy), objects);

    // One more array makes maxDepth + 1 levels. The error names the bracket that crosses the
    // limit.
    const std::string tooDeep = "{\"a\":" + nested(Scanner::maxDepth, "[", "", "]") + "}";
    EXPECT_EQ(decoded(tooDeep), "error: invalid character '[' exceeded max depth");
}

TEST(JsonDecode, MebibyteBody) {
    std::string body = "{\"items\":[";
    std::string expected = body;
    for (int i = 0; i < 30000; ++i) {
        const std::string item = "{\"id\":" + std::to_string(i) + ",\"name\":\"n" + std::to_string(i) + "\"}";
        body += (i ? "," : "") + item;
        expected += (i ? "," : "") + item;
    }
    body += "],\"text\":\"";
    expected += "],\"text\":\"";
    while (body.size() < (1u << 20)) {
        body += "\\u0041\\n<";
        expected += "A\\n\\u003c";
    }
    body += "\"}";
    expected += "\"}";
    EXPECT_EQ(decoded(body), expected);
}

}  // namespace
}  // namespace vellumo::json
