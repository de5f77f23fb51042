// Serving a read-only tree of files without modification times: addresses,
// redirects, listings, types and ranges.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "http/file_tree.h"
#include "support/recorder.h"

namespace vellumo::http {
namespace {

using testing::makeRequest;
using testing::Recorder;

// Files by full name; directories exist through the files below them.
class MapTree final : public FileTree {
public:
    // Keys are paths relative to the root, with no leading slash.
    explicit MapTree(std::map<std::string, std::string> files) : files_(std::move(files)) {}

    // Only exact keys open, so a directory name such as "guide" gives nullptr, just as an unknown
    // name does.
    std::unique_ptr<Content> openFile(std::string_view name) const override {
        auto it = files_.find(std::string(name));
        return it == files_.end() ? nullptr : std::make_unique<MemoryContent>(it->second);
    }
    // A name is a directory when some key starts with it plus "/". In a sorted map such a key sits
    // at lower_bound of the prefix, so one lookup decides. For example, "assets" finds "assets/a&b
    // <i>.txt", while "index.html" lands on "notes.md" and is no directory.
    bool isDirectory(std::string_view name) const override {
        if (name == ".") return true;
        const std::string prefix = std::string(name) + "/";
        auto it = files_.lower_bound(prefix);
        return it != files_.end() && it->first.starts_with(prefix);
    }
    // Each key below the prefix is cut after its first slash, so "assets/css/site.css" listed
    // under "assets" gives "css/". Keys that share a prefix are adjacent in the sorted map, so
    // comparing with the last name added is enough to drop repeats. Names come out in byte order.
    std::vector<std::string> list(std::string_view name) const override {
        const std::string prefix = name == "." ? "" : std::string(name) + "/";
        std::vector<std::string> names;
        for (const auto& [path, bytes] : files_) {
            if (!path.starts_with(prefix)) continue;
            std::string rest = path.substr(prefix.size());
            if (auto slash = rest.find('/'); slash != std::string::npos) rest.resize(slash + 1);
            if (names.empty() || names.back() != rest) names.push_back(rest);
        }
        return names;
    }

private:
    std::map<std::string, std::string> files_;
};

// The length given to the two std::string constructors keeps every byte, including the zeros in
// data.bin, where a plain C-string conversion would stop. archive.zip is 20 bytes long, the total
// the range test expects.
const MapTree tree({
    {"index.html", "<!doctype html><title>home</title>"},
    {"guide/index.html", "<p>guide</p>"},
    {"assets/css/site.css", "body{color:red}"},
    {"assets/js/app.js", "console.log(1)"},
    {"assets/a&b <i>.txt", "x"},
    {"assets/brand/mark.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
    {"notes.md", "# Notes\n\nplain text"},
    {"archive.zip", std::string("PK\x03\x04", 4) + "0123456789abcdef"},
    {"data.bin", std::string("\x00\x01\x02\x03", 4)},
});

// Runs one request against the shared tree and returns the recorder holding status, headers and
// body.
Recorder serve(const std::string& method, const std::string& target, std::vector<std::pair<std::string, std::string>> headers = {}) {
    Request r = makeRequest(method, target);
    for (auto& [name, value] : headers) r.headers.add(name, value);
    Recorder w;
    serveTree(w, r, tree);
    return w;
}

std::string header(const Recorder& w, std::string_view name) {
    return std::string(w.headers.get(name).value_or("<none>"));
}

TEST(FileTree, AnswersEachKindOfAddress) {
    struct Case {
        std::string target;
        int status;
        std::string location;  // "<none>" when no redirect
        std::string body;      // checked when not empty
    };
    // A name ending in index.html redirects to its directory and keeps the query. A directory
    // named without a trailing slash redirects to its last segment plus "/", and a file named with
    // one redirects to "../" plus its name. A query on a file is ignored.
    const Case cases[] = {
        {"/", 200, "<none>", "<!doctype html><title>home</title>"},
        {"/index.html", 301, "./", ""},
        {"/index.html?x=1", 301, "./?x=1", ""},
        {"/guide/index.html", 301, "./", ""},
        {"/nothing/index.html", 301, "./", ""},  // decided before looking
        {"/guide", 301, "guide/", ""},
        {"/guide?q=a%20b", 301, "guide/?q=a%20b", ""},
        {"/guide/", 200, "<none>", "<p>guide</p>"},
        {"/assets/css/site.css/", 301, "../site.css", ""},
        {"/assets/css/site.css?v=20260824-40", 200, "<none>", "body{color:red}"},
        {"/nothing-here", 404, "<none>", "404 page not found\n"},
        {"/assets/css/missing.css", 404, "<none>", "404 page not found\n"},
        {"/assets/css/site.css/x", 404, "<none>", "404 page not found\n"},
        {"/assets/brand", 301, "brand/", ""},
    };
    for (const Case& c : cases) {
        Recorder w = serve("GET", c.target);
        EXPECT_EQ(w.status, c.status) << c.target;
        EXPECT_EQ(header(w, "Location"), c.location) << c.target;
        // Redirect bodies stay unchecked because their expected body is empty.
        if (!c.body.empty()) {
            EXPECT_EQ(w.body, c.body) << c.target;
        }
        // Nothing here has a date or a cache policy of its own.
        EXPECT_EQ(header(w, "Last-Modified"), "<none>") << c.target;
        EXPECT_EQ(header(w, "Cache-Control"), "<none>") << c.target;
        EXPECT_EQ(header(w, "ETag"), "<none>") << c.target;
    }
}

// Links keep "&" but percent-encode the space and the angle brackets, while the link text escapes
// &, < and > as HTML entities. Subdirectories end in "/".
TEST(FileTree, ListsADirectoryWithoutAnIndexPage) {
    Recorder w = serve("GET", "/assets/");
    EXPECT_EQ(w.status, 200);
    EXPECT_EQ(header(w, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(w.body,
              "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n"
              "<a href=\"a&b%20%3Ci%3E.txt\">a&amp;b &lt;i&gt;.txt</a>\n"
              "<a href=\"brand/\">brand/</a>\n"
              "<a href=\"css/\">css/</a>\n"
              "<a href=\"js/\">js/</a>\n"
              "</pre>\n");
}

TEST(FileTree, NamesTypesByExtensionThenByContent) {
    const std::pair<const char*, const char*> cases[] = {
        {"/", "text/html; charset=utf-8"},
        {"/assets/css/site.css", "text/css; charset=utf-8"},
        {"/assets/js/app.js", "text/javascript; charset=utf-8"},
        {"/assets/brand/mark.svg", "image/svg+xml"},
        {"/notes.md", "text/plain; charset=utf-8"},
        {"/archive.zip", "application/zip"},
        {"/data.bin", "application/octet-stream"},
    };
    for (const auto& [target, type] : cases) EXPECT_EQ(header(serve("GET", target), "Content-Type"), type) << target;
}

// 15 is the length of "body{color:red}". HEAD sends that same length with an empty body.
TEST(FileTree, EveryMethodGetsTheFileAndHeadOnlyItsHeaders) {
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
        Recorder w = serve(method, "/assets/css/site.css");
        EXPECT_EQ(w.status, 200) << method;
        EXPECT_EQ(w.body, "body{color:red}") << method;
        EXPECT_EQ(header(w, "Content-Length"), "15") << method;
    }
    Recorder head = serve("HEAD", "/assets/css/site.css");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(header(head, "Content-Length"), "15");
}

// bytes=4-7 is inclusive, so it takes four bytes: the first four of the 16-byte tail that follows
// the leading four.
TEST(FileTree, HonoursRangesAndIgnoresDateConditions) {
    Recorder one = serve("GET", "/archive.zip", {{"Range", "bytes=4-7"}});
    EXPECT_EQ(one.status, 206);
    EXPECT_EQ(one.body, "0123");
    EXPECT_EQ(header(one, "Content-Range"), "bytes 4-7/20");
    EXPECT_EQ(header(one, "Accept-Ranges"), "bytes");

    // Two ranges give a multipart reply, and the suffix range -2 takes the last two bytes, "ef".
    Recorder several = serve("GET", "/archive.zip", {{"Range", "bytes=0-1,-2"}});
    EXPECT_EQ(several.status, 206);
    EXPECT_TRUE(header(several, "Content-Type").starts_with("multipart/byteranges; boundary="));
    EXPECT_NE(several.body.find("ef"), std::string::npos);

    // A range that starts past the 20-byte end gives 416.
    EXPECT_EQ(serve("GET", "/archive.zip", {{"Range", "bytes=100-"}}).status, 416);
    // Without a date of its own, a file is never "not modified".
    EXPECT_EQ(serve("GET", "/archive.zip", {{"If-Modified-Since", "Sun, 06 Nov 2094 08:49:37 GMT"}}).status, 200);
    // A long-past If-Unmodified-Since date does not stop the reply either.
    EXPECT_EQ(serve("GET", "/archive.zip", {{"If-Unmodified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}}).status, 200);
}

}  // namespace
}  // namespace vellumo::http
