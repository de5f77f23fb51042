#include "http/multipart_text.h"

#include <array>
#include <cstdint>
#include <utility>

namespace vellumo::http::multipart {
namespace {

constexpr char32_t replacement = 0xFFFD;

// Characters outside ASCII that are not letters, marks, numbers, punctuation
// or symbols: C1 controls, spaces other than the ASCII one, format and
// private-use characters, noncharacters. Unassigned code points are not
// listed; they are shown as they are.
constexpr std::array<std::pair<char32_t, char32_t>, 24> unprintable{{
    {0x0080, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},   {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},
    {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
    {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
}};

bool isPrint(char32_t c) {
    if (c < 0x80) return c >= 0x20 && c < 0x7F;
    if ((c & 0xFFFE) == 0xFFFE || c >= 0xF0000) return false;
    for (const auto& [low, high] : unprintable)
        if (c >= low && c <= high) return false;
    return true;
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char hex[] = "0123456789abcdef";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += hex[(value >> shift) & 0xF];
}

}  // namespace

Rune decodeRune(std::string_view text) {
    if (text.empty()) return {replacement, 0};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) return {first, 1};

    std::size_t width = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (first >= 0xC2 && first <= 0xDF) {
        width = 2, value = first & 0x1F, minimum = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        width = 3, value = first & 0x0F, minimum = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        width = 4, value = first & 0x07, minimum = 0x10000;
    } else {
        return {replacement, 1};
    }
    if (text.size() < width) return {replacement, 1};
    for (std::size_t i = 1; i < width; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {replacement, 1};
        value = value << 6 | (byte(i) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {replacement, 1};
    return {value, width};
}

bool isSpace(char32_t c) {
    switch (c) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trimLeftSpace(std::string_view text) {
    while (!text.empty()) {
        const Rune r = decodeRune(text);
        if (!isSpace(r.value)) break;
        text.remove_prefix(r.width);
    }
    return text;
}

std::string_view trimSpace(std::string_view text) {
    text = trimLeftSpace(text);
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Rune r = decodeRune(text.substr(at));
        at += r.width;
        if (!isSpace(r.value)) end = at;
    }
    return text.substr(0, end);
}

std::string quote(std::string_view text) {
    std::string out = "\"";
    out.reserve(text.size() + 2);
    while (!text.empty()) {
        const Rune r = decodeRune(text);
        const std::string_view bytes = text.substr(0, r.width);
        text.remove_prefix(r.width);
        if (r.width == 1 && r.value == replacement) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(bytes[0]), 2);
            continue;
        }
        if (r.value == '"' || r.value == '\\') {
            out += '\\';
            out += bytes;
            continue;
        }
        if (isPrint(r.value)) {
            out += bytes;
            continue;
        }
        switch (r.value) {
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\v': out += "\\v"; break;
            default:
                if (r.value < ' ' || r.value == 0x7F) {
                    out += "\\x";
                    appendHex(out, r.value, 2);
                } else if (r.value < 0x10000) {
                    out += "\\u";
                    appendHex(out, r.value, 4);
                } else {
                    out += "\\U";
                    appendHex(out, r.value, 8);
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace vellumo::http::multipart
