#include "http/content.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>

#include "http/content_reply.h"
#include "http/content_time.h"
#include "http/date.h"
#include "http/range.h"
#include "http/replies.h"
#include "platform/random_text.h"

namespace vellumo::http {
namespace {

// Large enough that a big file goes out in few writes, small enough that
// many replies at once stay cheap.
constexpr std::size_t copyChunk = 128 * 1024;
constexpr std::size_t sniffLength = 512;

// The outcome of one precondition header.
enum class Condition { absent, holds, fails };

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
    return s;
}

// An unknown time, or the Unix epoch, which file systems and archives use
// for "no time recorded".
bool isZeroTime(const ModTime& t) { return !t || *t == std::chrono::system_clock::time_point{}; }

std::int64_t unixSeconds(std::chrono::system_clock::time_point t) {
    return std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string_view headerValue(const Headers& h, std::string_view name) { return h.get(name).value_or(""); }

struct ScannedTag {
    std::string_view tag;  // empty when there is none
    std::string_view rest;
};

// The entity tag (W/"x" or "x") at the start of `s`.
ScannedTag scanETag(std::string_view s) {
    s = trim(s);
    const std::size_t start = s.starts_with("W/") ? 2 : 0;
    if (s.size() - start < 2 || s[start] != '"') return {};
    for (std::size_t i = start + 1; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '"') return {s.substr(0, i + 1), s.substr(i + 1)};
        if (!(c == 0x21 || (c >= 0x23 && c <= 0x7E) || c >= 0x80)) return {};
    }
    return {};
}

bool strongMatch(std::string_view a, std::string_view b) { return a == b && !a.empty() && a[0] == '"'; }

std::string_view withoutWeak(std::string_view s) { return s.starts_with("W/") ? s.substr(2) : s; }

bool weakMatch(std::string_view a, std::string_view b) { return withoutWeak(a) == withoutWeak(b); }

// Walks a list of entity tags; `matches` decides for each one. The result is
// `onMatch` for "*" or a matching tag, else the opposite.
template <class Match>
Condition checkTagList(std::string_view list, Condition onMatch, Match matches) {
    const Condition otherwise = onMatch == Condition::holds ? Condition::fails : Condition::holds;
    for (;;) {
        list = trim(list);
        if (list.empty()) break;
        if (list[0] == ',') {
            list.remove_prefix(1);
            continue;
        }
        if (list[0] == '*') return onMatch;
        ScannedTag scanned = scanETag(list);
        if (scanned.tag.empty()) break;
        if (matches(scanned.tag)) return onMatch;
        list = scanned.rest;
    }
    return otherwise;
}

Condition checkIfMatch(ResponseWriter& w, const Request& r) {
    std::string_view value = headerValue(r.headers, "If-Match");
    if (value.empty()) return Condition::absent;
    const std::string_view etag = headerValue(w.header(), "Etag");
    return checkTagList(value, Condition::holds, [&](std::string_view tag) { return strongMatch(tag, etag); });
}

// Holds when the content has not changed since the date.
Condition checkIfUnmodifiedSince(const Request& r, ModTime modTime) {
    std::string_view value = headerValue(r.headers, "If-Unmodified-Since");
    if (value.empty() || isZeroTime(modTime)) return Condition::absent;
    auto since = parseHttpTime(value);
    if (!since) return Condition::absent;
    return unixSeconds(*modTime) <= *since ? Condition::holds : Condition::fails;
}

// Fails when the client's copy is current.
Condition checkIfNoneMatch(ResponseWriter& w, const Request& r) {
    std::string_view value = headerValue(r.headers, "If-None-Match");
    if (value.empty()) return Condition::absent;
    const std::string_view etag = headerValue(w.header(), "Etag");
    return checkTagList(value, Condition::fails, [&](std::string_view tag) { return weakMatch(tag, etag); });
}

bool isGetOrHead(const Request& r) { return r.method == "GET" || r.method == "HEAD"; }

// Fails when the content has not changed since the date.
Condition checkIfModifiedSince(const Request& r, ModTime modTime) {
    if (!isGetOrHead(r)) return Condition::absent;
    std::string_view value = headerValue(r.headers, "If-Modified-Since");
    if (value.empty() || isZeroTime(modTime)) return Condition::absent;
    auto since = parseHttpTime(value);
    if (!since) return Condition::absent;
    return unixSeconds(*modTime) <= *since ? Condition::fails : Condition::holds;
}

// Holds when the ranges may be served: the client's copy is this one.
Condition checkIfRange(ResponseWriter& w, const Request& r, ModTime modTime) {
    if (!isGetOrHead(r)) return Condition::absent;
    std::string_view value = headerValue(r.headers, "If-Range");
    if (value.empty()) return Condition::absent;
    if (ScannedTag scanned = scanETag(value); !scanned.tag.empty())
        return strongMatch(scanned.tag, headerValue(w.header(), "Etag")) ? Condition::holds : Condition::fails;
    if (!modTime) return Condition::fails;
    auto date = parseHttpTime(value);
    if (!date) return Condition::fails;
    return *date == unixSeconds(*modTime) ? Condition::holds : Condition::fails;
}

struct Preconditions {
    bool answered = false;        // a 304 or 412 has been sent
    std::string_view rangeHeader;  // the Range to honour, if any
};

// Evaluates the conditional headers in the order HTTP prescribes.
Preconditions checkPreconditions(ResponseWriter& w, const Request& r, ModTime modTime) {
    Condition c = checkIfMatch(w, r);
    if (c == Condition::absent) c = checkIfUnmodifiedSince(r, modTime);
    if (c == Condition::fails) {
        w.writeHeader(412);
        return {true, {}};
    }
    switch (checkIfNoneMatch(w, r)) {
    case Condition::fails:
        if (isGetOrHead(r)) {
            writeNotModified(w);
        } else {
            w.writeHeader(412);
        }
        return {true, {}};
    case Condition::absent:
        if (checkIfModifiedSince(r, modTime) == Condition::fails) {
            writeNotModified(w);
            return {true, {}};
        }
        break;
    case Condition::holds:
        break;
    }
    std::string_view range = headerValue(r.headers, "Range");
    if (!range.empty() && checkIfRange(w, r, modTime) == Condition::fails) range = {};
    return {false, range};
}

// The extension of the last element of `name`, with its dot.
std::string_view extensionOf(std::string_view name) {
    for (std::size_t i = name.size(); i-- > 0 && name[i] != '/';)
        if (name[i] == '.') return name.substr(i);
    return {};
}

std::string sniff(const Content& content) {
    if (auto bytes = content.bytes()) return std::string(detectContentType(*bytes));
    char buffer[sniffLength];
    auto n = content.readAt(0, buffer, sizeof buffer);
    // An unreadable start is sniffed as empty; the copy that follows fails
    // the same way and cuts the reply short.
    return std::string(detectContentType(std::string_view(buffer, n ? *n : 0)));
}

std::string decimal(std::uint64_t n) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    static_cast<void>(ec);
    return std::string(buf, end);
}

