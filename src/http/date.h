#pragma once

#include <chrono>
#include <string>

namespace vellumo::http {

// "Mon, 02 Jan 2006 15:04:05 GMT", the form HTTP dates are written in.
std::string formatHttpDate(std::chrono::system_clock::time_point when);

}  // namespace vellumo::http
