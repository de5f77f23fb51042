#pragma once
// Writes values in the one compact form every reply uses: no white space,
// object members in byte order of their names, strings escaped so the text
// is safe to embed in HTML and JavaScript, numbers as Go's encoding/json
// writes them.

#include <cstddef>
#include <string>
#include <string_view>

#include "json/value.h"

namespace vellumo::json {

std::string encode(const Value& value);
void appendEncoded(std::string& out, const Value& value);
// The same for an object, without first copying it into a Value.
std::string encode(const Object& object);
void appendEncoded(std::string& out, const Object& object);

// A string as a quoted JSON string, with the same escapes as encode().
void appendEncodedString(std::string& out, std::string_view text);

// A double as encode() writes it. NaN and the infinities have no JSON form;
// they are written as null.
void appendEncodedDouble(std::string& out, double d);

// Length of the well-formed UTF-8 sequence that starts `text`, or 0 when its
// first byte does not begin one (a stray continuation byte, an overlong form,
// a surrogate, a code point past U+10FFFF, a truncated sequence). Such a byte
// stands for U+FFFD on its own, the way Go's utf8.DecodeRune treats it.
std::size_t validRuneLength(std::string_view text);

}  // namespace vellumo::json
