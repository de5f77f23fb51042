/*
 * Checks the reply helpers against a Recorder, which keeps status, headers and body in memory
 * instead of writing to a connection. statusText supplies the reason phrases, which also appear as
 * redirect link text. error rewrites the headers a handler had already prepared. redirect turns a
 * target into an ASCII Location resolved against the request path and, for a GET whose
 * Content-Type is still unset, adds an HTML link body.
 */
#include <gtest/gtest.h>

#include <string>

#include "http/replies.h"
#include "http/status.h"
#include "support/recorder.h"

namespace vellumo::http {
namespace {

using testing::makeRequest;
using testing::Recorder;

TEST(StatusText, UsesTheStandardReasonPhrases) {
    // Codes without a phrase, such as 0, 299, 306 and 600, map to the empty string rather than to
    // some generic text.
    const std::pair<int, std::string> cases[] = {
        {200, "OK"},
        {204, "No Content"},
        {301, "Moved Permanently"},
        {307, "Temporary Redirect"},
        {400, "Bad Request"},
        {404, "Not Found"},
        {413, "Request Entity Too Large"},
        {416, "Requested Range Not Satisfiable"},
        {418, "I'm a teapot"},
        {422, "Unprocessable Entity"},
        {431, "Request Header Fields Too Large"},
        {500, "Internal Server Error"},
        {503, "Service Unavailable"},
        {511, "Network Authentication Required"},
        {0, ""},
        {299, ""},
        {306, ""},
        {600, ""},
    };
    // Streaming the code into the failure message shows which table entry failed, since every
    // entry shares one assertion.
    for (const auto& [code, text] : cases) EXPECT_EQ(statusText(code), text) << code;
}

TEST(ErrorReply, ReplacesHeadersMeantForThePlannedReply) {
    Recorder w;
    w.headers.set("Content-Type", "application/pdf");
    w.headers.set("Content-Length", "123456");
    w.headers.set("Cache-Control", "no-store");
    // The stale Content-Length of 123456 must go because the body becomes the message plus a
    // newline. Content-Type is replaced, while Cache-Control has nothing to do with the body and
    // is expected to survive.
    error(w, "the file is gone", 410);

    EXPECT_EQ(w.status, 410);
    EXPECT_EQ(w.body, "the file is gone\n");
    // values() checks that exactly one Content-Type remains, so the old value cannot linger beside
    // the new one.
    EXPECT_EQ(w.headers.values("Content-Type"), std::vector<std::string_view>{"text/plain; charset=utf-8"});
    EXPECT_EQ(w.headers.get("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(w.headers.has("Content-Length"));
    EXPECT_EQ(w.headers.get("Cache-Control"), "no-store");
}

TEST(NotFoundReply, IsThePlain404Text) {
    auto r = makeRequest("GET", "/nothing");
    Recorder w;
    notFound(w, r);
    EXPECT_EQ(w.status, 404);
    EXPECT_EQ(w.body, "404 page not found\n");
    EXPECT_EQ(w.headers.get("Content-Type"), "text/plain; charset=utf-8");
}

TEST(RedirectReply, ResolvesRelativeLocationsAgainstTheRequestPath) {
    // Relative URLs resolve against the directory of the request path: "/a/b" with "x" drops "b"
    // to give "/a/x", while "/a/b/" keeps it. Dot segments are cleaned and ".." stops at the root,
    // so "../../../x" becomes "/x". The query and fragment are left alone, so "?next=../y"
    // survives. A colon in the first segment makes "a:b" read as a scheme, which "./a:b" avoids.
    const struct {
        std::string requestTarget;
        std::string url;
        std::string location;
    } cases[] = {
        {"/a/b", "x", "/a/x"},
        {"/a/b/", "x", "/a/b/x"},
        {"/a/b", "", "/a/"},
        {"/a/b", "./", "/a/"},
        {"/a/b", "../x", "/x"},
        {"/a/b", "../../../x", "/x"},
        {"/a/b", "x/", "/a/x/"},
        {"/a/b", "x/..", "/a"},
        {"/a/b", "?q=1", "/a/?q=1"},
        {"/a/b", "x?next=../y", "/a/x?next=../y"},
        {"/a/b", "x#top", "/a/x#top"},
        {"/a/b", "./a:b", "/a/a:b"},
        {"/a/b", "/abs/./p//q/", "/abs/p/q/"},
        {"/a/b", "///triple", "/triple"},
        {"/a/b", "//@/p", "/@/p"},
        // Addresses with a host or a scheme, and malformed ones, go out as given.
        {"/a/b", "//host/../p", "//host/../p"},
        {"/a/b", "https://example.com/a/../b", "https://example.com/a/../b"},
        {"/a/b", "mailto:x", "mailto:x"},
        {"/a/b", "a:b", "a:b"},
        {"/a/b", "x%zz/..", "x%zz/.."},
        {"/a/b", "x#%zz", "x#%zz"},
        // Location must be ASCII: other bytes are escaped, in lower case.
        {"/a/b", "/caf\xc3\xa9", "/caf%c3%a9"},
        {"/a/b", "/caf%C3%A9", "/caf%C3%A9"},
        {"http://127.0.0.1:8765", "x", "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requestTarget + " + \"" + c.url + "\"");
        auto r = makeRequest("POST", c.requestTarget);
        Recorder w;
        // The code passed in is the status sent, here 303.
        redirect(w, r, c.url, 303);
        EXPECT_EQ(w.status, 303);
        EXPECT_EQ(w.headers.get("Location"), c.location);
    }
}

TEST(RedirectReply, GetBodyLinksToTheLocationEscapedForHtml) {
    auto r = makeRequest("GET", "/a/b");
    Recorder w;
    // Location gets the non-ASCII bytes percent-escaped but keeps quotes and angle brackets as
    // they are. The href in the body holds the unescaped URL with HTML escaping, and the link text
    // "Found" is statusText(302).
    redirect(w, r, "/caf\xc3\xa9?q=\"x\"&y='<z>'", 302);
    EXPECT_EQ(w.status, 302);
    EXPECT_EQ(w.headers.get("Location"), "/caf%c3%a9?q=\"x\"&y='<z>'");
    EXPECT_EQ(w.headers.get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(w.body, "<a href=\"/caf\xc3\xa9?q=&#34;x&#34;&amp;y=&#39;&lt;z&gt;&#39;\">Found</a>.\n\n");
}

TEST(RedirectReply, AContentTypeAlreadyChosenSuppressesTheBody) {
    auto r = makeRequest("GET", "/a");
    Recorder w;
    // Because a handler already chose a Content-Type, redirect sets only Location and writes no
    // body.
    w.headers.set("Content-Type", "application/json");
    redirect(w, r, "/b", 307);
    EXPECT_EQ(w.status, 307);
    EXPECT_EQ(w.headers.get("Location"), "/b");
    EXPECT_EQ(w.headers.get("Content-Type"), "application/json");
    EXPECT_EQ(w.body, "");
}

TEST(RedirectReply, UnknownCodeLeavesTheLinkTextEmpty) {
    auto r = makeRequest("GET", "/a");
    Recorder w;
    // 399 has no reason phrase, so the link text is empty, which shows the body takes its text
    // from statusText.
    redirect(w, r, "/b", 399);
    EXPECT_EQ(w.body, "<a href=\"/b\"></a>.\n\n");
}

}  // namespace
}  // namespace vellumo::http
