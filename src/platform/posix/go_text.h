#pragma once
// Error and signal texts in the fixed lower-case wording that reaches clients
// (the wording of Go's syscall tables for Linux). glibc's strerror differs in
// places (capitals, newer wording) and by version, hence our own table.

#include <string>

namespace vellumo::platform::posix {

// "no such file or directory" for ENOENT; "errno N" when unknown.
std::string errnoText(int error);

// "killed" for SIGKILL; "signal N" when unknown.
std::string signalText(int signal);

}  // namespace vellumo::platform::posix
