#pragma once

#include <cstdint>
#include <string>

namespace vellumo::service {

// What a run decides at start and every handler reads afterwards. It is
// written before serving begins and never again, so handlers read it without
// a lock.
struct Context {
    std::string workDir;
    std::string accessToken;
    std::uint16_t port = 0;  // the port being listened on
};

}  // namespace vellumo::service