// Copies ranges of the content to the reply, through one buffer for the
// whole reply unless the bytes are in memory already. After a failed read
// or write it stops: the reply falls short of its Content-Length, which ends
// the connection, and there is no one left to tell.
class BodyCopier {
public:
    BodyCopier(ResponseWriter& w, const Content& content, std::uint64_t total)
        : w_(w), content_(content), memory_(content.bytes()), total_(total) {}

    bool send(std::string_view data) {
        if (failed_) return false;
        if (!w_.write(data).ok()) failed_ = true;
        return !failed_;
    }

    bool copy(std::uint64_t start, std::uint64_t length) {
        if (failed_) return false;
        if (memory_) {
            if (start > memory_->size()) return fail();
            return send(memory_->substr(start, length));
        }
        if (length > 0 && !buffer_) {
            // A small file needs no more buffer than its own size.
            bufferSize_ = static_cast<std::size_t>(std::min<std::uint64_t>(copyChunk, std::max(total_, length)));
            buffer_ = std::make_unique_for_overwrite<char[]>(bufferSize_);
        }
        while (length > 0) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, bufferSize_));
            auto got = content_.readAt(start, buffer_.get(), want);
            if (!got || *got == 0) return fail();
            if (!send(std::string_view(buffer_.get(), *got))) return false;
            start += *got;
            length -= *got;
        }
        return true;
    }

