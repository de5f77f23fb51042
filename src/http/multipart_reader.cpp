#include "http/multipart_reader.h"

#include "platform/quote.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "http/multipart_text.h"

namespace vellumo::http::multipart {
namespace {

// The platform reads boundary lines through a buffer of this size and
// refuses a line that does not fit ("bufio: buffer full").
constexpr std::size_t lineBufferSize = 4096;
// The platform's limit on a malformed first header line it quotes.
constexpr std::int64_t initialLineLimit = 80;
constexpr std::int64_t headerOverhead = 400;
constexpr std::int64_t headerEntryOverhead = 200;

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

std::string_view trimBlanks(std::string_view text) {
    text = skipBlanks(text);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Header names are tokens: letters, digits and !#$%&'*+-.^_`|~.
bool isFieldNameByte(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != '\0';
}

// Header values may hold tabs, visible ASCII, spaces and any byte from 0x80.
bool isFieldValueByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7F);
}

// "content-disposition" becomes "Content-Disposition". A name with a space
// is accepted but left as it is; anything else not a token is refused.
std::optional<std::string> canonicalName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    bool keep = false;
    for (char c : name) {
        if (isFieldNameByte(c)) continue;
        if (c != ' ') return std::nullopt;
        keep = true;
    }
    std::string out(name);
    if (keep) return out;
    bool upper = true;
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        upper = c == '-';
    }
    return out;
}

}  // namespace

Reader::Reader(BodyReader& body, std::string_view boundary, Buffering buffering)
    : body_(body),
      boundary_(boundary),
      nlDashBoundary_("\r\n--" + boundary_),
      dashBoundary_("--" + boundary_),
      dashBoundaryDash_("--" + boundary_ + "--") {
    // A boundary candidate must always fit next to a full boundary line.
    capacity_ = std::max(buffering.size, 2 * nlDashBoundary_.size() + 2 * lineBufferSize);
    refill_ = std::clamp<std::size_t>(buffering.refill, 1, capacity_ / 2);
    buf_ = std::make_unique_for_overwrite<char[]>(capacity_);
}

bool Reader::fill() {
    if (source_ != Source::open) {
        starved_ = starved_ || source_ == Source::failed;
        return false;
    }
    if (capacity_ - end_ < refill_ && pos_ > 0) {
        std::memmove(buf_.get(), buf_.get() + pos_, end_ - pos_);
        end_ -= pos_;
        pos_ = 0;
    }
    std::size_t added = 0;
    while (end_ < capacity_ && added < refill_) {
        Result<std::size_t> got = body_.read(buf_.get() + end_, capacity_ - end_);
        if (!got) {
            source_ = Source::failed;
            failure_ = got.error().message;
            break;
        }
        if (*got == 0) {
            source_ = Source::ended;
            break;
        }
        end_ += *got;
        added += *got;
    }
    if (added == 0 && source_ == Source::failed) starved_ = true;
    return added > 0;
}

std::string Reader::sourceError() const { return source_ == Source::failed ? failure_ : "EOF"; }

std::optional<Error> Reader::bodyFailure() const {
    if (!starved_) return std::nullopt;
    return Error{failure_};
}

// ---- Boundary lines ----

Reader::Line Reader::readBoundaryLine() {
    for (;;) {
        const std::string_view window = buffered();
        const std::size_t searched = std::min(window.size(), lineBufferSize);
        if (const void* nl = std::memchr(window.data(), '\n', searched)) {
            const std::size_t length = static_cast<const char*>(nl) - window.data() + 1;
            pos_ += length;
            return {window.substr(0, length), LineStatus::ok};
        }
        if (window.size() >= lineBufferSize) {
            // A pending end of the body is reported before a full buffer.
            if (window.size() == lineBufferSize && source_ != Source::open) {
                starved_ = source_ == Source::failed;
                pos_ = end_;
                return {window, source_ == Source::ended ? LineStatus::ended : LineStatus::failed};
            }
            pos_ += lineBufferSize;
            return {window.substr(0, lineBufferSize), LineStatus::failed, true};
        }
        if (!fill()) {
            const std::string_view rest = buffered();
            pos_ = end_;
            return {rest, source_ == Source::ended ? LineStatus::ended : LineStatus::failed};
        }
    }
}

