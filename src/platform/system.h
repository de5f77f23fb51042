#pragma once
// Facts about the machine the program runs on.

#include <string>
#include <string_view>

namespace vellumo::platform {

// Operating system and processor as "<os>/<arch>" with the names Go uses
// ("linux/amd64", "windows/amd64", "darwin/arm64", ...), fixed at build time.
std::string_view osArch();

// The current local time as "YYYY/MM/DD HH:MM:SS", the stamp log lines start
// with.
std::string localTimestamp();

}  // namespace vellumo::platform
