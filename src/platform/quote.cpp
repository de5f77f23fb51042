#include "platform/quote.h"

#include <utf8proc.h>

#include <cstddef>
#include <cstdint>

namespace vellumo::platform {
namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Letters, marks, numbers, punctuation and symbols, plus the ASCII space:
// every other space, control, format, private-use or unassigned character
// is written as an escape so that it cannot hide in a header value.
bool isPrintable(utf8proc_int32_t rune) {
    if (rune == ' ') return true;
    switch (utf8proc_category(rune)) {
        case UTF8PROC_CATEGORY_LU:
        case UTF8PROC_CATEGORY_LL:
        case UTF8PROC_CATEGORY_LT:
        case UTF8PROC_CATEGORY_LM:
        case UTF8PROC_CATEGORY_LO:
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_MC:
        case UTF8PROC_CATEGORY_ME:
        case UTF8PROC_CATEGORY_ND:
        case UTF8PROC_CATEGORY_NL:
        case UTF8PROC_CATEGORY_NO:
        case UTF8PROC_CATEGORY_PC:
        case UTF8PROC_CATEGORY_PD:
        case UTF8PROC_CATEGORY_PS:
        case UTF8PROC_CATEGORY_PE:
        case UTF8PROC_CATEGORY_PI:
        case UTF8PROC_CATEGORY_PF:
        case UTF8PROC_CATEGORY_PO:
        case UTF8PROC_CATEGORY_SM:
        case UTF8PROC_CATEGORY_SC:
        case UTF8PROC_CATEGORY_SK:
        case UTF8PROC_CATEGORY_SO:
            return true;
        default:
            return false;
    }
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
    // Writes `digits` hex digits, most significant first, and drops any higher bits: value 0x1F
    // with 2 digits reads the nibble at shift 4 ('1'), then at shift 0 ('f').
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hexDigits[(value >> shift) & 0xF];
}

void appendEscaped(std::string& out, utf8proc_int32_t rune) {
    switch (rune) {
        case '\a': out += "\\a"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        case '\v': out += "\\v"; return;
        default: break;
    }
    const auto value = static_cast<std::uint32_t>(rune);
    if (value < 0x20 || value == 0x7F) {
        out += "\\x";
        appendHex(out, value, 2);
    } else if (value < 0x10000) {
        out += "\\u";
        appendHex(out, value, 4);
    } else {
        out += "\\U";
        appendHex(out, value, 8);
    }
}

}  // namespace

std::string quote(std::string_view name) {
    std::string out;
    // Room for the text and both quotes; escapes can still make the result longer.
    out.reserve(name.size() + 2);
    out += '"';
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(name.data());
    std::size_t at = 0;
    while (at < name.size()) {
        utf8proc_int32_t rune = -1;
        const utf8proc_ssize_t width =
            utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(name.size() - at), &rune);
        // A width of zero or less, or a negative rune, means no character could be decoded at this
        // byte.
        if (width <= 0 || rune < 0) {
            // One byte of a broken sequence at a time; the next byte may
            // start a valid character.
            out += "\\x";
            appendHex(out, bytes[at], 2);
            ++at;
            continue;
        }
        if (rune == '"' || rune == '\\') {
            out += '\\';
            out += static_cast<char>(rune);
        } else if (isPrintable(rune)) {
            // The original bytes are copied, not re-encoded, since they are already a valid
            // sequence.
            out.append(name.substr(at, static_cast<std::size_t>(width)));
        } else {
            appendEscaped(out, rune);
        }
        at += static_cast<std::size_t>(width);
    }
    out += '"';
    return out;
}

}  // namespace vellumo::platform
