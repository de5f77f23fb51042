/*
 * These tests cover `desktopPage` and `staticApp` over an in-memory `Tree` built from a small
 * table of files. `serve` runs `staticApp` with a fixed token and returns a `Recorder`. The tests
 * check that `/desktop/` gets the HTML template with only its exact placeholders replaced. Other
 * paths under `/desktop/` map to files under `app/` and are served byte for byte, typed by
 * extension or by sniffing, with `no-store`. Everything else gets one plain-text 404. A last test
 * repeats the main checks on the real embedded files when the build has them.
 */
#include "service/desktop_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/recorder.h"

namespace vellumo::service {
namespace {

using embedded::EmbeddedFile;
using embedded::Tree;
using testing::makeRequest;
using testing::Recorder;

// It has the same shape as a real access token: 64 hexadecimal characters.
const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Exact `{{TOKEN}}` markers sit next to near misses: triple braces, lower case, inner spaces and
// an unclosed marker. Only the exact form is replaced, so "{{{TOKEN}}}" becomes "{" + token + "}".
constexpr std::string_view pageTemplate =
    "<title>{{TOKEN}}</title>\n<script>window.VELLUMO_TOKEN = '{{TOKEN}}';</script>"
    "{{TOKEN}}{{TOKEN}}|{{{TOKEN}}}|{{token}}|{{ TOKEN }}|{{TOKEN";

// Sorted by name, as the generator writes them.
constexpr EmbeddedFile appFiles[] = {
    {"app/desktop.css", "body { color: red }\n"},
    {"app/desktop.html", pageTemplate},
    {"app/desktop.js", "const t = window.VELLUMO_TOKEN;\n"},
    {"app/icons/logo.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"},
    {"app/noext", "%PDF-1.7\n"},
    {"app/notes.unknownext", ""},
    {"app/sub/page.txt", "below"},
    {"site/desktop/index.html", "the website's own page"},
};
// The `site/` entry lies outside `app/`, so a request under `/desktop/` must never reach it.
constexpr Tree tree{appFiles};

// It uses the test tree unless another is given.
Recorder serve(const std::string& method, const std::string& target, const Tree& files = tree) {
    Recorder w;
    http::Request r = makeRequest(method, target);
    staticApp(w, r, token, files);
    return w;
}

// Turns the recorder's header view into an owned optional string. `EXPECT_EQ` can then compare it
// with a literal or with `std::nullopt`.
std::optional<std::string> header(const Recorder& w, std::string_view name) {
    if (auto value = w.headers.get(name)) return std::string(*value);
    return std::nullopt;
}

TEST(DesktopPage, ReplacesEveryPlaceholderAndNothingElse) {
    const std::string expected = "<title>" + token + "</title>\n<script>window.VELLUMO_TOKEN = '" + token +
                                 "';</script>" + token + token + "|{" + token + "}|{{token}}|{{ TOKEN }}|{{TOKEN";
    // POST gets the same page as GET. A query string, even one carrying `token=`, changes nothing
    // in the output.
    for (const char* method : {"GET", "POST"}) {
        for (const char* target : {"/desktop/", "/desktop/?token=ignored&v=1"}) {
            Recorder w = serve(method, target);
            EXPECT_EQ(w.status, 200) << method << " " << target;
            EXPECT_EQ(w.body, expected) << method << " " << target;
            EXPECT_EQ(header(w, "Content-Type"), "text/html; charset=utf-8");
            EXPECT_EQ(header(w, "Cache-Control"), "no-store");
            // The page itself carries no cross-origin header.
            EXPECT_FALSE(w.headers.has("Access-Control-Allow-Origin"));
        }
    }
}

TEST(DesktopPage, MissingTemplateIsAServerError) {
    constexpr EmbeddedFile noPage[] = {{"app/desktop.css", "x"}};
    Recorder w;
    http::Request r = makeRequest("GET", "/desktop/");
    // This calls `desktopPage` directly on a tree without `app/desktop.html`. The result is a 500
    // with a JSON error naming the file it tried to open.
    desktopPage(w, r, token, Tree{noPage});
    EXPECT_EQ(w.status, 500);
    EXPECT_EQ(w.body, "{\"error\":\"open app/desktop.html: file does not exist\",\"ok\":false}\n");
}

TEST(StaticApp, ServesFilesUnchangedWithTheirTypes) {
    struct Case {
        const char* target;
        std::string_view body;
        std::optional<std::string> type;
    };
    const Case cases[] = {
        // The template itself, placeholder and all.
        {"/desktop/desktop.html", pageTemplate, "text/html; charset=utf-8"},
        {"/desktop/desktop.css", appFiles[0].bytes, "text/css; charset=utf-8"},
        {"/desktop/desktop.js", appFiles[2].bytes, "text/javascript; charset=utf-8"},
        {"/desktop/desktop.js?v=2", appFiles[2].bytes, "text/javascript; charset=utf-8"},
        {"/desktop/desktop%2Ejs", appFiles[2].bytes, "text/javascript; charset=utf-8"},
        {"/desktop/icons/logo.png", appFiles[3].bytes, "image/png"},
        {"/desktop/sub/page.txt", "below", "text/plain; charset=utf-8"},
        // No known extension: the type a browser would sniff.
        {"/desktop/noext", "%PDF-1.7\n", "application/pdf"},
        // Nothing to sniff in an empty file: no type at all.
        {"/desktop/notes.unknownext", "", std::nullopt},
    };
    for (const Case& c : cases) {
        Recorder w = serve("GET", c.target);
        EXPECT_EQ(w.status, 200) << c.target;
        EXPECT_TRUE(w.body == c.body) << c.target;
        EXPECT_EQ(header(w, "Content-Type"), c.type) << c.target;
        EXPECT_EQ(header(w, "Cache-Control"), "no-store") << c.target;
        // Embedded files are served without a `Last-Modified` header.
        EXPECT_FALSE(w.headers.has("Last-Modified")) << c.target;
    }
}

TEST(StaticApp, AnythingButAFileOfAppIsNotFound) {
    // Each of these must fail: directories with or without a slash, a different letter case, extra
    // or doubled slashes, `.` and `..` segments (encoded or not), an encoded NUL or an invalid
    // byte, paths outside `/desktop/`, and the `site/` file reached by climbing out.
    for (const char* target : {
             "/desktop/index.html",
             "/desktop/missing.txt",
             "/desktop/sub/",
             "/desktop/sub",
             "/desktop/icons",
             "/desktop/DESKTOP.CSS",
             "/desktop/desktop.css/",
             "/desktop//desktop.css",
             "/desktop/./desktop.css",
             "/desktop/..",
             "/desktop/../site/desktop/index.html",
             "/desktop/%2e%2e/site/desktop/index.html",
             "/desktop/desktop.css%00",
             "/desktop/caf%FF",
             "/elsewhere",
         }) {
        Recorder w = serve("GET", target);
        EXPECT_EQ(w.status, 404) << target;
        EXPECT_EQ(w.body, "404 page not found\n") << target;
        EXPECT_EQ(header(w, "Content-Type"), "text/plain; charset=utf-8") << target;
        EXPECT_EQ(header(w, "X-Content-Type-Options"), "nosniff") << target;
        // Unlike the 200 replies, the 404 has no `Cache-Control`.
        EXPECT_FALSE(w.headers.has("Cache-Control")) << target;
    }
}

TEST(StaticApp, RealPageCarriesTheToken) {
    // The test is skipped, not failed, when the build embeds no real page.
    if (!embedded::findEmbedded("app/desktop.html")) GTEST_SKIP() << "app/desktop.html is not in this build";
    Recorder page = serve("GET", "/desktop/", embedded::embeddedFiles());
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("window.VELLUMO_TOKEN = '" + token + "'"), std::string::npos);
    // Every placeholder in the real page has been replaced.
    EXPECT_EQ(page.body.find("{{TOKEN}}"), std::string::npos);

    const std::pair<const char*, const char*> parts[] = {{"/desktop/desktop.css", "text/css; charset=utf-8"},
                                                         {"/desktop/desktop.js", "text/javascript; charset=utf-8"}};
    for (const auto& [target, type] : parts) {
        Recorder w = serve("GET", target, embedded::embeddedFiles());
        EXPECT_EQ(w.status, 200) << target;
        EXPECT_EQ(header(w, "Content-Type"), type) << target;
        EXPECT_EQ(header(w, "Cache-Control"), "no-store") << target;
    }
}

}  // namespace
}  // namespace vellumo::service
