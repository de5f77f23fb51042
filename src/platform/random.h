#pragma once
// Secure random bytes for tokens and unguessable names.

#include <cstdint>
#include <span>

namespace vellumo::platform {

// Fills `out` from the operating system's secure source. The source does not
// fail in practice; if it ever does the program aborts rather than hand out
// predictable bytes.
void randomBytes(std::span<std::uint8_t> out);

}  // namespace vellumo::platform
