#pragma once

#include <cstddef>
#include <string>

namespace vellumo::platform {

// 2n lower-case hexadecimal characters from n secure random bytes.
std::string randomHex(std::size_t n);

}  // namespace vellumo::platform
