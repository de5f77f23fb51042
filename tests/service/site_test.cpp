// The website as the service delivers it: the compiled-in tree behind the
// route table, for the addresses pages and people actually use.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "embedded/embedded_files.h"
#include "platform/temp_dir.h"
#include "service/context.h"
#include "service/routes.h"
#include "support/recorder.h"

namespace vellumo::service {
namespace {

using testing::makeRequest;
using testing::Recorder;

// Each test gets a fresh temporary workspace, a Context holding a token of 64 'a' characters and
// port 8765, and the router that routes() builds from that context. The members are declared in
// dependency order, so they are built in that order and destroyed in reverse: the directory is
// removed only after the workspace and router are gone.
class Site : public ::testing::Test {
protected:
    // Builds the request with makeRequest, adds the headers in the given order, and runs it
    // through the fixture's router, so every test exercises the full route table.
    Recorder request(const std::string& method, const std::string& target,
                     std::vector<std::pair<std::string, std::string>> headers = {}) {
        http::Request r = makeRequest(method, target);
        for (auto& [name, value] : headers) r.headers.add(name, value);
        Recorder w;
        router_.serve(w, r);
        return w;
    }
    static std::string header(const Recorder& w, std::string_view name) {
        return std::string(w.headers.get(name).value_or("<none>"));
    }
    static std::string_view file(std::string_view name) {
        // Looks up the compiled-in bytes under their tree name; a name that is not compiled in
        // yields "<missing>", so a body comparison fails visibly instead of dereferencing null.
        const embedded::EmbeddedFile* f = embedded::findEmbedded(name);
        return f ? f->bytes : std::string_view("<missing>");
    }

private:
    struct WorkDir {
        // Initialised first, so the directory already exists when the workspace below is built
        // from its path.
        std::string path = *platform::makeTempDir("vellumo-site-test-");
        ~WorkDir() { std::filesystem::remove_all(path); }
    } workDir_;
    workspace::Workspace workspace_{workDir_.path};
    // The 64-character token is what LeavesDesktopToTheWorkspacePage later finds in the page body.
    Context context_{workspace_, std::string(64, 'a'), 8765};
    http::Router router_ = routes(context_);
};

// Each page has one canonical address. Folders end in "/", and both "index.html" and a missing
// slash redirect with a relative Location. A file with a trailing slash redirects up to the file,
// so "/robots.txt/" gives "../robots.txt". The query is kept through a redirect, so
// "/guides/pdf-vs-pdfa?ref=home" goes to "pdf-vs-pdfa/?ref=home", which resolves against
// "/guides/". When a file is served, the query plays no part in choosing it.
TEST_F(Site, ServesPagesAtTheirOneAddress) {
    struct Case {
        std::string target;
        int status;
        std::string location;
        std::string file;  // the tree file served, when 200
    };
    const Case cases[] = {
        {"/", 200, "<none>", "site/index.html"},
        {"/index.html", 301, "./", ""},
        {"/merge-pdf", 301, "merge-pdf/", ""},
        {"/merge-pdf/", 200, "<none>", "site/merge-pdf/index.html"},
        {"/merge-pdf/index.html", 301, "./", ""},
        {"/guides/pdf-vs-pdfa?ref=home", 301, "pdf-vs-pdfa/?ref=home", ""},
        {"/robots.txt/", 301, "../robots.txt", ""},
        {"/404.html", 200, "<none>", "site/404.html"},
        {"/api/envelope.php", 200, "<none>", "site/api/envelope.php"},
        {"/assets/css/styles-v4.css?v=20260824-40", 200, "<none>", "site/assets/css/styles-v4.css"},
    };
    for (const Case& c : cases) {
        Recorder w = request("GET", c.target);
        EXPECT_EQ(w.status, c.status) << c.target;
        EXPECT_EQ(header(w, "Location"), c.location) << c.target;
        // Rows that expect a redirect leave file empty, so only 200 rows have their body compared
        // with the tree bytes.
        if (!c.file.empty()) {
            EXPECT_EQ(w.body, file(c.file)) << c.target;
        }
    }
}

// The plain not-found reply also covers paths under real folders, such as "/merge-pdf/extra", and
// API-looking names that the tree lacks.
TEST_F(Site, AnswersNamesOutsideTheTreeWithThePlainNotFound) {
    // Including the site's own links to downloads it does not carry, and
    // service-looking paths that are no endpoint.
    for (const char* target : {"/nothing-here", "/local-api/nothing", "/process/nothing", "/api/nothing.php",
                               "/downloads/Vellumo-Desktop-Windows-x64.zip", "/merge-pdf/extra"}) {
        Recorder w = request("GET", target);
        EXPECT_EQ(w.status, 404) << target;
        EXPECT_EQ(w.body, "404 page not found\n") << target;
        EXPECT_EQ(header(w, "Content-Type"), "text/plain; charset=utf-8") << target;
    }
}

// A folder without an index page gets a generated listing, and these expectations show its shape.
// Names are in byte order, so uppercase comes first and "README-ZERO-RETENTION.md" precedes
// "README.md" because '-' sorts before '.'. Each name is a link whose text equals its href, on its
// own line inside a pre block.
TEST_F(Site, ListsFoldersWithoutAPage) {
    Recorder api = request("GET", "/api/");
    EXPECT_EQ(api.status, 200);
    EXPECT_EQ(header(api, "Content-Type"), "text/html; charset=utf-8");
    std::string links;
    for (const char* name : {"README-ZERO-RETENTION.md", "README.md", "auth.php", "config.php", "db.php",
                             "envelope.php", "health.php", "mail.php"}) {
        links += "<a href=\"" + std::string(name) + "\">" + name + "</a>\n";
    }
    EXPECT_EQ(api.body, "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n" + links +
                            "</pre>\n");

    Recorder guides = request("GET", "/guides/");
    EXPECT_EQ(guides.status, 200);
    // Only the pre block is searched for here, not the whole body. It shows that subfolders are
    // listed with a trailing slash in both the href and the text.
    EXPECT_NE(guides.body.find("<pre>\n<a href=\"how-to-compress-a-pdf/\">how-to-compress-a-pdf/</a>\n"
                               "<a href=\"how-to-merge-pdf-files/\">how-to-merge-pdf-files/</a>\n"
                               "<a href=\"pdf-vs-pdfa/\">pdf-vs-pdfa/</a>\n</pre>"),
              std::string::npos);
}

// The type comes from the file extension. ".webmanifest", ".md" and ".php" all fall back to
// text/plain, and a query after a script name does not affect its type.
TEST_F(Site, NamesEachKindOfFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "text/html; charset=utf-8"},
        {"/assets/css/styles-v4.css", "text/css; charset=utf-8"},
        {"/assets/js/app-v3.js?v=20260823-3", "text/javascript; charset=utf-8"},
        {"/assets/js/tool-studio-v33.js?v=anything", "text/javascript; charset=utf-8"},
        {"/assets/brand/mark.svg", "image/svg+xml"},
        {"/assets/brand/og.png", "image/png"},
        {"/sitemap.xml", "text/xml; charset=utf-8"},
        {"/site.webmanifest", "text/plain; charset=utf-8"},
        {"/DEPLOYMENT-V5.md", "text/plain; charset=utf-8"},
        {"/api/auth.php", "text/plain; charset=utf-8"},
        {"/word-to-pdf.zip", "application/zip"},
    };
    for (const auto& [target, type] : cases) {
        Recorder w = request("GET", target);
        EXPECT_EQ(w.status, 200) << target;
        EXPECT_EQ(header(w, "Content-Type"), type) << target;
        // Tree files carry neither Last-Modified nor Cache-Control, unlike the desktop page, which
        // sends no-store.
        EXPECT_EQ(header(w, "Last-Modified"), "<none>") << target;
        EXPECT_EQ(header(w, "Cache-Control"), "<none>") << target;
    }
}

