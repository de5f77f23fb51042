/*
 * Reads a "bytes=" Range header into ranges clipped to the content size, and flags a malformed
 * header or one whose ranges all start past the end. It also writes the Content-Range values and
 * the part heads of a multipart/byteranges reply. ByteRangesBody::length adds up the same part
 * heads and closing line that the writer emits, so the announced length follows them.
 */
#include "http/range.h"

#include <charconv>
#include <limits>

namespace vellumo::http {
namespace {

constexpr std::int64_t maxSize = std::numeric_limits<std::int64_t>::max();

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A signed decimal number that fits 64 bits, a leading "+" allowed, as
// common servers read range bounds.
bool parseInteger(std::string_view s, std::int64_t& out) {
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return false;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc{} || end != s.data() + s.size()) return false;
    // A negative number may reach 2^63, so the result can be INT64_MIN.
    const std::uint64_t limit = static_cast<std::uint64_t>(maxSize) + (negative ? 1 : 0);
    if (magnitude > limit) return false;
    if (negative) {
        // Negating 2^63 as int64 would overflow, so that value is set directly.
        out = magnitude == limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    } else {
        out = static_cast<std::int64_t>(magnitude);
    }
    return true;
}

void appendNumber(std::string& out, std::uint64_t n) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    static_cast<void>(ec);
    out.append(buf, end);
}

}  // namespace

std::string ByteRange::contentRange(std::uint64_t size) const {
    std::string out = "bytes ";
    appendNumber(out, start);
    out += '-';
    // The empty range at the end ("-0") is written as start-1, as other
    // servers do; for empty content that reads "-1".
    if (start + length == 0) {
        out += "-1";
    } else {
        appendNumber(out, start + length - 1);
    }
    out += '/';
    appendNumber(out, size);
    return out;
}

RangeRequest parseRange(std::string_view header, std::uint64_t contentSize) {
    RangeRequest result;
    if (header.empty()) return result;
    constexpr std::string_view unit = "bytes=";
    if (!header.starts_with(unit)) {
        result.problem = RangeProblem::malformed;
        return result;
    }
    const auto size = static_cast<std::int64_t>(contentSize);
    bool noOverlap = false;
    std::string_view rest = header.substr(unit.size());
    for (;;) {
        const std::size_t comma = rest.find(',');
        std::string_view item = trim(rest.substr(0, comma));
        // Empty items, as in "bytes=0-1,,2-3", are skipped.
        if (!item.empty()) {
            const std::size_t dash = item.find('-');
            // One bad item throws away every range already collected.
            if (dash == std::string_view::npos) return {{}, RangeProblem::malformed};
            std::string_view first = trim(item.substr(0, dash));
            std::string_view last = trim(item.substr(dash + 1));
            ByteRange range;
            bool skip = false;
            if (first.empty()) {
                // "-N": the last N bytes.
                std::int64_t n = 0;
                // The extra check on '-' refuses "--5", which parseInteger alone would accept as
                // -5 and then drop only through n < 0. A suffix longer than the content is
                // clipped: "-500" on 100 bytes gives start 0 and length 100.
                if (last.empty() || last[0] == '-' || !parseInteger(last, n) || n < 0)
                    return {{}, RangeProblem::malformed};
                if (n > size) n = size;
                range.start = static_cast<std::uint64_t>(size - n);
                range.length = static_cast<std::uint64_t>(n);
            } else {
                std::int64_t start = 0;
                if (!parseInteger(first, start) || start < 0) return {{}, RangeProblem::malformed};
                // A range that starts past the end is dropped. "bytes=200-300,0-9" on 100 bytes
                // keeps just 0-9, and noOverlap counts only if every range is dropped.
                if (start >= size) {
                    noOverlap = true;
                    skip = true;
                } else {
                    range.start = static_cast<std::uint64_t>(start);
                    if (last.empty()) {
                        range.length = static_cast<std::uint64_t>(size - start);
                    } else {
                        std::int64_t end = 0;
                        if (!parseInteger(last, end) || start > end) return {{}, RangeProblem::malformed};
                        // The end is clipped to the last byte: "90-200" on 100 bytes gives start
                        // 90 and length 10.
                        if (end >= size) end = size - 1;
                        range.length = static_cast<std::uint64_t>(end - start + 1);
                    }
                }
            }
            if (!skip) result.ranges.push_back(range);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (noOverlap && result.ranges.empty()) result.problem = RangeProblem::noOverlap;
    return result;
}

std::string_view rangeProblemText(RangeProblem problem) {
    switch (problem) {
    case RangeProblem::none: return "";
    case RangeProblem::malformed: return "invalid range";
    case RangeProblem::noOverlap: return "invalid range: failed to overlap";
    }
    return "";
}

std::uint64_t rangesLength(const std::vector<ByteRange>& ranges, std::uint64_t limit) {
    std::uint64_t total = 0;
    for (const ByteRange& r : ranges) {
        // Comparing against the room left avoids overflow. With limit 100 and lengths 60 and 50,
        // this returns 101.
        if (r.length > limit - total) return limit + 1;
        total += r.length;
    }
    return total;
}

ByteRangesBody::ByteRangesBody(std::string boundary, std::string contentType, std::uint64_t size)
    : boundary_(std::move(boundary)), contentType_(std::move(contentType)), size_(size) {}

std::string ByteRangesBody::mediaType() const { return "multipart/byteranges; boundary=" + boundary_; }

std::string ByteRangesBody::partHead(std::size_t index, const ByteRange& range) const {
    std::string out;
    out.reserve(boundary_.size() + contentType_.size() + 80);
    // The CRLF ends the previous part's content; the first part starts directly with the boundary.
    if (index > 0) out += "\r\n";
    out += "--";
    out += boundary_;
    out += "\r\nContent-Range: ";
    out += range.contentRange(size_);
    out += "\r\nContent-Type: ";
    out += contentType_;
    out += "\r\n\r\n";
    return out;
}

std::string ByteRangesBody::closing() const { return "\r\n--" + boundary_ + "--\r\n"; }

// Each head is built here only to measure it, so the total matches the text that partHead and
// closing produce.
std::uint64_t ByteRangesBody::length(const std::vector<ByteRange>& ranges) const {
    std::uint64_t total = closing().size();
    for (std::size_t i = 0; i < ranges.size(); ++i) total += partHead(i, ranges[i]).size() + ranges[i].length;
    return total;
}

}  // namespace vellumo::http