// "--boundary--", optional blanks, then the line ending or nothing.
bool Reader::isFinalBoundary(std::string_view line) const {
    if (!line.starts_with(dashBoundaryDash_)) return false;
    const std::string_view rest = skipBlanks(line.substr(dashBoundaryDash_.size()));
    return rest.empty() || rest == nl_;
}

// "--boundary", optional blanks, the line ending.
bool Reader::isDelimiterLine(std::string_view line) {
    if (!line.starts_with(dashBoundary_)) return false;
    const std::string_view rest = skipBlanks(line.substr(dashBoundary_.size()));
    // Some senders end lines with a bare "\n". The first boundary line
    // decides for the whole body.
    if (partsRead_ == 0 && rest == "\n") {
        nl_ = "\n";
        nlDashBoundary_ = "\n--" + boundary_;
    }
    return rest == nl_;
}

Result<bool> Reader::nextPart(PartHeader& header, std::int64_t maxHeaderCost, std::int64_t& headerLinesLeft) {
    // What is left of the current part is skipped; its errors do not matter
    // here, the body's state speaks for itself below.
    while (inPart_) {
        Result<std::string_view> skipped = read(capacity_);
        if (!skipped || skipped->empty()) break;
    }
    inPart_ = false;
    if (boundary_.empty()) return Error{"multipart: boundary is empty"};

    bool expectNewPart = false;
    for (;;) {
        const Line line = readBoundaryLine();
        if (line.status == LineStatus::ended && isFinalBoundary(line.text)) return false;
        if (line.bufferFull) return Error{"multipart: NextPart: bufio: buffer full"};
        if (line.status != LineStatus::ok) return Error{"multipart: NextPart: " + sourceError()};
        if (isDelimiterLine(line.text)) {
            ++partsRead_;
            Result<HeaderEnd> end = readHeader(header, maxHeaderCost, headerLinesLeft);
            if (!end) return end.error();
            if (*end == HeaderEnd::formEnded) return false;
            inPart_ = true;
            partTotal_ = 0;
            partKnown_ = 0;
            partSourceStopped_ = false;
            partStop_ = PartStop::none;
            return true;
        }
        if (isFinalBoundary(line.text)) return false;
        if (expectNewPart) return Error{"multipart: expecting a new Part; got line " + platform::quote(line.text)};
        if (partsRead_ == 0) continue;  // the preamble
        // The line ending that belongs to the boundary line after a part.
        if (line.text == nl_) {
            expectNewPart = true;
            continue;
        }
        return Error{"multipart: unexpected line in Next(): " + platform::quote(line.text)};
    }
}

// ---- Part headers ----

// One line without its "\n" or "\r\n", of at most `limit` bytes.
Reader::LineStatus Reader::readHeaderLine(std::string& line, std::int64_t limit) {
    line.clear();
    const auto tooLong = [&](std::size_t size) { return static_cast<std::int64_t>(size) > limit; };
    for (;;) {
        const std::string_view window = buffered();
        if (const void* nl = std::memchr(window.data(), '\n', window.size())) {
            const std::size_t length = static_cast<const char*>(nl) - window.data();
            line.append(window.data(), length);
            pos_ += length + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return tooLong(line.size()) ? LineStatus::tooLarge : LineStatus::ok;
        }
        line.append(window);
        pos_ = end_;
        // A final "\r" may turn out to be part of the line ending.
        if (tooLong(line.size() - (!line.empty() && line.back() == '\r' ? 1 : 0))) return LineStatus::tooLarge;
        if (!fill()) {
            if (!line.empty()) return LineStatus::ok;  // the body's last line, without an ending
            return source_ == Source::ended ? LineStatus::ended : LineStatus::failed;
        }
    }
}

