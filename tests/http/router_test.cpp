/*
 * Drives a Router with in-memory requests and checks which registered pattern answers, or which
 * redirect, 404 or 400 it sends instead. routerFor registers handlers that each write their own
 * pattern, and serve runs one request into a fresh Recorder, so the reply body names the handler
 * that ran. The cases cover longest-match dispatch between exact and subtree patterns, 301
 * redirects to the slash-terminated or cleaned path, redirect replies that vary by method, and
 * termination on a duplicate or malformed registration.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/router.h"
#include "support/recorder.h"

namespace vellumo::http {
namespace {

using testing::makeRequest;
using testing::Recorder;

// Each handler answers with its own pattern, so a reply tells which one ran.
Router routerFor(const std::vector<std::string>& patterns) {
    Router router;
    for (const auto& pattern : patterns)
        router.handle(pattern, [pattern](ResponseWriter& w, Request&) { static_cast<void>(w.write(pattern)); });
    return router;
}

// Each call builds a new Recorder, so every request starts from an empty reply.
Recorder serve(Router& router, const std::string& method, const std::string& target) {
    auto request = makeRequest(method, target);
    Recorder w;
    router.serve(w, request);
    return w;
}

// A missing Location yields an empty string, so the checks on non-redirect replies compare
// cleanly.
std::string location(const Recorder& w) { return std::string(w.headers.get("Location").value_or("")); }

// A case expects either a handler, named by its pattern, or a 301 with a location, never both.
struct RouteCase {
    std::string method;
    std::string target;
    std::string handler;   // the pattern expected to answer, or "" for a redirect
    std::string location;  // where a 301 points
};

TEST(Router, DispatchesToTheMostSpecificPatternOrRedirects) {
    // Patterns ending in a slash cover their whole subtree; the others match only their exact
    // path.
    Router router = routerFor({"/", "/desktop/", "/api/items", "/api/items/", "/api/items/special/", "/exact"});
    // Worked examples: "/desktop/%2e%2e/exact" decodes the dots and cleans to "/exact".
    // "/a/../desktop" cleans to "/desktop", which is a subtree without its slash, so one redirect
    // goes straight to "/desktop/". CONNECT keeps "/a/../exact" as sent, which matches no exact
    // pattern and so falls to "/".
    const RouteCase cases[] = {
        {"GET", "/", "/", ""},
        {"GET", "/nothing/here", "/", ""},
        {"GET", "/exact", "/exact", ""},
        // An exact pattern covers nothing below it.
        {"GET", "/exact/more", "/", ""},
        {"GET", "/desktop/", "/desktop/", ""},
        {"GET", "/desktop/app.js", "/desktop/", ""},
        {"GET", "/api/items", "/api/items", ""},
        {"GET", "/api/items/7", "/api/items/", ""},
        {"GET", "/api/items/special/7", "/api/items/special/", ""},
        {"GET", "http://127.0.0.1:8765/desktop/x", "/desktop/", ""},
        // An escaped slash still reads as a separator once decoded.
        {"GET", "/desktop/a%2Fb", "/desktop/", ""},

        // A subtree named without its slash.
        {"GET", "/desktop", "", "/desktop/"},
        {"GET", "/desktop?x=1&y=%20", "", "/desktop/?x=1&y=%20"},
        {"GET", "/api/items/special", "", "/api/items/special/"},
        // The slash check runs on the cleaned path: one hop, not two.
        {"GET", "/a/../desktop", "", "/desktop/"},
        {"GET", "/a/../desktop?x=1", "", "/desktop/?x=1"},
        {"GET", "/desktop/x/..", "", "/desktop/"},
        {"GET", "/desktop/caf%C3%A9/..", "", "/desktop/"},

        // Unclean paths go to their clean form, the query kept.
        {"GET", "//desktop//x", "", "/desktop/x"},
        {"GET", "/desktop/./x?q=a%20b", "", "/desktop/x?q=a%20b"},
        {"GET", "/desktop/%2e%2e/exact", "", "/exact"},
        {"GET", "/desktop/a%2F%2Fb", "", "/desktop/a/b"},
        {"GET", "/..", "", "/"},
        {"GET", "/x/caf%C3%A9/.", "", "/x/caf%C3%A9"},
        {"GET", "/a%20b/../c%3Fd", "", "/c%3Fd"},
        {"GET", "http://127.0.0.1:8765", "", "/"},

        // CONNECT paths are used as sent; only the slash redirect applies.
        {"CONNECT", "/a/../exact", "/", ""},
        {"CONNECT", "/desktop", "", "/desktop/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.target);
        auto w = serve(router, c.method, c.target);
        // An empty handler field switches the checks to the redirect branch.
        if (c.handler.empty()) {
            EXPECT_EQ(w.status, 301);
            EXPECT_EQ(location(w), c.location);
        } else {
            // A served request must get 200 and no Location header.
            EXPECT_EQ(w.status, 200);
            EXPECT_EQ(w.body, c.handler);
            EXPECT_FALSE(w.headers.has("Location"));
        }
    }
}

TEST(Router, ExactPathThatIsAlsoASubtreeRootIsNotRedirected) {
    // With both registered, "/files" is an exact match, and that wins over redirecting to the
    // subtree.
    Router router = routerFor({"/files", "/files/"});
    EXPECT_EQ(serve(router, "GET", "/files").body, "/files");
    EXPECT_EQ(serve(router, "GET", "/files/").body, "/files/");
}

TEST(Router, RegistrationOrderDoesNotMatter) {
    const std::vector<std::string> orders[] = {
        {"/", "/a/", "/a/b/", "/a/b/c"},
        {"/a/b/c", "/a/b/", "/a/", "/"},
        {"/a/b/", "/", "/a/b/c", "/a/"},
    };
    for (const auto& order : orders) {
        Router router = routerFor(order);
        // The longest matching pattern wins whatever the order. "/a/b/c/d" lies below the exact
        // "/a/b/c", which covers nothing beneath it, so "/a/b/" answers.
        EXPECT_EQ(serve(router, "GET", "/a/b/c").body, "/a/b/c");
        EXPECT_EQ(serve(router, "GET", "/a/b/c/d").body, "/a/b/");
        EXPECT_EQ(serve(router, "GET", "/a/b/x").body, "/a/b/");
        EXPECT_EQ(serve(router, "GET", "/a/x").body, "/a/");
        EXPECT_EQ(serve(router, "GET", "/x").body, "/");
    }
}

TEST(Router, UnmatchedPathGetsThePlainNotFoundReply) {
    Router router = routerFor({"/exact", "/tree/"});
    // There is no "/" pattern here. "/exact/" is not the exact path, and "/tre" and "/tree-not"
    // are not under "/tree/", so all four reach the not-found reply.
    for (const char* target : {"/missing", "/exact/", "/tre", "/tree-not"}) {
        SCOPED_TRACE(target);
        auto w = serve(router, "GET", target);
        EXPECT_EQ(w.status, 404);
        EXPECT_EQ(w.body, "404 page not found\n");
        EXPECT_EQ(w.headers.get("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_EQ(w.headers.get("X-Content-Type-Options"), "nosniff");
    }
}

TEST(Router, RedirectReplyDependsOnTheMethod) {
    Router router = routerFor({"/desktop/"});

    // GET gets an HTML link whose text is the 301 reason phrase.
    auto get = serve(router, "GET", "/desktop");
    EXPECT_EQ(get.status, 301);
    EXPECT_EQ(get.headers.get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(get.body, "<a href=\"/desktop/\">Moved Permanently</a>.\n\n");

    // HEAD gets the same Content-Type but no body.
    auto head = serve(router, "HEAD", "/desktop");
    EXPECT_EQ(head.status, 301);
    EXPECT_EQ(location(head), "/desktop/");
    EXPECT_EQ(head.headers.get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(head.body, "");

    // POST gets only the status and Location, with no Content-Type.
    auto post = serve(router, "POST", "/desktop");
    EXPECT_EQ(post.status, 301);
    EXPECT_EQ(location(post), "/desktop/");
    EXPECT_FALSE(post.headers.has("Content-Type"));
    EXPECT_EQ(post.body, "");
}

TEST(Router, RedirectBodyEscapesTheQueryForHtml) {
    Router router = routerFor({"/desktop/"});
    // The query is copied into Location as received but is HTML-escaped in the body's href.
    auto w = serve(router, "GET", "/desktop?a=1&b='<x>\"");
    EXPECT_EQ(location(w), "/desktop/?a=1&b='<x>\"");
    EXPECT_EQ(w.body, "<a href=\"/desktop/?a=1&amp;b=&#39;&lt;x&gt;&#34;\">Moved Permanently</a>.\n\n");
}

TEST(Router, AsteriskTargetIsABadRequest) {
    Router router = routerFor({"/"});
    for (const char* method : {"OPTIONS", "GET"}) {
        // "*" is refused with 400 for any method. On HTTP/1.1 the reply carries Connection: close
        // and no body.
        auto request = makeRequest(method, "*");
        Recorder w;
        router.serve(w, request);
        EXPECT_EQ(w.status, 400);
        EXPECT_EQ(w.headers.get("Connection"), "close");
        EXPECT_EQ(w.body, "");
    }

    // An HTTP/1.0 connection closes anyway; there is nothing to announce.
    auto request = makeRequest("OPTIONS", "*");
    request.versionMinor = 0;
    Recorder w;
    router.serve(w, request);
    EXPECT_EQ(w.status, 400);
    EXPECT_FALSE(w.headers.has("Connection"));
}

TEST(RouterDeathTest, RegisteringAPatternTwiceStopsTheProgram) {
    auto handler = [](ResponseWriter&, Request&) {};
    // EXPECT_DEATH runs each block in a child process and requires it to terminate with a message
    // matching the given pattern.
    EXPECT_DEATH(
        {
            Router router;
            router.handle("/x/", handler);
            router.handle("/x/", handler);
        },
        "multiple registrations for /x/");
    // A pattern without a leading slash, such as "x", is rejected when it is registered, before
    // any request is served.
    EXPECT_DEATH(
        {
            Router router;
            router.handle("x", handler);
        },
        "invalid pattern x");
}

}  // namespace
}  // namespace vellumo::http
