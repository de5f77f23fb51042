#include "tools/page_count.h"

#include <cstdint>
#include <limits>

#include "platform/text.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"

namespace vellumo::tools {
namespace {

constexpr std::string_view noReader = "page count requires qpdf or pdfinfo";
constexpr char hexDigits[] = "0123456789abcdef";

void appendHexEscape(std::string& out, unsigned char byte) {
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

void appendUnicodeEscape(std::string& out, char32_t rune) {
    bool wide = rune > 0xFFFF;
    out += wide ? "\\U" : "\\u";
    for (int shift = wide ? 28 : 12; shift >= 0; shift -= 4) out += hexDigits[(rune >> shift) & 0xF];
}

// Length of the valid UTF-8 sequence starting `text` and its code point, or
// 0 when the first byte does not start one.
std::size_t utf8Sequence(std::string_view text, char32_t& rune) {
    auto lead = static_cast<unsigned char>(text[0]);
    std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (size == 0 || lead > 0xF4 || text.size() < size) return 0;
    rune = lead & (0x7F >> size);
    for (std::size_t i = 1; i < size; ++i) {
        auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80) return 0;
        rune = rune << 6 | (next & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (rune < smallest[size] || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
    return size;
}

// Non-ASCII characters Go's strconv.Quote escapes: controls, spaces other
// than ' ', invisible formatting and private use. Unassigned code points,
// which Go escapes too, are shown as they are.
bool shownEscaped(char32_t rune) {
    return rune <= 0xA0 || rune == 0xAD || rune == 0x1680 || (rune >= 0x2000 && rune <= 0x200F) ||
           (rune >= 0x2028 && rune <= 0x202F) || (rune >= 0x205F && rune <= 0x206F) || rune == 0x3000 ||
           rune == 0xFEFF || (rune >= 0xE000 && rune <= 0xF8FF) || (rune >= 0xFFF0 && rune <= 0xFFFB) ||
           (rune & 0xFFFE) == 0xFFFE || rune >= 0xE0000;
}

// Go's strconv.Quote, which its number errors use to show the input.
std::string quote(std::string_view text) {
    std::string out = "\"";
    while (!text.empty()) {
        auto byte = static_cast<unsigned char>(text[0]);
        if (byte >= 0x80) {
            char32_t rune = 0;
            std::size_t size = utf8Sequence(text, rune);
            if (size == 0) {
                appendHexEscape(out, byte);
                text.remove_prefix(1);
            } else {
                if (shownEscaped(rune)) {
                    appendUnicodeEscape(out, rune);
                } else {
                    out += text.substr(0, size);
                }
                text.remove_prefix(size);
            }
            continue;
        }
        text.remove_prefix(1);
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default:
                if (byte < ' ' || byte == 0x7F) {
                    appendHexEscape(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
        }
    }
    out += '"';
    return out;
}

Error syntaxError(std::string_view text) {
    return Error{"strconv.Atoi: parsing " + quote(text) + ": invalid syntax"};
}

Error rangeError(std::string_view text) {
    return Error{"strconv.Atoi: parsing " + quote(text) + ": value out of range"};
}

}  // namespace

Result<std::int64_t> parseInt(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty()) return syntaxError(text);

    // Digits are checked and accumulated in one pass, so a number that has
    // already overflowed is out of range even if junk follows, as in Go.
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return syntaxError(text);
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) return rangeError(text);
        magnitude = magnitude * 10 + digit;
    }

    constexpr std::uint64_t maxPositive = std::numeric_limits<std::int64_t>::max();
    if (negative) {
        if (magnitude > maxPositive + 1) return rangeError(text);
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > maxPositive) return rangeError(text);
    return static_cast<std::int64_t>(magnitude);
}

Result<std::int64_t> pageCount(const std::string& pdfPath) {
    // qpdf's answer stands once it ran cleanly, even if unreadable: a reader
    // that succeeds but prints nonsense is a fault to report, not to hide.
    if (Found qpdf = command(qpdfCandidates); qpdf.found) {
        Output result = runOutput(qpdf.path, {"--show-npages", pdfPath});
        if (result.status.ok()) return parseInt(result.text);
    }
    if (Found pdfinfo = command(pdfinfoCandidates); pdfinfo.found) {
        Output result = runOutput(pdfinfo.path, {pdfPath});
        if (result.status.ok()) {
            std::string_view rest = result.text;
            constexpr std::string_view label = "Pages:";
            for (;;) {
                std::size_t newline = rest.find('\n');
                std::string_view line = platform::trimSpace(rest.substr(0, newline));
                if (line.starts_with(label)) return parseInt(platform::trimSpace(line.substr(label.size())));
                if (newline == std::string_view::npos) break;
                rest.remove_prefix(newline + 1);
            }
        }
    }
    return Error{std::string(noReader)};
}

}  // namespace vellumo::tools