std::size_t Reader::skipSpace() {
    std::size_t skipped = 0;
    for (;;) {
        if (pos_ == end_ && !fill()) return skipped;
        const char c = buf_[pos_];
        if (c != ' ' && c != '\t') return skipped;
        ++pos_;
        ++skipped;
    }
}

// A header line with its continuation lines (those starting with a blank)
// joined by single spaces.
Reader::LineStatus Reader::readContinuedLine(std::string& out, std::int64_t limit, std::string& malformed) {
    out.clear();
    const LineStatus first = readHeaderLine(line_, limit);
    if (first != LineStatus::ok) return first;
    if (line_.empty()) return LineStatus::ok;
    if (line_.find(':') == std::string::npos) {
        malformed = "malformed MIME header: missing colon: " + platform::quote(line_);
        return LineStatus::failed;
    }
    // Trimmed in place: a header line may be megabytes long.
    out.swap(line_);
    const std::string_view trimmed = trimBlanks(out);
    out.erase(static_cast<std::size_t>(trimmed.data() + trimmed.size() - out.data()));
    out.erase(0, static_cast<std::size_t>(trimmed.data() - out.data()));
    const std::int64_t rest = limit - static_cast<std::int64_t>(out.size());
    while (skipSpace() > 0) {
        out += ' ';
        if (static_cast<std::int64_t>(out.size()) >= rest) return LineStatus::tooLarge;
        // As the platform does, a continuation that cannot be read ends the
        // line; the next read meets the same trouble.
        if (readHeaderLine(line_, rest - static_cast<std::int64_t>(out.size())) != LineStatus::ok) break;
        out += trimBlanks(line_);
    }
    return LineStatus::ok;
}

Result<Reader::HeaderEnd> Reader::readHeader(PartHeader& header, std::int64_t maxCost, std::int64_t& linesLeft) {
    header = PartHeader{};
    // A cost budget below zero would mean "no limit" to the platform's line
    // reader; here it means no room, which keeps memory bounded.
    std::int64_t budget = std::max<std::int64_t>(maxCost - headerOverhead, 0);
    const std::int64_t start = budget + headerOverhead;

    if ((pos_ < end_ || fill()) && (buf_[pos_] == ' ' || buf_[pos_] == '\t')) {
        const LineStatus status = readHeaderLine(line_, initialLineLimit);
        if (status == LineStatus::tooLarge) return Error{std::string(messageTooLarge)};
        if (status == LineStatus::failed) return Error{failure_};
        return Error{"malformed MIME header initial line: " + platform::quote(line_)};
    }

    std::set<std::string, std::less<>> names;
    std::string malformed;
    for (;;) {
        const LineStatus status = readContinuedLine(continued_, budget, malformed);
        if (status == LineStatus::ended) return HeaderEnd::formEnded;
        if (status == LineStatus::tooLarge) return Error{std::string(messageTooLarge)};
        if (status == LineStatus::failed) return Error{malformed.empty() ? failure_ : malformed};
        if (continued_.empty()) {
            header.cost = start - budget;
            return HeaderEnd::part;
        }

        const std::size_t colon = continued_.find(':');
        const std::optional<std::string> name = canonicalName(std::string_view(continued_).substr(0, colon));
        const std::string_view rawValue = std::string_view(continued_).substr(colon + 1);
        if (!name) return Error{"malformed MIME header line: " + platform::quote(continued_)};
        // The platform quotes the line with the name already in canonical form.
        if (!std::all_of(rawValue.begin(), rawValue.end(), isFieldValueByte))
            return Error{"malformed MIME header line: " + platform::quote(*name + ":" + std::string(rawValue))};
        if (--linesLeft < 0) return Error{std::string(messageTooLarge)};

        const std::string_view value = skipBlanks(rawValue);
        if (names.insert(*name).second) budget -= static_cast<std::int64_t>(name->size()) + headerEntryOverhead;
        budget -= static_cast<std::int64_t>(value.size());
        if (budget < 0) return Error{std::string(messageTooLarge)};
        header.fields.add(*name, std::string(value));
    }
}

