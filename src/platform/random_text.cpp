/*
 * Turns n secure random bytes into 2n hex characters, high nibble first, so byte 0xA7 becomes
 * "a7"; n of zero gives an empty string.
 */
#include "platform/random_text.h"

#include <cstdint>
#include <vector>

#include "platform/random.h"

namespace vellumo::platform {

std::string randomHex(std::size_t n) {
    static constexpr char hex[] = "0123456789abcdef";
    std::vector<std::uint8_t> bytes(n);
    randomBytes(bytes);
    std::string out;
    out.reserve(2 * n);
    for (std::uint8_t b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 0x0f];
    }
    return out;
}

}  // namespace vellumo::platform
