#pragma once
// Error and signal texts worded exactly as the earlier Go service worded them
// (Go's syscall tables for Linux), so messages reaching clients stay the same.
// glibc's strerror differs in places (capitals, newer wording), hence our own.

#include <string>

namespace vellumo::platform::posix {

// "no such file or directory" for ENOENT; "errno N" when unknown.
std::string errnoText(int error);

// "killed" for SIGKILL; "signal N" when unknown.
std::string signalText(int signal);

}  // namespace vellumo::platform::posix
