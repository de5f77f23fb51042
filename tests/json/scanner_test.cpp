// Where the first value of a stream ends, and what Go's decoder says about a
// malformed one. Every expected text below is what Go's json.Decoder gives
// for the same bytes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "json/decode.h"
#include "json/scanner.h"

namespace vellumo::json {
namespace {

using namespace std::string_literals;

// What a scan ended with: its final state, how many bytes it counted as part of the first value,
// and its error text.
struct Outcome {
    Scanner::State state;
    std::size_t consumed;
    std::string error;
};

// Feeds stream in pieces of chunk bytes and stops as soon as the scanner leaves More. A chunk
// longer than the stream feeds it in one call.
Outcome scanInChunks(std::string_view stream, std::size_t chunk) {
    Scanner scanner;
    for (std::size_t at = 0; at < stream.size() && scanner.state() == Scanner::State::More; at += chunk) {
        scanner.feed(stream.substr(at, chunk));
    }
    // finish settles a value that only ends at the end of the stream, such as a bare number, or
    // reports that the stream ended early. The later tests show it leaves Complete and Failed
    // unchanged.
    scanner.finish();
    return {scanner.state(), scanner.consumed(), scanner.error()};
}

struct SyntaxCase {
    std::string body;
    std::string message;
};

// One body per state of the scanner that can reject a byte, plus the ways a
// stream can end early.
const std::vector<SyntaxCase> syntaxCases = {
    {"", "EOF"},
    {" \t\r\n", "EOF"},
    {"{", "unexpected EOF"},
    {"  {\"a\":", "unexpected EOF"},
    {"\"abc", "unexpected EOF"},
    {"tru", "unexpected EOF"},
    {"-", "unexpected EOF"},
    {"1.", "unexpected EOF"},
    {"1e", "unexpected EOF"},
    {"[1,2", "unexpected EOF"},
    {"{\"a\":\"\\u12", "unexpected EOF"},
    {"{\"a\":\"x\\", "unexpected EOF"},
    {"{\"a\" ", "unexpected EOF"},
    {"x", "invalid character 'x' looking for beginning of value"},
    {"[1,]", "invalid character ']' looking for beginning of value"},
    {"{1:2}", "invalid character '1' looking for beginning of object key string"},
    {"{\"a\":1,}", "invalid character '}' looking for beginning of object key string"},
    {"{\"a\",", "invalid character ',' after object key"},
    {"{\"a\"\"b\"}", "invalid character '\"' after object key"},
    {"{\"a\":1 2}", "invalid character '2' after object key:value pair"},
    {"{\"a\":1]", "invalid character ']' after object key:value pair"},
    {"{\"a\":01}", "invalid character '1' after object key:value pair"},
    {"[1 2]", "invalid character '2' after array element"},
    {"[1}", "invalid character '}' after array element"},
    {"{\"a\":\"\x01\"}", "invalid character '\\x01' in string literal"},
    {"{\"a\":\"\\q\"}", "invalid character 'q' in string escape code"},
    {"{\"a\":\"\\'\"}", "invalid character '\\'' in string escape code"},
    {"{\"a\":\"\\uG\"}", "invalid character 'G' in \\u hexadecimal character escape"},
    {"{\"a\":\"\\u1G\"}", "invalid character 'G' in \\u hexadecimal character escape"},
    {"{\"a\":\"\\u12G\"}", "invalid character 'G' in \\u hexadecimal character escape"},
    {"{\"a\":\"\\u123G\"}", "invalid character 'G' in \\u hexadecimal character escape"},
    {"-x", "invalid character 'x' in numeric literal"},
    {"{\"a\":-}", "invalid character '}' in numeric literal"},
    {"{\"a\":1.x}", "invalid character 'x' after decimal point in numeric literal"},
    {"{\"a\":1ex}", "invalid character 'x' in exponent of numeric literal"},
    {"{\"a\":1e+x}", "invalid character 'x' in exponent of numeric literal"},
    {"tx", "invalid character 'x' in literal true (expecting 'r')"},
    {"trx", "invalid character 'x' in literal true (expecting 'u')"},
    {"trux", "invalid character 'x' in literal true (expecting 'e')"},
    {"fx", "invalid character 'x' in literal false (expecting 'a')"},
    {"fax", "invalid character 'x' in literal false (expecting 'l')"},
    {"falx", "invalid character 'x' in literal false (expecting 's')"},
    {"falsx", "invalid character 'x' in literal false (expecting 'e')"},
    {"nx", "invalid character 'x' in literal null (expecting 'u')"},
    {"nux", "invalid character 'x' in literal null (expecting 'l')"},
    {"nulx", "invalid character 'x' in literal null (expecting 'l')"},
    // Syntax is checked before any number is converted.
    {"[1e400", "unexpected EOF"},
    {"{\"a\":1e400,}", "invalid character '}' looking for beginning of object key string"},
    {std::string(10001, '['), "invalid character '[' exceeded max depth"},
};

// Each body must fail with exactly the listed text. For 1e400, the early end or syntax error is
// reported, not the number's range.
TEST(JsonScanner, RejectsMalformedBodiesWithGoMessages) {
    for (const auto& c : syntaxCases) {
        const auto result = decodeFirstObject(c.body);
        ASSERT_FALSE(result.ok()) << c.body;
        EXPECT_EQ(result.error().message, c.message) << c.body;
    }
}

TEST(JsonScanner, NamesTheOffendingByteAsGoQuotesIt) {
    const std::vector<SyntaxCase> cases = {
        {"\xff", "'\xc3\xbf'"},    // Latin-1 letter, shown as that letter
        {"\xa1", "'\xc2\xa1'"},
        {"\x80", "'\\u0080'"},     // C1 control
        {"\xa0", "'\\u00a0'"},     // no-break space is not printable to Go
        {"\xad", "'\\u00ad'"},     // nor is the soft hyphen
        {"\0"s, "'\\x00'"},
        {"\x7f", "'\\x7f'"},
        {"\x0b", "'\\v'"},
        {"\x07", "'\\a'"},
        {"\x1b", "'\\x1b'"},
        {"'", "'\\''"},
        {"\\", "'\\\\'"},
        {"}", "'}'"},
    };
    for (const auto& c : cases) {
        const auto result = decodeFirstObject(c.body);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message, "invalid character " + c.message + " looking for beginning of value")
            << c.message;
    }
    // Control characters that are white space elsewhere are named by their
    // escapes inside a string.
    EXPECT_EQ(decodeFirstObject("\"\n\"").error().message, "invalid character '\\n' in string literal");
    EXPECT_EQ(decodeFirstObject("\"\t\"").error().message, "invalid character '\\t' in string literal");
    EXPECT_EQ(decodeFirstObject("\"\r\"").error().message, "invalid character '\\r' in string literal");
}

TEST(JsonScanner, StopsAtTheEndOfTheFirstValue) {
    struct Case {
        std::string stream;
        std::size_t consumed;
    };
    // consumed includes leading white space and ends at the value's last byte: three white-space
    // bytes plus the 12-byte object give 15. Bytes after the value are neither counted nor
    // checked, so "123abc" gives 3 and "nullx" gives 4.
    const std::vector<Case> cases = {
        {"{}", 2},
        {"{} garbage", 2},
        {"  \n{\"a\":[1,{}]}{\"b\":2}", 15},
        {"[1,[2]] ", 7},
        // A top-level number or literal ends only where the next byte shows
        // it has ended, or at the end of the stream.
        {"123abc", 3},
        {"123", 3},
        {"-0.5e+3 ", 7},
        {"nullx", 4},
        {"true", 4},
        {"\"s\"x", 3},
    };
    for (const auto& c : cases) {
        const Outcome whole = scanInChunks(c.stream, c.stream.size() + 1);
        EXPECT_EQ(whole.state, Scanner::State::Complete) << c.stream;
        EXPECT_EQ(whole.consumed, c.consumed) << c.stream;
    }
}

TEST(JsonScanner, ObjectIsCompleteWithoutWaitingForMoreInput) {
    Scanner scanner;
    EXPECT_EQ(scanner.feed("{\"a\":"), Scanner::State::More);
    EXPECT_EQ(scanner.feed("1}"), Scanner::State::Complete);
    // The closing brace completes the object at once: 5 + 2 = 7 bytes, with no need for a
    // following byte or finish.
    EXPECT_EQ(scanner.consumed(), 7u);
    // Later bytes are not looked at, not even malformed ones.
    EXPECT_EQ(scanner.feed("\xff\xff"), Scanner::State::Complete);
    EXPECT_EQ(scanner.finish(), Scanner::State::Complete);
    EXPECT_EQ(scanner.consumed(), 7u);
}

TEST(JsonScanner, NumberAtTopLevelNeedsTheNextByteOrTheEnd) {
    Scanner scanner;
    // A bare 42 could still go on, so the scanner stays in More until a following space or finish
    // decides it. Either way consumed is 2, and the space is not counted.
    EXPECT_EQ(scanner.feed("42"), Scanner::State::More);
    EXPECT_EQ(scanner.feed(" "), Scanner::State::Complete);
    EXPECT_EQ(scanner.consumed(), 2u);

    Scanner atEnd;
    EXPECT_EQ(atEnd.feed("42"), Scanner::State::More);
    EXPECT_EQ(atEnd.finish(), Scanner::State::Complete);
    EXPECT_EQ(atEnd.consumed(), 2u);
}

TEST(JsonScanner, FailureIsFinal) {
    Scanner scanner;
    // The second comma fails at once. Later feeds and finish keep the Failed state and the first
    // error text.
    EXPECT_EQ(scanner.feed("[1,,"), Scanner::State::Failed);
    const std::string error = scanner.error();
    EXPECT_EQ(error, "invalid character ',' looking for beginning of value");
    EXPECT_EQ(scanner.feed("2]"), Scanner::State::Failed);
    EXPECT_EQ(scanner.finish(), Scanner::State::Failed);
    EXPECT_EQ(scanner.error(), error);
}

// Each stream is scanned with every chunk size from 1 to its length and compared with a single
// whole feed. The state and error must match, and so must consumed when the value completed.
TEST(JsonScanner, ChunkBoundariesDoNotChangeTheOutcome) {
    std::vector<std::string> streams = {
        "{\"a\":[1,2.5e-3,true,false,null,\"x\\u00e9\\\"\"],\"b\":{}} tail",
        "  [ {\"k\" : \"v\" } , -0 ]x",
        "123abc",
        "\"\\ud83d\\ude00\"",
        "fals",
        "{\"a\":1e400}",
        "{\"a\":\"\\u12G4\"}",
        "\xef\xbb\xbf{}",  // a byte order mark is not white space
        "",
        "\t\n",
    };
    for (const auto& c : syntaxCases) {
        // Only bodies under 100 bytes are added, which leaves out the 10001-bracket case. Every
        // chunk size of that one would mean about 10^4 scans of 10^4 bytes.
        if (c.body.size() < 100) streams.push_back(c.body);
    }
    for (const auto& stream : streams) {
        const Outcome whole = scanInChunks(stream, stream.size() + 1);
        for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
            const Outcome split = scanInChunks(stream, chunk);
            EXPECT_EQ(split.state, whole.state) << stream << " chunk " << chunk;
            EXPECT_EQ(split.error, whole.error) << stream << " chunk " << chunk;
            if (whole.state == Scanner::State::Complete) {
                EXPECT_EQ(split.consumed, whole.consumed) << stream << " chunk " << chunk;
            }
        }
    }
}

