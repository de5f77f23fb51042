// Feeds arbitrary Range and If-Range values and content sizes to the range
// parser and to serveContent over content in memory, and checks what a
// client relies on: every range served lies inside the content and carries
// exactly its bytes, multipart bodies are framed correctly, and every length
// declared is the length sent.
//
// Input, one field a line:
//   content size (decimal; anything else reads as 0)
//   Range value
//   If-Range value (none when the line is missing)
//   option letters: H = HEAD, P = POST, M = no modification time,
//                   E = the handler set an ETag, T = the handler set a Content-Type

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "http/content.h"
#include "http/range.h"

namespace {

namespace http = vellumo::http;

void require(bool condition) {
    if (!condition) std::abort();
}

class Recorder final : public http::ResponseWriter {
public:
    http::Headers& header() override { return headers; }
    void writeHeader(int code) override {
        if (status == 0) status = code;
    }
    vellumo::Status write(std::string_view data) override {
        writeHeader(200);
        body.append(data);
        return {};
    }
    bool headerWritten() const override { return status != 0; }

    std::string get(std::string_view name) const { return std::string(headers.get(name).value_or("")); }

    http::Headers headers;
    int status = 0;
    std::string body;
};

std::uint64_t number(std::string_view text, bool& ok) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    ok = ec == std::errc{} && end == text.data() + text.size();
    return ok ? n : 0;
}

std::uint64_t number(std::string_view text) {
    bool ok = false;
    return number(text, ok);
}

// "bytes A-B/SIZE" for a range inside the content; the empty range at the
// end reads "bytes SIZE-(SIZE-1)/SIZE".
http::ByteRange readContentRange(std::string_view value, std::uint64_t size) {
    require(value.starts_with("bytes "));
    value.remove_prefix(6);
    const auto dash = value.find('-', 1);
    const auto slash = value.find('/');
    require(dash != std::string_view::npos && slash != std::string_view::npos && dash < slash);
    bool ok = false;
    const std::uint64_t first = number(value.substr(0, dash), ok);
    require(ok);
    require(number(value.substr(slash + 1), ok) == size && ok);
    std::string_view lastText = value.substr(dash + 1, slash - dash - 1);
    if (lastText == "-1") {
        require(first == 0 && size == 0);
        return {0, 0};
    }
    const std::uint64_t last = number(lastText, ok);
    require(ok);
    require(last + 1 >= first);
    require(first <= size && last + 1 <= size);
    return {first, last + 1 - first};
}

std::string expectedSlice(std::string_view content, const http::ByteRange& r) {
    return std::string(content.substr(r.start, r.length));
}

void checkParser(std::string_view header, std::uint64_t size) {
    const http::RangeRequest parsed = http::parseRange(header, size);
    if (parsed.problem != http::RangeProblem::none) {
        require(parsed.ranges.empty());
        return;
    }
    if (header.empty()) require(parsed.ranges.empty());
    std::size_t commas = 0;
    for (char c : header) commas += c == ',';
    require(parsed.ranges.size() <= commas + 1);
    for (const auto& r : parsed.ranges) {
        require(r.start <= size);
        require(r.length <= size - r.start);
        // Only the suffix "-0" asks for nothing, and it sits at the end.
        if (r.length == 0) require(r.start == size);
    }
}

