#pragma once
// The text of a JSON value, where a request key is read as text: the
// workspace page sends strings, but a bare number or word reads as what it
// spells.

#include <optional>
#include <string>

#include "json/value.h"

namespace vellumo::operations {

// A string gives its characters unchanged; true and false give those words;
// a whole number of magnitude below one million gives its decimal digits
// ({"pages": 3} reads as "3", -4 as "-4", 5.0 as "5", -0 as "0").
//
// Everything else has no text: a missing key (nullptr), null, an array, an
// object, a number with a fraction and a whole number of one million or
// more. Callers decide what no text means for their key, because a missing
// password and a password sent as an array deserve different answers.
std::optional<std::string> jsonText(const json::Value* value);

// True for a missing key and for null, which callers treat alike.
inline bool absent(const json::Value* value) { return value == nullptr || value->isNull(); }

}  // namespace vellumo::operations