private:
    bool fail() {
        failed_ = true;
        return false;
    }

    ResponseWriter& w_;
    const Content& content_;
    std::optional<std::string_view> memory_;
    std::uint64_t total_;
    std::unique_ptr<char[]> buffer_;
    std::size_t bufferSize_ = 0;
    bool failed_ = false;
};

}  // namespace

Result<std::size_t> MemoryContent::readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
    if (offset >= bytes_.size()) return std::size_t{0};
    return bytes_.copy(buffer, size, static_cast<std::size_t>(offset));
}

void serveError(ResponseWriter& w, std::string_view text, int code) {
    Headers& h = w.header();
    for (std::string_view name : {"Cache-Control", "Content-Encoding", "Etag", "Last-Modified"}) h.remove(name);
    error(w, text, code);
}

void setLastModified(ResponseWriter& w, ModTime modTime) {
    if (!isZeroTime(modTime)) w.header().set("Last-Modified", formatHttpDate(*modTime));
}

bool unmodifiedSince(const Request& r, ModTime modTime) {
    return checkIfModifiedSince(r, modTime) == Condition::fails;
}

void writeNotModified(ResponseWriter& w) {
    Headers& h = w.header();
    h.remove("Content-Type");
    h.remove("Content-Length");
    h.remove("Content-Encoding");
    // With an ETag the date is redundant for revalidation.
    if (!headerValue(h, "Etag").empty()) h.remove("Last-Modified");
    w.writeHeader(304);
}

void serveContent(ResponseWriter& w, const Request& request, std::string_view name, ModTime modTime,
                  const Content& content) {
    Headers& h = w.header();
    setLastModified(w, modTime);
    const Preconditions pre = checkPreconditions(w, request, modTime);
    if (pre.answered) return;

    std::string contentType;
    if (auto set = h.get("Content-Type")) {
        contentType = *set;
        if (contentType.empty()) h.remove("Content-Type");
    } else {
        contentType = mediaTypeByExtension(extensionOf(name));
        if (contentType.empty()) contentType = sniff(content);
        h.set("Content-Type", contentType);
    }

    const std::uint64_t size = content.size();
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        serveError(w, "negative content size computed", 500);
        return;
    }

    RangeRequest asked = parseRange(pre.rangeHeader, size);
    if (asked.problem == RangeProblem::noOverlap && size == 0) {
        // Some clients send a Range with every request; an empty file is
        // simply sent whole.
        asked = {};
    } else if (asked.problem != RangeProblem::none) {
        if (asked.problem == RangeProblem::noOverlap) h.set("Content-Range", "bytes */" + decimal(size));
        serveError(w, rangeProblemText(asked.problem), 416);
        return;
    }
    std::vector<ByteRange>& ranges = asked.ranges;
    // Asking for more bytes than the whole has is either an attack or a
    // confused client; both get the whole.
    if (rangesLength(ranges, size) > size) ranges.clear();

    int code = 200;
    std::uint64_t sendSize = size;
    std::optional<ByteRangesBody> parts;
    if (ranges.size() == 1) {
        // A client that asked for one range may not understand multipart.
        code = 206;
        sendSize = ranges[0].length;
        h.set("Content-Range", ranges[0].contentRange(size));
    } else if (ranges.size() > 1) {
        code = 206;
        parts.emplace(platform::randomHex(30), contentType, size);
        sendSize = parts->length(ranges);
        h.set("Content-Type", parts->mediaType());
    }
    h.set("Accept-Ranges", "bytes");
    // A handler that set Content-Encoding may be compressing on the fly, so
    // the length of the content would be wrong; a range reply is exact anyway.
    if (!ranges.empty() || headerValue(h, "Content-Encoding").empty()) h.set("Content-Length", decimal(sendSize));
    w.writeHeader(code);
    if (request.method == "HEAD") return;

    BodyCopier body(w, content, parts ? size : sendSize);
    if (!parts) {
        const ByteRange whole = ranges.empty() ? ByteRange{0, size} : ranges[0];
        body.copy(whole.start, whole.length);
        return;
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (!body.send(parts->partHead(i, ranges[i])) || !body.copy(ranges[i].start, ranges[i].length)) return;
    }
    body.send(parts->closing());
}

}  // namespace vellumo::http
