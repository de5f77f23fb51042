/*
 * Decodes UTF-8 one character at a time and uses it to trim Unicode white space from both ends of
 * a string view. decodeRune always moves forward by at least one byte on non-empty input, even on
 * bad bytes, so the trimming loops always end. Trimming returns a narrower view into the same text
 * and never copies it.
 */
#include "http/multipart_text.h"

#include <cstdint>

namespace vellumo::http::multipart {
namespace {

constexpr char32_t replacement = 0xFFFD;

}  // namespace

Rune decodeRune(std::string_view text) {
    if (text.empty()) return {replacement, 0};
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x80) return {first, 1};

    std::size_t width = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    // Lead bytes 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms.
    // For example, "C3 A9" gives width 2 and value (0x03 << 6) | 0x29 = 0xE9.
    if (first >= 0xC2 && first <= 0xDF) {
        width = 2, value = first & 0x1F, minimum = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        width = 3, value = first & 0x0F, minimum = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        width = 4, value = first & 0x07, minimum = 0x10000;
    } else {
        return {replacement, 1};
    }
    // A sequence cut off by the end of the text costs only its lead byte, so decoding picks up
    // again at the next byte.
    if (text.size() < width) return {replacement, 1};
    for (std::size_t i = 1; i < width; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return {replacement, 1};
        value = value << 6 | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are refused here, after decoding, by
    // checking the value against its width's minimum and the allowed ranges.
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
    // Scans forward and remembers where the last non-space character ends. An invalid byte decodes
    // to U+FFFD, which is not space, so it is kept.
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Rune r = decodeRune(text.substr(at));
        at += r.width;
        if (!isSpace(r.value)) end = at;
    }
    return text.substr(0, end);
}


}  // namespace vellumo::http::multipart
