#pragma once
// Small text helpers the multipart parser shares: UTF-8 decoding, Unicode
// white space, and the quoted form of a line inside an error message.

#include <cstddef>
#include <string>
#include <string_view>

namespace vellumo::http::multipart {

struct Rune {
    char32_t value;      // U+FFFD for a byte that starts no valid sequence
    std::size_t width;   // bytes used; 1 for an invalid byte, 0 only for ""
};

// The character at the start of `text`, rejecting overlong forms,
// surrogates and values beyond U+10FFFF.
Rune decodeRune(std::string_view text);

// The Unicode White_Space characters (ASCII tab, newline, vertical tab,
// form feed, carriage return, space, and U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool isSpace(char32_t c);

// `text` without leading (and trailing) Unicode white space.
std::string_view trimLeftSpace(std::string_view text);
std::string_view trimSpace(std::string_view text);


}  // namespace vellumo::http::multipart
