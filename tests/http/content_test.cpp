// The static-file responder over content in memory: ranges, conditional
// requests, HEAD, the media type and the error replies.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "http/content.h"
#include "support/recorder.h"

namespace vellumo::http {
namespace {

using namespace std::chrono_literals;
using testing::makeRequest;
using testing::Recorder;

// Ten bytes, each digit equal to its own offset, so range results can be read at a glance.
constexpr std::string_view digits = "0123456789";

// Sun, 06 Nov 1994 08:49:37 GMT, half a second in: dates compare by the second.
const std::chrono::system_clock::time_point modified =
    std::chrono::system_clock::time_point(784111777s) + 500ms;
// The text form of the modification time, and the seconds just before and just after it.
constexpr std::string_view modifiedText = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr std::string_view secondBefore = "Sun, 06 Nov 1994 08:49:36 GMT";
constexpr std::string_view secondAfter = "Sun, 06 Nov 1994 08:49:38 GMT";

struct Served {
    Recorder w;
    int status() const { return w.status; }
    std::string header(std::string_view name) const { return std::string(w.headers.get(name).value_or("<none>")); }
};

// Serves `content` for a request with the given header lines ("Name: value").
Served serve(std::string_view content, std::vector<std::string> headers = {}, std::string method = "GET",
             std::string_view name = "digits.txt", ModTime modTime = modified,
             std::vector<std::pair<std::string, std::string>> preset = {}) {
    // The preset headers go on the writer before serving and stand for headers a handler had
    // already set. Each request header line is split at its first ": ".
    Served s;
    for (auto& [k, v] : preset) s.w.headers.set(k, v);
    auto r = makeRequest(std::move(method), "/file");
    for (const auto& line : headers) {
        auto colon = line.find(": ");
        r.headers.add(line.substr(0, colon), line.substr(colon + 2));
    }
    MemoryContent memory(content);
    serveContent(s.w, r, name, modTime, memory);
    return s;
}

TEST(ServeContent, SendsWholeContentWithLengthDateAndRanges) {
    auto s = serve(digits);
    EXPECT_EQ(s.status(), 200);
    EXPECT_EQ(s.w.body, digits);
    EXPECT_EQ(s.header("Content-Length"), "10");
    EXPECT_EQ(s.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(s.header("Last-Modified"), modifiedText);
    EXPECT_EQ(s.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_FALSE(s.w.headers.has("Content-Range"));
}

TEST(ServeContent, AnswersRangeHeaders) {
    struct Case {
        std::string range;
        int status;
        std::string contentRange;  // "<none>" when absent
        std::string body;
    };
    // Over ten bytes: "-N" means the last N bytes, and an end past the content is cut to byte 9.
    // Spaces, plus signs and empty list elements are tolerated. If the ranges ask for more bytes
    // than exist (0-9 twice is 20, 0-6 with 2-8 is 14), the whole content is sent with 200. Bad
    // syntax, a unit other than lowercase "bytes", or a number too big for 64 bits gives 416
    // without Content-Range.
    const Case cases[] = {
        {"bytes=0-4", 206, "bytes 0-4/10", "01234"},
        {"bytes=-5", 206, "bytes 5-9/10", "56789"},
        {"bytes=5-", 206, "bytes 5-9/10", "56789"},
        {"bytes=9-9", 206, "bytes 9-9/10", "9"},
        {"bytes=7-100", 206, "bytes 7-9/10", "789"},
        {"bytes=-100", 206, "bytes 0-9/10", digits.data()},
        {"bytes= 2 - 3 ,", 206, "bytes 2-3/10", "23"},
        {"bytes=+2-+3", 206, "bytes 2-3/10", "23"},
        // The empty range at the end, written the way other servers write it.
        {"bytes=-0", 206, "bytes 10-9/10", ""},
        // A start past the end is skipped while another range remains.
        {"bytes=20-30,1-1", 206, "bytes 1-1/10", "1"},
        {"bytes=", 200, "<none>", digits.data()},
        {"bytes=,,", 200, "<none>", digits.data()},
        // More bytes asked for than there are: the whole content instead.
        {"bytes=0-9,0-9", 200, "<none>", digits.data()},
        {"bytes=0-6,2-8", 200, "<none>", digits.data()},
        {"bytes=10-", 416, "bytes */10", "invalid range: failed to overlap\n"},
        {"bytes=10-20,30-", 416, "bytes */10", "invalid range: failed to overlap\n"},
        {"items=0-4", 416, "<none>", "invalid range\n"},
        {"Bytes=0-4", 416, "<none>", "invalid range\n"},
        {"bytes=5-1", 416, "<none>", "invalid range\n"},
        {"bytes=a-b", 416, "<none>", "invalid range\n"},
        {"bytes=1", 416, "<none>", "invalid range\n"},
        {"bytes=-", 416, "<none>", "invalid range\n"},
        {"bytes=--3", 416, "<none>", "invalid range\n"},
        {"bytes=0-4,x", 416, "<none>", "invalid range\n"},
        {"bytes=0-99999999999999999999", 416, "<none>", "invalid range\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        auto s = serve(digits, {"Range: " + c.range});
        EXPECT_EQ(s.status(), c.status);
        EXPECT_EQ(s.header("Content-Range"), c.contentRange);
        EXPECT_EQ(s.w.body, c.body);
        // A 416 is a plain-text error without the date. Every other reply states exactly the
        // length of the body it sends.
        if (c.status == 416) {
            EXPECT_EQ(s.header("Content-Type"), "text/plain; charset=utf-8");
            EXPECT_EQ(s.header("Last-Modified"), "<none>");
        } else {
            EXPECT_EQ(s.header("Content-Length"), std::to_string(c.body.size()));
        }
    }
}

// Empty content has no byte a range could cover, yet the reply is the whole (empty) content with
// 200, not 416.
TEST(ServeContent, SendsEmptyContentWholeWhateverTheRange) {
    auto s = serve("", {"Range: bytes=0-"});
    EXPECT_EQ(s.status(), 200);
    EXPECT_EQ(s.header("Content-Length"), "0");
}

struct Part {
    std::string contentRange;
    std::string contentType;
    std::string body;
};

// Reads a multipart/byteranges body back, insisting on the exact framing.
std::vector<Part> parseByteRanges(const std::string& body, const std::string& boundary) {
    // The body is delimiter, CRLF, two head lines, a blank line and the part's bytes, then CRLF
    // before the next delimiter. The final delimiter is followed by "--\r\n" and nothing more.
    std::vector<Part> parts;
    const std::string delimiter = "--" + boundary;
    std::size_t at = 0;
    for (;;) {
        // Every delimiter after the first must be preceded by the CRLF that ends the previous
        // part's bytes.
        if (!parts.empty()) {
            EXPECT_EQ(body.compare(at, 2, "\r\n"), 0) << "no line break before the delimiter at " << at;
            at += 2;
        }
        EXPECT_EQ(body.compare(at, delimiter.size(), delimiter), 0) << "no delimiter at " << at;
        at += delimiter.size();
        if (body.compare(at, 4, "--\r\n") == 0) {
            EXPECT_EQ(at + 4, body.size()) << "bytes after the closing delimiter";
            return parts;
        }
        EXPECT_EQ(body.compare(at, 2, "\r\n"), 0);
        at += 2;
        const std::size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string::npos) {
            ADD_FAILURE() << "part head never ends";
            return parts;
        }
        Part part;
        std::string head = body.substr(at, headEnd - at);
        const std::string rangeLine = "Content-Range: ";
        const std::string typeLine = "\r\nContent-Type: ";
        // The head must be exactly Content-Range on the first line, then Content-Type on the
        // second.
        const std::size_t typeAt = head.find(typeLine);
        EXPECT_EQ(head.compare(0, rangeLine.size(), rangeLine), 0) << head;
        EXPECT_NE(typeAt, std::string::npos) << head;
        if (typeAt == std::string::npos) return parts;
        part.contentRange = head.substr(rangeLine.size(), typeAt - rangeLine.size());
        part.contentType = head.substr(typeAt + typeLine.size());
        at = headEnd + 4;
        // The part's length comes from its Content-Range, as a client reads it.
        unsigned long long first = 0, last = 0, total = 0;
        EXPECT_EQ(std::sscanf(part.contentRange.c_str(), "bytes %llu-%llu/%llu", &first, &last, &total), 3);
        // For example "bytes 5-6/10" gives 6 - 5 + 1 = 2 bytes.
        const std::size_t length = static_cast<std::size_t>(last - first + 1);
        part.body = body.substr(at, length);
        at += length;
        parts.push_back(part);
        // A body with more than 100 parts, or a position past the end, stops the loop so a bad
        // body cannot run on forever.
        if (parts.size() > 100 || at > body.size()) {
            ADD_FAILURE() << "runaway body";
            return parts;
        }
    }
}

TEST(ServeContent, SendsSeveralRangesAsMultipartByteranges) {
    // Three ranges, spaces included, where "-1" is the last byte, 9.
    auto s = serve(digits, {"Range: bytes=0-1, 5-6,-1"});
    ASSERT_EQ(s.status(), 206);
    const std::string type = s.header("Content-Type");
    const std::string prefix = "multipart/byteranges; boundary=";
    ASSERT_EQ(type.compare(0, prefix.size(), prefix), 0) << type;
    const std::string boundary = type.substr(prefix.size());
    // The boundary is 60 lowercase hex characters.
    EXPECT_EQ(boundary.size(), 60u);
    EXPECT_EQ(boundary.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(s.header("Content-Length"), std::to_string(s.w.body.size()));
    // With several parts, the ranges appear in each part's head, not in the top-level headers.
    EXPECT_FALSE(s.w.headers.has("Content-Range"));

    auto parts = parseByteRanges(s.w.body, boundary);
    ASSERT_EQ(parts.size(), 3u);
    const Part want[] = {
        {"bytes 0-1/10", "text/plain; charset=utf-8", "01"},
        {"bytes 5-6/10", "text/plain; charset=utf-8", "56"},
        {"bytes 9-9/10", "text/plain; charset=utf-8", "9"},
    };
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].contentRange, want[i].contentRange);
        EXPECT_EQ(parts[i].contentType, want[i].contentType);
        EXPECT_EQ(parts[i].body, want[i].body);
    }

    // Each reply has a boundary of its own.
    auto again = serve(digits, {"Range: bytes=0-1,5-6"});
    EXPECT_NE(again.header("Content-Type"), type);
}

// 0-3 and 2-5 ask for 8 bytes, fewer than 10, so they are sent unmerged as two parts in the order
// given. Each part carries the handler's preset type.
TEST(ServeContent, KeepsOverlappingRangesAsAskedWithTheHandlersType) {
    auto s = serve(digits, {"Range: bytes=0-3,2-5"}, "GET", "digits.txt", modified,
                   {{"Content-Type", "application/x-digits"}});
    ASSERT_EQ(s.status(), 206);
    const std::string type = s.header("Content-Type");
    auto parts = parseByteRanges(s.w.body, type.substr(type.find('=') + 1));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].body, "0123");
    EXPECT_EQ(parts[1].body, "2345");
    EXPECT_EQ(parts[1].contentRange, "bytes 2-5/10");
    EXPECT_EQ(parts[0].contentType, "application/x-digits");
}

