#pragma once
// The reason phrase of each status code, as browsers and tools show it.

#include <string_view>

namespace vellumo::http {

// The standard reason phrase of `code`, or "" for a code without one.
std::string_view statusText(int code);

}  // namespace vellumo::http