void checkMultipart(const Recorder& w, std::string_view content, const std::string& contentType, bool head) {
    const std::string type = w.get("Content-Type");
    const std::string prefix = "multipart/byteranges; boundary=";
    require(type.starts_with(prefix));
    const std::string boundary = type.substr(prefix.size());
    require(boundary.size() == 60 && boundary.find_first_not_of("0123456789abcdef") == std::string::npos);
    if (head) return;

    const std::string& body = w.body;
    std::size_t at = 0;
    std::size_t parts = 0;
    std::uint64_t partBytes = 0;
    for (;;) {
        const std::string delimiter = (parts == 0 ? "--" : "\r\n--") + boundary;
        require(body.compare(at, delimiter.size(), delimiter) == 0);
        at += delimiter.size();
        if (body.compare(at, 4, "--\r\n") == 0) {
            require(at + 4 == body.size());
            break;
        }
        const std::string rangeLine = "\r\nContent-Range: ";
        require(body.compare(at, rangeLine.size(), rangeLine) == 0);
        at += rangeLine.size();
        const std::size_t lineEnd = body.find("\r\n", at);
        require(lineEnd != std::string::npos);
        const http::ByteRange range = readContentRange(std::string_view(body).substr(at, lineEnd - at), content.size());
        at = lineEnd;
        const std::string typeLine = "\r\nContent-Type: " + contentType + "\r\n\r\n";
        require(body.compare(at, typeLine.size(), typeLine) == 0);
        at += typeLine.size();
        require(body.compare(at, range.length, expectedSlice(content, range)) == 0);
        at += range.length;
        partBytes += range.length;
        ++parts;
    }
    require(parts >= 2);
    // Parts adding up to more than the whole would have been refused.
    require(partBytes <= content.size());
}

void checkServe(std::string_view range, const std::string* ifRange, std::string_view options, std::uint64_t size) {
    std::string content(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 23 + i / 23 % 3);

    http::Request request;
    request.method = options.find('H') != std::string_view::npos   ? "HEAD"
                     : options.find('P') != std::string_view::npos ? "POST"
                                                                   : "GET";
    request.target = request.path = "/file";
    if (!range.empty()) request.headers.set("Range", std::string(range));
    if (ifRange) request.headers.set("If-Range", *ifRange);

    Recorder w;
    if (options.find('E') != std::string_view::npos) w.headers.set("ETag", "\"v1\"");
    if (options.find('T') != std::string_view::npos) w.headers.set("Content-Type", "application/x-test");
    http::ModTime modTime;
    if (options.find('M') == std::string_view::npos)
        modTime = std::chrono::system_clock::time_point(std::chrono::seconds(784111777));

    http::MemoryContent memory(content);
    http::serveContent(w, request, "file.bin", modTime, memory);
    const bool head = request.method == "HEAD";
    // Content is never written for HEAD; an error text may be, as the
    // connection drops a HEAD reply's body anyway.
    if (head && w.status != 416) require(w.body.empty());

    switch (w.status) {
    case 200:
        require(w.get("Content-Length") == std::to_string(size));
        require(!w.headers.has("Content-Range"));
        if (!head) require(w.body == content);
        break;
    case 206: {
        if (w.headers.has("Content-Range")) {
            const http::ByteRange r = readContentRange(w.get("Content-Range"), size);
            require(w.get("Content-Length") == std::to_string(r.length));
            if (!head) require(w.body == expectedSlice(content, r));
        } else {
            const std::string contentType = options.find('T') != std::string_view::npos ? "application/x-test"
                                                                                        : "application/octet-stream";
            checkMultipart(w, content, contentType, head);
            if (!head) require(w.get("Content-Length") == std::to_string(w.body.size()));
        }
        break;
    }
    case 416: {
        const bool noOverlap = w.headers.has("Content-Range");
        if (noOverlap) require(w.get("Content-Range") == "bytes */" + std::to_string(size));
        require(w.body == (noOverlap ? "invalid range: failed to overlap\n" : "invalid range\n"));
        require(!w.headers.has("Last-Modified") && !w.headers.has("ETag"));
        break;
    }
    default:
        require(false);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; lines.size() < 4;) {
        const std::size_t end = input.find('\n', start);
        lines.push_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    while (lines.size() < 2) lines.emplace_back();

    std::uint64_t contentSize = number(lines[0]);
    const std::string_view range = lines[1];
    const std::string ifRangeValue = lines.size() > 2 ? std::string(lines[2]) : std::string();
    const std::string* ifRange = lines.size() > 2 ? &ifRangeValue : nullptr;
    const std::string_view options = lines.size() > 3 ? lines[3] : std::string_view();

    checkParser(range, std::min<std::uint64_t>(contentSize, std::numeric_limits<std::int64_t>::max()));
    // Real bytes only for a size small enough to hold.
    if (contentSize > 4096) contentSize %= 4097;
    checkServe(range, ifRange, options, contentSize);
    return 0;
}