// The PHP file is only static bytes here: every method, including an OPTIONS preflight with
// Origin, gets the same 200 body and no CORS header.
TEST_F(Site, ServesEveryMethodAlikeWithoutTokenOrCrossOriginHeaders) {
    // Copied into a std::string so it can be compared both with the "<missing>" sentinel and with
    // Recorder bodies.
    const std::string script(file("site/api/envelope.php"));
    ASSERT_NE(script, "<missing>");
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "OPTIONS"}) {
        Recorder w = request(method, "/api/envelope.php",
                             {{"Origin", "https://vellumo.com"}, {"Access-Control-Request-Method", "POST"}});
        EXPECT_EQ(w.status, 200) << method;
        EXPECT_EQ(w.body, script) << method;
        EXPECT_EQ(header(w, "Access-Control-Allow-Origin"), "<none>") << method;
    }
    // HEAD sends no body but still reports the full length, the same Content-Length a GET would
    // send.
    Recorder head = request("HEAD", "/api/envelope.php");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(header(head, "Content-Length"), std::to_string(script.size()));
}

// The Range end is inclusive, so "bytes=1000-1999" is 1000 bytes from offset 1000, and
// Content-Range names the total size. The ASSERT first makes sure the archive is long enough for
// that range.
TEST_F(Site, SendsTheRequestedBytesOfTheArchive) {
    const std::string_view zip = file("site/word-to-pdf.zip");
    ASSERT_GT(zip.size(), 2000u);
    Recorder w = request("GET", "/word-to-pdf.zip", {{"Range", "bytes=1000-1999"}});
    EXPECT_EQ(w.status, 206);
    EXPECT_EQ(w.body, zip.substr(1000, 1000));
    EXPECT_EQ(header(w, "Content-Range"), "bytes 1000-1999/" + std::to_string(zip.size()));
    // A start offset past the end of the archive is unsatisfiable and gets 416.
    EXPECT_EQ(request("GET", "/word-to-pdf.zip", {{"Range", "bytes=99999999-"}}).status, 416);
}

// "/desktop/" is answered by the workspace page, not the tree: it is marked no-store and embeds
// the context token, so it differs from the compiled-in file, which still exists.
TEST_F(Site, LeavesDesktopToTheWorkspacePage) {
    Recorder w = request("GET", "/desktop/");
    EXPECT_EQ(w.status, 200);
    EXPECT_EQ(header(w, "Cache-Control"), "no-store");
    EXPECT_NE(w.body.find(std::string(64, 'a')), std::string::npos);
    EXPECT_NE(w.body, file("site/desktop/index.html"));
    EXPECT_NE(file("site/desktop/index.html"), "<missing>");
}

}  // namespace
}  // namespace vellumo::service
