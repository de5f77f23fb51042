#pragma once

#include <cstdint>
#include <string>

#include "workspace/workspace.h"

namespace vellumo::service {

// What a run decides at start and every handler reads afterwards. The token
// and port are written before serving begins and never again, so handlers
// read them without a lock; the workspace guards its own state.
struct Context {
    workspace::Workspace& workspace;
    std::string accessToken;
    std::uint16_t port = 0;  // the port being listened on
};

}  // namespace vellumo::service
