// Serving files from disk: the request-path checks, the error replies, the
// modification time, directories, and large files over a real connection.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "http/content.h"
#include "platform/scratch.h"
#include "support/recorder.h"
#include "support/test_server.h"

namespace vellumo::http {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::makeRequest;
using testing::Recorder;
using testing::ScratchDir;
using testing::writeFile;

// Sun, 06 Nov 1994 08:49:37 GMT
const std::chrono::system_clock::time_point nov6 = std::chrono::system_clock::time_point(784111777s) + 250ms;

// Sets the file's time through file_clock, so serveFile reads a known instant. The 250 ms fraction
// does not appear in the second-precision header.
void setModified(const std::string& path, std::chrono::system_clock::time_point when) {
    fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

struct Served {
    Recorder w;
    std::string header(std::string_view name) const { return std::string(w.headers.get(name).value_or("<none>")); }
};

// Serves path for the given request path, method and extra headers. The preset Cache-Control shows
// whether serveFile keeps it or drops it.
Served serveAt(const std::string& path, const std::string& target = "/file", const std::string& method = "GET",
               std::vector<std::pair<std::string, std::string>> requestHeaders = {}) {
    Served s;
    // Set by a handler for the file it meant to send.
    s.w.headers.set("Cache-Control", "max-age=3600");
    auto r = makeRequest(method, target);
    for (auto& [k, v] : requestHeaders) r.headers.add(k, v);
    serveFile(s.w, r, path);
    return s;
}

// An error reply is its text plus a newline, sent as plain UTF-8 text marked nosniff. Both the
// handler's Cache-Control and the file's Last-Modified are removed.
void expectTextError(const Served& s, int status, const std::string& text) {
    EXPECT_EQ(s.w.status, status);
    EXPECT_EQ(s.w.body, text + "\n");
    EXPECT_EQ(s.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(s.header("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(s.w.headers.has("Cache-Control"));
    EXPECT_FALSE(s.w.headers.has("Last-Modified"));
}

TEST(ServeFile, SendsTheFileWithItsModificationTime) {
    ScratchDir dir;
    const std::string path = dir / "Report.PDF";
    writeFile(path, "%PDF-1.4 pages");
    setModified(path, nov6);

    auto s = serveAt(path);
    EXPECT_EQ(s.w.status, 200);
    EXPECT_EQ(s.w.body, "%PDF-1.4 pages");
    EXPECT_EQ(s.header("Content-Type"), "application/pdf");
    EXPECT_EQ(s.header("Content-Length"), "14");
    EXPECT_EQ(s.header("Last-Modified"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(s.header("Cache-Control"), "max-age=3600");

    // A date equal to the file's time, to the second, gives 304 with an empty body.
    auto again = serveAt(path, "/file", "GET", {{"If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT"}});
    EXPECT_EQ(again.w.status, 304);
    EXPECT_EQ(again.w.body, "");

    // "bytes=-5" asks for the last five of the 14 bytes, which are "pages".
    auto part = serveAt(path, "/file", "GET", {{"Range", "bytes=-5"}});
    EXPECT_EQ(part.w.status, 206);
    EXPECT_EQ(part.w.body, "pages");
}

TEST(ServeFile, SniffsAFileWithoutAKnownExtension) {
    ScratchDir dir;
    // ".bin1" is not a known extension, so the type comes from the file's leading bytes.
    writeFile(dir / "upload.bin1", "%PDF-1.7");
    EXPECT_EQ(serveAt(dir / "upload.bin1").header("Content-Type"), "application/pdf");
    writeFile(dir / "notes", "plain words\n");
    EXPECT_EQ(serveAt(dir / "notes").header("Content-Type"), "text/plain; charset=utf-8");
}

TEST(ServeFile, AnswersFilesThatCannotBeServedWithPlainText) {
    ScratchDir dir;
    writeFile(dir / "a.pdf", "%PDF-");
    // A link that points at itself cannot be opened, and the failure is not a plain not-found.
    fs::create_symlink("loop", dir / "loop");

    expectTextError(serveAt(dir / "missing.pdf"), 404, "404 page not found");
    // A file where a directory should be: as missing as can be.
    expectTextError(serveAt(dir / "a.pdf/inner.pdf"), 404, "404 page not found");
    expectTextError(serveAt(dir / "no/such/dir/a.pdf"), 404, "404 page not found");
    // A path with a NUL inside it is answered as not found.
    expectTextError(serveAt(dir / std::string("a.pdf\0x", 7)), 404, "404 page not found");
    // Other failures say nothing about the machine.
    expectTextError(serveAt(dir / "loop"), 500, "500 Internal Server Error");
    // An element of 300 characters is too long to be a file name. That failure is not a not-found,
    // so the reply is 500.
    expectTextError(serveAt(dir / std::string(300, 'n')), 500, "500 Internal Server Error");
}

TEST(ServeFile, AnswersForbiddenForAnUnreadableFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "the superuser can read any file";
    ScratchDir dir;
    writeFile(dir / "secret.pdf", "%PDF-");
    // Removing every permission makes the open fail with access denied.
    fs::permissions(dir / "secret.pdf", fs::perms::none);
    expectTextError(serveAt(dir / "secret.pdf"), 403, "403 Forbidden");
}

TEST(ServeFile, RefusesRequestPathsThatClimb) {
    ScratchDir dir;
    writeFile(dir / "a.pdf", "%PDF-");
    // Each request path holds ".." as a whole element: written plainly, after a percent-encoded
    // backslash, or as encoded dots. The file on disk is the same valid file each time, so only
    // the request path is refused.
    for (const char* target : {"/x/../a.pdf", "/..", "/x/..%5Ca.pdf", "/x/%2E%2E/a.pdf"}) {
        SCOPED_TRACE(target);
        expectTextError(serveAt(dir / "a.pdf", target), 400, "invalid URL path");
    }
    // Dots that are not a whole element are fine.
    EXPECT_EQ(serveAt(dir / "a.pdf", "/x/..a.pdf").w.status, 200);
}

TEST(ServeFile, RedirectsIndexPagesToTheirFolder) {
    ScratchDir dir;
    writeFile(dir / "a.pdf", "%PDF-");
    // A request path that ends in "/index.html" is redirected to "./" with its query kept. The
    // reply carries no body.
    auto s = serveAt(dir / "a.pdf", "/docs/index.html?view=1");
    EXPECT_EQ(s.w.status, 301);
    EXPECT_EQ(s.header("Location"), "./?view=1");
    EXPECT_EQ(s.w.body, "");
}

TEST(ServeFile, ServesADirectoryAsItsIndexOrAList) {
    ScratchDir dir;
    writeFile(dir / "site/index.html", "<p>home");
    writeFile(dir / "list/b&c.txt", "");
    writeFile(dir / "list/a b.pdf", "");
    writeFile(dir / "list/x:y", "");
    fs::create_directories(dir / "list/sub");

    // A directory asked for without a trailing slash is redirected to "site/", relative to its
    // last element, with the query kept.
    auto redirected = serveAt(dir / "site", "/site?q=1");
    EXPECT_EQ(redirected.w.status, 301);
    EXPECT_EQ(redirected.header("Location"), "site/?q=1");

    auto index = serveAt(dir / "site", "/site/");
    EXPECT_EQ(index.w.status, 200);
    EXPECT_EQ(index.w.body, "<p>home");
    EXPECT_EQ(index.header("Content-Type"), "text/html; charset=utf-8");

    // The listing is sorted by name and folders get a trailing slash. Names are percent-encoded in
    // links and escaped in the text. "x:y" gets "./" in front so the colon is not read as the
    // start of a URL scheme.
    auto list = serveAt(dir / "list", "/list/");
    EXPECT_EQ(list.w.status, 200);
    EXPECT_EQ(list.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(list.w.body,
              "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n"
              "<a href=\"a%20b.pdf\">a b.pdf</a>\n"
              "<a href=\"b&c.txt\">b&amp;c.txt</a>\n"
              "<a href=\"sub/\">sub/</a>\n"
              "<a href=\"./x:y\">x:y</a>\n"
              "</pre>\n");
}

// Each byte depends on its position, so a dropped, repeated or misplaced chunk shows up as a
// difference.
std::string makeLargeFile(const std::string& path, std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    writeFile(path, bytes);
    return bytes;
}

TEST(ServeFile, StreamsALargeFileWithItsLengthOverTheWire) {
    ScratchDir dir;
    const std::string path = dir / "big.pdf";
    // 3 MiB plus 123 bytes.
    const std::string bytes = makeLargeFile(path, (3u << 20) + 123);
    // Every request gets this one file, whatever its path.
    testing::TestServer server([&](ResponseWriter& w, Request& r) { serveFile(w, r, path); });

    auto whole = testing::roundTrip(server.port(), "GET", "/big.pdf");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->headers.get("Content-Length"), std::to_string(bytes.size()));
    // The length is known in advance, so the body is sent as is, not chunked.
    EXPECT_FALSE(whole->headers.has("Transfer-Encoding"));
    EXPECT_EQ(whole->headers.get("Accept-Ranges"), "bytes");
    EXPECT_TRUE(whole->body == bytes) << "body differs from the file";

    // HEAD tells the length without the bytes, and the connection stays usable.
    testing::RawClient client(server.port());
    // One raw connection carries the HEAD and both GETs, so it must stay in step after a body-less
    // reply.
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    ASSERT_TRUE(client.send("HEAD /big.pdf HTTP/1.1\r\n" + host + "\r\n"));
    auto head = client.readReply(10s, true);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->headers.get("Content-Length"), std::to_string(bytes.size()));
    EXPECT_EQ(head->body, "");

    // The range straddles the 1 MiB mark. 1048570 to 1048579 inclusive is 10 bytes.
    ASSERT_TRUE(client.send("GET /big.pdf HTTP/1.1\r\n" + host + "Range: bytes=1048570-1048579\r\n\r\n"));
    auto part = client.readReply();
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->headers.get("Content-Range"), "bytes 1048570-1048579/" + std::to_string(bytes.size()));
    EXPECT_EQ(part->body, bytes.substr(1048570, 10));

    // The first byte and the last byte come back as two parts of a multipart body. The boundary is
    // read from the Content-Type.
    ASSERT_TRUE(client.send("GET /big.pdf HTTP/1.1\r\n" + host + "Range: bytes=0-0,-1\r\n\r\n"));
    auto parts = client.readReply();
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->status, 206);
    const std::string type(parts->headers.get("Content-Type").value_or(""));
    const std::string boundary = type.substr(type.find("boundary=") + 9);
    const std::string size = std::to_string(bytes.size());
    EXPECT_EQ(parts->body, "--" + boundary + "\r\nContent-Range: bytes 0-0/" + size +
                               "\r\nContent-Type: application/pdf\r\n\r\n" + bytes.substr(0, 1) + "\r\n--" +
                               boundary + "\r\nContent-Range: bytes " + std::to_string(bytes.size() - 1) + "-" +
                               std::to_string(bytes.size() - 1) + "/" + size +
                               "\r\nContent-Type: application/pdf\r\n\r\n" + bytes.substr(bytes.size() - 1) +
                               "\r\n--" + boundary + "--\r\n");
    // Content-Length counts the whole multipart body, framing included.
    EXPECT_EQ(parts->headers.get("Content-Length"), std::to_string(parts->body.size()));
}

TEST(ServeFile, SendsTheErrorTextOverTheWireWithItsOwnLength) {
    ScratchDir dir;
    testing::TestServer server([&](ResponseWriter& w, Request& r) {
        // A Cache-Control and a wrong length set by the handler must be replaced. 19 is the length
        // of "404 page not found\n".
        w.header().set("Cache-Control", "no-store");
        w.header().set("Content-Length", "999");
        serveFile(w, r, dir / "gone.pdf");
    });
    auto reply = testing::roundTrip(server.port(), "GET", "/gone.pdf");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(reply->body, "404 page not found\n");
    EXPECT_EQ(reply->headers.get("Content-Length"), "19");
    EXPECT_FALSE(reply->headers.has("Cache-Control"));
}

}  // namespace
}  // namespace vellumo::http
