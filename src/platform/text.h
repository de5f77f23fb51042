#pragma once
// Small text helpers shared by every layer.

#include <string_view>

namespace vellumo::platform {

// Removes leading and trailing white space: ASCII white space and every other
// Unicode White_Space character (U+0085, U+00A0, U+2000..U+200A, U+3000, ...),
// read as UTF-8.
std::string_view trimSpace(std::string_view text);

}  // namespace vellumo::platform