// Writes depth copies of open, then inner, then depth copies of close, so nested(2, "[", "", "]")
// is "[[]]". The reserve covers the exact final size.
std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string out;
    out.reserve(depth * (open.size() + close.size()) + inner.size());
    for (std::size_t i = 0; i < depth; ++i) out += open;
    out += inner;
    for (std::size_t i = 0; i < depth; ++i) out += close;
    return out;
}

TEST(JsonScanner, AllowsNestingUpToGoLimit) {
    // Exactly maxDepth levels of arrays are accepted even when fed one byte at a time.
    const std::string deepest = nested(Scanner::maxDepth, "[", "", "]");
    EXPECT_EQ(scanInChunks(deepest, 1).state, Scanner::State::Complete);

    // One level more, built from objects, fails on the '{' that opens the extra level, and the
    // error names that byte.
    const std::string tooDeep = nested(Scanner::maxDepth + 1, "{\"a\":", "1", "}");
    const Outcome outcome = scanInChunks(tooDeep, 4096);
    EXPECT_EQ(outcome.state, Scanner::State::Failed);
    EXPECT_EQ(outcome.error, "invalid character '{' exceeded max depth");
}

TEST(JsonScanner, LargeBodyByteByByte) {
    // About a mebibyte: many members, one long string with escapes.
    std::string body = "{";
    // 20000 members, then one string padded with escape sequences until the body reaches 1 << 20
    // bytes.
    for (int i = 0; i < 20000; ++i) body += "\"key" + std::to_string(i) + "\":[" + std::to_string(i) + ",true],";
    body += "\"text\":\"";
    while (body.size() < (1u << 20)) body += "abc\\n\\u00e9\\\"";
    body += "\"}";
    // Fed whole, the scan consumes all of the body.
    const Outcome whole = scanInChunks(body, body.size());
    EXPECT_EQ(whole.state, Scanner::State::Complete);
    EXPECT_EQ(whole.consumed, body.size());
    // Fed one byte at a time with trailing text, the scan still stops at the closing '}'.
    const Outcome bytes = scanInChunks(body + "trailing", 1);
    EXPECT_EQ(bytes.state, Scanner::State::Complete);
    EXPECT_EQ(bytes.consumed, body.size());
}

}  // namespace
}  // namespace vellumo::json