TEST(ServeContent, EvaluatesConditionalHeaders) {
    const std::string date(modifiedText);
    struct Case {
        std::string name;
        std::vector<std::string> headers;
        std::string method;
        int status;
    };
    // If-Match is checked before If-Unmodified-Since, and If-None-Match before If-Modified-Since.
    // A matching If-None-Match gives 304 for GET and HEAD and 412 for other methods.
    // If-Modified-Since is ignored for POST. Unreadable dates are ignored. Dates compare to the
    // second, so 08:49:37 equals the time despite its extra 500 ms.
    const Case cases[] = {
        {"modified since equal", {"If-Modified-Since: " + date}, "GET", 304},
        {"modified since newer", {"If-Modified-Since: " + std::string(secondAfter)}, "GET", 304},
        {"modified since older", {"If-Modified-Since: " + std::string(secondBefore)}, "GET", 200},
        {"modified since other form", {"If-Modified-Since: Sunday, 06-Nov-94 08:49:37 GMT"}, "GET", 304},
        {"modified since asctime", {"If-Modified-Since: Sun Nov  6 08:49:37 1994"}, "HEAD", 304},
        {"modified since unreadable", {"If-Modified-Since: yesterday"}, "GET", 200},
        {"modified since ignored for POST", {"If-Modified-Since: " + date}, "POST", 200},
        {"unmodified since equal", {"If-Unmodified-Since: " + date}, "GET", 200},
        {"unmodified since older", {"If-Unmodified-Since: " + std::string(secondBefore)}, "GET", 412},
        {"unmodified since older, POST", {"If-Unmodified-Since: " + std::string(secondBefore)}, "POST", 412},
        {"unmodified since unreadable", {"If-Unmodified-Since: soon"}, "GET", 200},
        {"match any", {"If-Match: *"}, "GET", 200},
        // Without an ETag no tag can match.
        {"match a tag", {"If-Match: \"v1\""}, "GET", 412},
        {"match wins over the date", {"If-Match: *", "If-Unmodified-Since: " + std::string(secondBefore)}, "GET", 200},
        {"none match any", {"If-None-Match: *"}, "GET", 304},
        {"none match any, POST", {"If-None-Match: *"}, "POST", 412},
        {"none match another tag", {"If-None-Match: \"v1\""}, "GET", 200},
        {"none match outranks the date", {"If-None-Match: \"v1\"", "If-Modified-Since: " + date}, "GET", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = serve(digits, c.headers, c.method);
        EXPECT_EQ(s.status(), c.status);
        // Only a 200 carries the digits. A 304 or 412 has an empty body.
        EXPECT_EQ(s.w.body, c.status == 200 ? digits : "");
    }
}

// The handler's ETag is "v2". If-Match compares strongly and If-None-Match weakly, so W/"v2"
// counts only in If-None-Match.
TEST(ServeContent, MatchesTheHandlersETag) {
    const std::vector<std::pair<std::string, std::string>> tagged = {{"ETag", "\"v2\""}};
    struct Case {
        std::string header;
        int status;
    };
    const Case cases[] = {
        {"If-Match: \"v1\", \"v2\"", 200},
        {"If-Match: W/\"v2\"", 412},  // a weak tag never matches strongly
        {"If-Match: \"v1\"", 412},
        {"If-None-Match: \"v1\" , W/\"v2\"", 304},
        {"If-None-Match: \"v3\"", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        auto s = serve(digits, {c.header}, "GET", "digits.txt", modified, tagged);
        EXPECT_EQ(s.status(), c.status);
    }
    // A 304 that carries the ETag needs no date.
    auto s = serve(digits, {"If-None-Match: \"v2\""}, "GET", "digits.txt", modified, tagged);
    EXPECT_FALSE(s.w.headers.has("Last-Modified"));
}

TEST(ServeContent, HonoursRangesOnlyForTheSameVersion) {
    const std::string date(modifiedText);
    struct Case {
        std::string ifRange;
        std::vector<std::pair<std::string, std::string>> preset;
        int status;
    };
    // A dated If-Range must equal the time to the second, neither earlier nor later. A tag must
    // match strongly, so a weak ETag never allows a range. Whenever If-Range fails, the whole
    // content is sent with 200.
    const Case cases[] = {
        {date, {}, 206},
        {std::string(secondBefore), {}, 200},
        {std::string(secondAfter), {}, 200},
        {"not a date", {}, 200},
        {"\"v1\"", {}, 200},  // we send no ETag, so a tag cannot match
        {"\"v1\"", {{"ETag", "\"v1\""}}, 206},
        {"W/\"v1\"", {{"ETag", "W/\"v1\""}}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ifRange);
        auto s = serve(digits, {"Range: bytes=0-4", "If-Range: " + c.ifRange}, "GET", "digits.txt", modified,
                       c.preset);
        EXPECT_EQ(s.status(), c.status);
        EXPECT_EQ(s.w.body, c.status == 206 ? "01234" : std::string(digits));
    }
}

// A 304 drops the headers that describe a body but keeps the date and the handler's Cache-Control.
TEST(ServeContent, NotModifiedDropsBodyHeadersButKeepsTheDate) {
    auto s = serve(digits, {"If-Modified-Since: " + std::string(modifiedText)}, "GET", "digits.txt", modified,
                   {{"Content-Type", "text/plain"}, {"Content-Length", "10"}, {"Content-Encoding", "identity"},
                    {"Cache-Control", "max-age=60"}});
    EXPECT_EQ(s.status(), 304);
    EXPECT_FALSE(s.w.headers.has("Content-Type"));
    EXPECT_FALSE(s.w.headers.has("Content-Length"));
    EXPECT_FALSE(s.w.headers.has("Content-Encoding"));
    EXPECT_EQ(s.header("Last-Modified"), modifiedText);
    EXPECT_EQ(s.header("Cache-Control"), "max-age=60");
}

TEST(ServeContent, IgnoresDatesWithoutAModificationTime) {
    // An empty optional and the zero time point both mean the time is unknown. No Last-Modified is
    // sent, and date preconditions are skipped.
    const ModTime unknown[] = {std::nullopt, std::chrono::system_clock::time_point{}};
    for (const ModTime& modTime : unknown) {
        auto s = serve(digits, {"If-Modified-Since: " + std::string(secondAfter)}, "GET", "d.txt", modTime);
        EXPECT_EQ(s.status(), 200);
        EXPECT_FALSE(s.w.headers.has("Last-Modified"));
        auto u = serve(digits, {"If-Unmodified-Since: " + std::string(secondBefore)}, "GET", "d.txt", modTime);
        EXPECT_EQ(u.status(), 200);
    }
    // Without any time a dated If-Range cannot hold.
    auto r = serve(digits, {"Range: bytes=0-0", "If-Range: " + std::string(modifiedText)}, "GET", "d.txt",
                   std::nullopt);
    EXPECT_EQ(r.status(), 200);
}

// HEAD gives the same status and lengths a GET would, without the body.
TEST(ServeContent, AnswersHeadWithHeadersOnly) {
    auto whole = serve(digits, {}, "HEAD");
    EXPECT_EQ(whole.status(), 200);
    EXPECT_EQ(whole.header("Content-Length"), "10");
    EXPECT_EQ(whole.w.body, "");

    auto part = serve(digits, {"Range: bytes=2-4"}, "HEAD");
    EXPECT_EQ(part.status(), 206);
    EXPECT_EQ(part.header("Content-Length"), "3");
    EXPECT_EQ(part.header("Content-Range"), "bytes 2-4/10");
    EXPECT_EQ(part.w.body, "");
}

TEST(ServeContent, ChoosesTheContentType) {
    struct Case {
        std::string content;
        std::string name;
        std::vector<std::pair<std::string, std::string>> preset;
        std::string type;  // "<none>" when no Content-Type is sent
    };
    // The handler's preset type wins, and an empty one means none at all. Otherwise the extension
    // decides, regardless of case. Failing that, the leading bytes are sniffed. A dot in a folder
    // name ("dir.d") does not count as an extension.
    const Case cases[] = {
        {"plain words", "report.PDF", {}, "application/pdf"},
        {"%PDF-1.7", "upload", {}, "application/pdf"},
        {"%PDF-1.7", "dir.d/upload", {}, "application/pdf"},
        {"<html><body>", "", {}, "text/html; charset=utf-8"},
        {std::string("\x00\x01\x02", 3), "blob", {}, "application/octet-stream"},
        {"%PDF-1.7", "x.pdf", {{"Content-Type", "application/x-custom"}}, "application/x-custom"},
        // An empty type means "no type": nothing is guessed and none is sent.
        {"%PDF-1.7", "x.pdf", {{"Content-Type", ""}}, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = serve(c.content, {}, "GET", c.name, modified, c.preset);
        EXPECT_EQ(s.status(), 200);
        EXPECT_EQ(s.header("Content-Type"), c.type);
    }
}

// With a handler-set Content-Encoding, the whole reply carries no Content-Length, while a range
// reply still states the length of its slice.
TEST(ServeContent, LeavesTheLengthOutWhenTheHandlerEncodes) {
    const std::vector<std::pair<std::string, std::string>> gzip = {{"Content-Encoding", "gzip"}};
    auto whole = serve(digits, {}, "GET", "d.txt", modified, gzip);
    EXPECT_FALSE(whole.w.headers.has("Content-Length"));
    auto part = serve(digits, {"Range: bytes=0-1"}, "GET", "d.txt", modified, gzip);
    EXPECT_EQ(part.header("Content-Length"), "2");
}

// Start 50 lies past the ten bytes. The 416 drops caching, tag, encoding, date and length headers
// and keeps only the error's own.
TEST(ServeContent, ErrorRepliesDropTheContentsCachingHeaders) {
    auto s = serve(digits, {"Range: bytes=50-"}, "GET", "d.txt", modified,
                   {{"Cache-Control", "max-age=3600"}, {"ETag", "\"v1\""}, {"Content-Encoding", "gzip"}});
    EXPECT_EQ(s.status(), 416);
    EXPECT_EQ(s.w.body, "invalid range: failed to overlap\n");
    EXPECT_EQ(s.header("Content-Range"), "bytes */10");
    EXPECT_EQ(s.header("X-Content-Type-Options"), "nosniff");
    for (const char* gone : {"Cache-Control", "ETag", "Content-Encoding", "Last-Modified", "Content-Length"})
        EXPECT_FALSE(s.w.headers.has(gone)) << gone;
}

// A large content made up on the fly, checking that it is read and written
// in bounded pieces and arrives intact, without ever being held whole.
class GeneratedContent final : public Content {
public:
    explicit GeneratedContent(std::uint64_t size) : size_(size) {}
    // Each byte depends only on its offset, so any chunk can be checked without holding the whole
    // content. The offset/4099 term keeps the pattern from repeating every 256 bytes.
    static char byteAt(std::uint64_t offset) { return static_cast<char>((offset * 7 + offset / 4099) & 0xFF); }
    std::uint64_t size() const override { return size_; }
    // Fills at most size bytes, fewer near the end and none at or past it. Each call records the
    // largest buffer asked for.
    Result<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size) const override {
        largestRead = std::max(largestRead, size);
        std::size_t n = 0;
        for (; n < size && offset + n < size_; ++n) buffer[n] = byteAt(offset + n);
        return n;
    }
    // Mutable because readAt is const.
    mutable std::size_t largestRead = 0;

private:
    std::uint64_t size_;
};

// Checks each written byte against byteAt, counting from the range start, and counts mismatches
// instead of keeping the body.
class CheckingWriter final : public ResponseWriter {
public:
    explicit CheckingWriter(std::uint64_t start) : next_(start) {}
    Headers& header() override { return headers; }
    void writeHeader(int code) override {
        // Only the first status is kept.
        if (status == 0) status = code;
    }
    Status write(std::string_view data) override {
        // Writing before any status counts as 200, as the recorded status then shows.
        writeHeader(200);
        largestWrite = std::max(largestWrite, data.size());
        for (char c : data) {
            if (c != GeneratedContent::byteAt(next_)) {
                ++wrongBytes;
            }
            ++next_;
        }
        written += data.size();
        return {};
    }
    bool headerWritten() const override { return status != 0; }

    Headers headers;
    int status = 0;
    std::size_t largestWrite = 0;
    std::uint64_t written = 0;
    std::uint64_t wrongBytes = 0;

private:
    std::uint64_t next_;
};

TEST(ServeContent, StreamsLargeContentInBoundedPieces) {
    // 12 MiB.
    constexpr std::uint64_t size = 12ull << 20;
    GeneratedContent content(size);
    auto r = makeRequest("GET", "/big.pdf");
    r.headers.set("Range", "bytes=1000-");
    // The range starts at 1000, so the writer expects byte 1000 first.
    CheckingWriter w(1000);
    serveContent(w, r, "big.pdf", modified, content);
    EXPECT_EQ(w.status, 206);
    EXPECT_EQ(w.written, size - 1000);
    EXPECT_EQ(w.wrongBytes, 0u);
    // Reads and writes both stay within 256 KiB, so the 12 MiB is streamed in pieces, never loaded
    // whole.
    EXPECT_LE(content.largestRead, 256u * 1024);
    EXPECT_LE(w.largestWrite, 256u * 1024);
}

}  // namespace
}  // namespace vellumo::http
