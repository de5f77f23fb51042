/*
 * Checks the path and query handling a request target goes through. It covers normalising a
 * routing path, percent-escaping a path, splitting a request-line target into a decoded path, a
 * raw path, a raw query and a host, and decoding a form-style query into ordered pairs. Most tests
 * are tables, one row per input with its expected output. The last test closes the loop by feeding
 * escaped paths back into the target parser. queryValue is checked on requests built by the
 * recorder's makeRequest.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "http/request.h"
#include "http/url.h"
#include "support/recorder.h"

namespace vellumo::http {
namespace {

// Leading ".." segments cannot climb past the root, so "/../a" gives "/a". A trailing slash
// survives only when the input ends in "/" or "/./": "/a/./" gives "/a/" but "/a/." gives "/a".
// Names such as "..." and "..b" are ordinary segments.
TEST(CleanPath, ProducesTheCanonicalRoutingPath) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "/"},
        {"/", "/"},
        {"abc", "/abc"},
        {"/abc/", "/abc/"},
        {"//a//b//", "/a/b/"},
        {"/a/./b", "/a/b"},
        {"/a/.", "/a"},
        {"/a/./", "/a/"},
        {"/./", "/"},
        {"/a/b/..", "/a"},
        {"/a/b/../", "/a/"},
        {"/a/b/../../..", "/"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"/../../a/../b", "/b"},
        {"a/../../b", "/b"},
        {"/a/.../b", "/a/.../b"},
        {"/a/..b/.c", "/a/..b/.c"},
        {"//", "/"},
        {"/a//", "/a/"},
    };
    for (const auto& [in, want] : cases) {
        EXPECT_EQ(cleanPath(in), want) << "input: \"" << in << "\"";
        // Cleaning an already clean result must change nothing.
        EXPECT_EQ(cleanPath(want), want) << "not idempotent for \"" << want << "\"";
    }
}

// Letters, digits, "-_.~", "/" and "$&+,:;=@" stay as they are. "!'()*[]", space, "?", "#", "%",
// control bytes and every non-ASCII byte are escaped with uppercase hex.
TEST(EscapePath, KeepsPathDelimitersAndEscapesTheRest) {
    const std::pair<std::string, std::string> cases[] = {
        {"/a-b_c.d~e/f", "/a-b_c.d~e/f"},
        {"/$&+,/:;=@", "/$&+,/:;=@"},
        {"/a b?c#d%e", "/a%20b%3Fc%23d%25e"},
        {"/caf\xc3\xa9", "/caf%C3%A9"},
        {"/!'()*[]", "/%21%27%28%29%2A%5B%5D"},
        {std::string("/\x00\x7f", 3), "/%00%7F"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(escapePath(in), want) << "input: \"" << in << "\"";
}

// rawPath is empty when escaping path gives back the target's own path text. "/a%20b" has none
// because escapePath("/a b") is "/a%20b". "/a%2Bb" keeps one because escapePath("/a+b") leaves
// "+". "/a!b" keeps one because "!" would be escaped. Lowercase hex keeps one because escaping
// writes uppercase.
struct TargetCase {
    std::string target;
    std::string path;
    std::string rawPath;
    std::string rawQuery;
    std::string host;
};

// An absolute target gives its host with the userinfo dropped, and the scheme is matched without
// regard to case. A bracketed host decodes its escape, so "%25en0" becomes "%en0". "http:/x" has
// no "//", so it has no host and its path is "/x". "*" is accepted as a path by itself.
TEST(ParseRequestTarget, AcceptsTheFormsARequestLineCanCarry) {
    const TargetCase cases[] = {
        {"/", "/", "", "", ""},
        {"*", "*", "", "", ""},
        {"/a%20b", "/a b", "", "", ""},
        {"/a+b", "/a+b", "", "", ""},
        {"/a%2Bb", "/a+b", "/a%2Bb", "", ""},
        // An escaped slash is not a separator to the sender; the raw form
        // keeps the difference visible.
        {"/a%2Fb", "/a/b", "/a%2Fb", "", ""},
        {"/a%2fb", "/a/b", "/a%2fb", "", ""},
        {"/%41", "/A", "/%41", "", ""},
        {"/caf%C3%A9", "/caf\xc3\xa9", "", "", ""},
        {"/caf%c3%a9", "/caf\xc3\xa9", "/caf%c3%a9", "", ""},
        // Sent unescaped: not a valid encoding, so there is no raw form.
        {"/caf\xc3\xa9", "/caf\xc3\xa9", "", "", ""},
        {"/a#b", "/a#b", "", "", ""},
        {"/a!b", "/a!b", "/a!b", "", ""},
        {"//x/y", "//x/y", "", "", ""},
        // The query stays exactly as sent, even where it would not decode.
        {"/a?x=1&y=%20+%zz", "/a", "", "x=1&y=%20+%zz", ""},
        {"/a?", "/a", "", "", ""},
        {"/a?b?c#d", "/a", "", "b?c#d", ""},
        {"http://example.com:8080/a/b?q=1", "/a/b", "", "q=1", "example.com:8080"},
        {"HTTPS://user:pw@example.com/x", "/x", "", "", "example.com"},
        {"http://example.com", "", "", "", "example.com"},
        {"http://example.com?q", "", "", "q", "example.com"},
        {"http:/x", "/x", "", "", ""},
        {"http://[fe80::1%25en0]:80/x", "/x", "", "", "[fe80::1%en0]:80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("target: " + c.target);
        auto t = parseRequestTarget(c.target);
        ASSERT_TRUE(t.ok()) << t.error().message;
        EXPECT_EQ(t->path, c.path);
        EXPECT_EQ(t->rawPath, c.rawPath);
        EXPECT_EQ(t->rawQuery, c.rawQuery);
        EXPECT_EQ(t->host, c.host);
    }
}

// The quoted escape in a message takes at most three bytes from the percent sign, so "%zzz"
// reports "%zz" and "/a%" reports only "%". A relative target that does not start with "/", and
// any raw space, gives "invalid URI for request".
TEST(ParseRequestTarget, RejectsMalformedTargetsWithAReadableReason) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "empty url"},
        {"/%zz", "invalid URL escape \"%zz\""},
        {"/%zzz", "invalid URL escape \"%zz\""},
        {"/%4", "invalid URL escape \"%4\""},
        {"/a%", "invalid URL escape \"%\""},
        {"/%\"x", "invalid URL escape \"%\\\"x\""},
        {"/%\xc3\xa9", "invalid URL escape \"%\xc3\xa9\""},
        {"/%\xc3", "invalid URL escape \"%\\xc3\""},
        {"/%\xc2\xa0", "invalid URL escape \"%\\u00a0\""},
        {"a/b", "invalid URI for request"},
        {"desktop", "invalid URI for request"},
        {"http:x", "invalid URI for request"},
        {"mailto:a@b", "invalid URI for request"},
        {"/a b", "invalid URI for request"},
        {"/a?b c", "invalid URI for request"},
        {"/a\x01", "net/url: invalid control character in URL"},
        {"/a\x7f", "net/url: invalid control character in URL"},
        {"/a?\n", "net/url: invalid control character in URL"},
        {":x", "missing protocol scheme"},
        {"http://h:x/", "invalid port \":x\" after host"},
        {"http://[::1/", "missing ']' in host"},
        {"http://a^b/", "invalid character \"^\" in host name"},
        {"http://%41/", "invalid URL escape \"%41\""},
        {"http://u{@h/", "net/url: invalid userinfo"},
        {"http://h/%zz", "invalid URL escape \"%zz\""},
    };
    for (const auto& [target, message] : cases) {
        auto t = parseRequestTarget(target);
        ASSERT_FALSE(t.ok()) << "accepted \"" << target << "\"";
        EXPECT_EQ(t.error().message, message) << "target: \"" << target << "\"";
    }
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Pairs keep their order and duplicates, and "+" decodes to a space. Empty segments from "&&" or a
// trailing "&" are skipped, while "=v" keeps an empty key. A pair containing a raw ";" or an
// escape that does not decode is dropped by itself, and the rest of the query still parses.
TEST(ParseQuery, ReadsFormEncodingKeepingOrderAndDuplicates) {
    const std::pair<std::string, Pairs> cases[] = {
        {"", {}},
        {"a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
        {"q=a+b%20c", {{"q", "a b c"}}},
        {"%26=%3D&k=%3B", {{"&", "="}, {"k", ";"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"flag&x", {{"flag", ""}, {"x", ""}}},
        {"=v&k=", {{"", "v"}, {"k", ""}}},
        {"a=1&&b=2&", {{"a", "1"}, {"b", "2"}}},
        // A raw ";" drops its pair, whether in the key or the value.
        {"a=1;b=2&c=3", {{"c", "3"}}},
        {"a;b&c=3", {{"c", "3"}}},
        // A pair that does not decode is dropped; the others stay.
        {"x=%zz&y=1", {{"y", "1"}}},
        {"%zz=1&y=1", {{"y", "1"}}},
        {"x=%4&y=%41", {{"y", "A"}}},
    };
    for (const auto& [query, want] : cases) EXPECT_EQ(parseQuery(query), want) << "query: \"" << query << "\"";
}

// The first pair whose decoded key matches wins, but pairs that fail to decode are skipped, so
// "a=%zz&a=2" gives "2". Keys match case-sensitively. "a;x" can never match because pairs with ";"
// are dropped. nullopt means the key is absent, while "" means it is present with no value.
TEST(QueryValue, ReturnsTheFirstDecodedValue) {
    const struct {
        std::string query;
        std::string key;
        std::optional<std::string> want;
    } cases[] = {
        {"a=1&a=2", "a", "1"},
        {"a=%zz&a=2", "a", "2"},
        {"name=Jane+Doe%21", "name", "Jane Doe!"},
        {"a", "a", ""},
        {"a=1", "b", std::nullopt},
        {"A=1", "a", std::nullopt},
        {"a;x=1", "a;x", std::nullopt},
        {"", "a", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = testing::makeRequest("GET", "/p?" + c.query);
        EXPECT_EQ(r.queryValue(c.key), c.want) << "query: \"" << c.query << "\", key: " << c.key;
    }
}

TEST(EscapePath, OutputParsesBackToThePath) {
    const std::string paths[] = {
        "/", "/a b", "/100%", "/a?b#c", "/caf\xc3\xa9/\xff", "/a+b/c%2Fd", std::string("/\x00\x01\x7f", 4), "//x",
    };
    for (const auto& path : paths) {
        // rawPath must be empty: escapePath writes exactly the form the parser would derive from
        // the decoded path. "/100%" goes out as "/100%25" and comes back as "/100%".
        auto t = parseRequestTarget(escapePath(path));
        ASSERT_TRUE(t.ok()) << t.error().message;
        EXPECT_EQ(t->path, path);
        EXPECT_EQ(t->rawPath, "");
    }
}

}  // namespace
}  // namespace vellumo::http