// ---- Part content ----

// +1: `window` (which starts with `prefix`) is a boundary: the prefix is
// followed by "--", a blank, a line ending or the end of the body. -1: it is
// not. 0: more input decides.
int Reader::matchAfterPrefix(std::string_view window, std::string_view prefix) const {
    if (window.size() == prefix.size()) return partSourceStopped_ ? +1 : 0;
    const char c = window[prefix.size()];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') return +1;
    if (c == '-') {
        if (window.size() == prefix.size() + 1) return partSourceStopped_ ? -1 : 0;
        if (window[prefix.size() + 1] == '-') return +1;
    }
    return -1;
}

// How many bytes at the start of `window` are certainly content, and what
// comes after them.
std::pair<std::size_t, Reader::Scan> Reader::scanUntilBoundary(std::string_view window) const {
    const Scan stopped = partSourceStopped_ ? Scan::sourceStopped : Scan::more;
    if (partTotal_ == 0) {
        // An empty part may start with the boundary right away.
        if (window.starts_with(dashBoundary_)) {
            switch (matchAfterPrefix(window, dashBoundary_)) {
                case -1: return {dashBoundary_.size(), Scan::more};
                case 0: return {0, Scan::more};
                default: return {0, Scan::boundary};
            }
        }
        if (std::string_view(dashBoundary_).starts_with(window)) return {0, stopped};
    }

    const std::string_view nlDashBoundary = nlDashBoundary_;
    if (const std::size_t at = window.find(nlDashBoundary); at != std::string_view::npos) {
        switch (matchAfterPrefix(window.substr(at), nlDashBoundary)) {
            case -1: return {at + nlDashBoundary.size(), Scan::more};
            case 0: return {at, Scan::more};
            default: return {at, Scan::boundary};
        }
    }
    if (nlDashBoundary.starts_with(window)) return {0, stopped};

    // Everything before the last line ending is content; so is the tail
    // after it unless it may still grow into a boundary. Only a tail no
    // longer than the boundary can, so only that much is searched.
    const std::size_t tail = std::min(window.size(), nlDashBoundary.size());
    const std::string_view end = window.substr(window.size() - tail);
    if (const std::size_t at = end.rfind(nlDashBoundary.front()); at != std::string_view::npos) {
        if (nlDashBoundary.starts_with(end.substr(at))) return {window.size() - tail + at, Scan::more};
    }
    return {window.size(), stopped};
}

Result<std::string_view> Reader::read(std::size_t max) {
    if (!inPart_) return std::string_view{};
    while (partKnown_ == 0 && partStop_ == PartStop::none) {
        const auto [known, scan] = scanUntilBoundary(buffered());
        partKnown_ = known;
        if (scan == Scan::boundary) {
            partStop_ = PartStop::boundary;
        } else if (scan == Scan::sourceStopped) {
            partStop_ = PartStop::failed;
            partError_ = source_ == Source::failed ? failure_ : "unexpected EOF";
        } else if (known == 0 && !fill()) {
            partSourceStopped_ = true;
        }
    }
    if (partKnown_ == 0) {
        inPart_ = false;
        if (partStop_ == PartStop::failed) return Error{partError_};
        return std::string_view{};
    }
    const std::size_t n = std::min(max, partKnown_);
    const std::string_view out(buf_.get() + pos_, n);
    pos_ += n;
    partTotal_ += n;
    partKnown_ -= n;
    return out;
}

}  // namespace vellumo::http::multipart
