#pragma once

#include <string>
#include <string_view>

namespace vellumo::platform {

// `text` between double quotes with Go's strconv.Quote escapes: printable
// characters (Unicode letters, marks, numbers, punctuation and symbols, by
// Unicode 15 categories, and the ASCII space) as they are; \" and \\; \a \b
// \f \n \r \t \v; other controls and DEL as \xNN; other unprintable characters
// as \uNNNN or \UNNNNNNNN; each byte outside valid UTF-8 as \xNN. Messages and
// headers quote names from clients this way, so nothing can hide in them.
std::string quote(std::string_view text);

}  // namespace vellumo::platform
