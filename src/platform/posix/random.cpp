#include "platform/random.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace vellumo::platform {

void randomBytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // Tokens made from anything less than secure bytes would be
            // guessable; stopping is the only safe answer.
            std::perror("getrandom");
            std::abort();
        }
    }
}

}  // namespace vellumo::platform
