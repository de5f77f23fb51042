// Reading request values as text, and the page-range check that stands
// between client text and qpdf's arguments.

#include <gtest/gtest.h>

#include <optional>

#include "json/decode.h"
#include "operations/json_text.h"
#include "operations/page_range.h"

namespace vellumo::operations {
namespace {

// The text of the "v" member of a decoded body (decoding gives doubles,
// as requests do); "<none>" for no text.
std::string textOfMember(const std::string& body) {
    // Decodes with the same decoder that requests go through, so every JSON number reaches
    // jsonText as a double. A body that fails to decode returns a marker that no case expects, so
    // a broken test body fails the case instead of passing.
    Result<jmap> decoded = json::decodeFirstObject(body);
    if (!decoded) return "<bad test body>";
    auto it = decoded->find("v");
    // An absent member is passed as a null pointer, so the last case checks that absence gives no
    // text, the same as null, arrays and objects.
    std::optional<std::string> text = jsonText(it != decoded->end() ? &it->second : nullptr);
    return text ? *text : "<none>";
}

TEST(JsonText, ReadsStringsWordsAndSmallWholeNumbers) {
    struct Case {
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {R"({"v": "3, 1,2"})", "3, 1,2"},
        {R"({"v": ""})", ""},
        {R"({"v": " -@x\u00e4"})", " -@x\xc3\xa4"},
        {R"({"v": 3})", "3"},
        {R"({"v": 3.0})", "3"},
        {R"({"v": 30e-1})", "3"},
        {R"({"v": 0})", "0"},
        {R"({"v": -0})", "0"},
        {R"({"v": -4})", "-4"},
        {R"({"v": 999999})", "999999"},
        {R"({"v": -999999})", "-999999"},
        {R"({"v": true})", "true"},
        {R"({"v": false})", "false"},
        {R"({"v": 1000000})", "<none>"},
        {R"({"v": -1000000})", "<none>"},
        {R"({"v": 1e300})", "<none>"},
        {R"({"v": 2.5})", "<none>"},
        {R"({"v": null})", "<none>"},
        {R"({"v": [3]})", "<none>"},
        {R"({"v": {"a": 3}})", "<none>"},
        {R"({})", "<none>"},
    };
    // The body is streamed into the failure message so that the failing case is named.
    for (const Case& c : cases) EXPECT_EQ(textOfMember(c.body), c.text) << c.body;
}

TEST(JsonText, WholeNumbersBuiltInCode) {
    // These values are built as 64-bit integers instead of decoded doubles, and they obey the same
    // magnitude limit: 42 and -7 give text, 1000000 gives none.
    json::Value small{std::int64_t{42}}, large{std::int64_t{1000000}}, negative{std::int64_t{-7}};
    EXPECT_EQ(jsonText(&small), "42");
    EXPECT_EQ(jsonText(&negative), "-7");
    EXPECT_EQ(jsonText(&large), std::nullopt);
}

TEST(PageRangeArgument, JoinsFieldsIntoOneArgument) {
    struct Case {
        std::string text;
        std::string argument;
    };
    // Fields are split on commas and on runs of white space, including no-break and ideographic
    // spaces. Empty fields vanish, so " \t3 ,, 1\n" becomes "3,1" and " , ," becomes the empty
    // argument. The z and r page forms, reversed ranges and :odd or :even suffixes pass through
    // unchanged.
    const Case cases[] = {
        {"3,1,2", "3,1,2"},
        {"3 1 2", "3,1,2"},
        {"3, 1,2", "3,1,2"},
        {" \t3 ,, 1\n", "3,1"},
        {"3\xc2\xa0" "1\xe3\x80\x80" "2", "3,1,2"},  // no-break and ideographic spaces
        {"", ""},
        {" , ,", ""},
        {"1-z", "1-z"},
        {"z-1", "z-1"},
        {"r3-r1", "r3-r1"},
        {"r10", "r10"},
        {"1-9:odd", "1-9:odd"},
        {"1,3-5:even", "1,3-5:even"},
        {"1-3 5-9:odd", "1-3,5-9:odd"},
        {"0", "0"},  // syntactically a page; qpdf says it is outside the document
        {"123456789", "123456789"},
    };
    for (const Case& c : cases) {
        // Each text that is accepted must also satisfy validRangeText, so the two functions are
        // checked to agree on what passes.
        Result<std::string> argument = pageRangeArgument(c.text);
        // The assert ends the test at the first refusal, before the dereference below.
        ASSERT_TRUE(argument.ok()) << c.text;
        EXPECT_EQ(*argument, c.argument) << c.text;
        EXPECT_TRUE(validRangeText(c.text)) << c.text;
    }
}

// Refused inputs include a leading @ or -, dangling or doubled dashes, a lone r, any letter other
// than r and z, a suffix alone, repeated or in capitals, a ten-digit number, a zero-width space,
// and an embedded NUL. The NUL case is built with an explicit length of 3 so the string keeps its
// NUL.
TEST(PageRangeArgument, RefusesWhatQpdfWouldReadAsAFileOrAnOption) {
    const std::string refused[] = {
        "@/etc/passwd", "--help", "1,@x", "-", "-3", "1 -3", "--", ".", "1,.",
        "1-", "1--3", "1-2-3", "-z", "r", "rz", "zr1", "z1", "1z", "r-1",
        ":odd", "1:odd:even", "1:odd,2", "1:ODD", "1;2", "1x", "a", "1.5",
        "1234567890", "3\xe2\x80\x8b" "1",  // a zero-width space is not white space
        std::string("1\0" "2", 3),
    };
    for (const std::string& text : refused) {
        Result<std::string> argument = pageRangeArgument(text);
        ASSERT_FALSE(argument.ok()) << text << " gave " << *argument;
        // Every refusal must give the same fixed message, whatever text was sent.
        EXPECT_EQ(argument.error().message, "invalid page range") << text;
        EXPECT_FALSE(validRangeText(text)) << text;
    }
}

}  // namespace
}  // namespace vellumo::operations
