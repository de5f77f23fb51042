#include "platform/text.h"

#include <cstddef>
#include <cstdint>

namespace vellumo::platform {

namespace {

bool isWhiteSpace(std::uint32_t c) {
    switch (c) {
        case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

constexpr std::uint32_t invalid = 0xFFFFFFFF;

// The code point of the UTF-8 sequence of `len` bytes at `p`, or `invalid`.
// Overlong forms are invalid: C0 A0 is not a space. No white-space character
// needs four bytes.
std::uint32_t decode(const unsigned char* p, std::size_t len) {
    switch (len) {
        case 1: return p[0];
        case 2: {
            const std::uint32_t c = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
            return c < 0x80 ? invalid : c;
        }
        case 3: {
            const std::uint32_t c = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            return c < 0x800 ? invalid : c;
        }
        default: return invalid;
    }
}

std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0) return 4;
    return 0;
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string_view trimSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t len = sequenceLength(bytes[begin]);
        if (len == 0 || begin + len > text.size()) break;
        bool whole = true;
        for (std::size_t i = 1; i < len; ++i) whole = whole && isContinuation(bytes[begin + i]);
        if (!whole || !isWhiteSpace(decode(bytes + begin, len))) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back over continuation bytes to the start of the last character.
        std::size_t start = end - 1;
        while (start > begin && end - start < 4 && isContinuation(bytes[start])) --start;
        const std::size_t len = sequenceLength(bytes[start]);
        if (len != end - start) break;
        if (!isWhiteSpace(decode(bytes + start, len))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace vellumo::platform
