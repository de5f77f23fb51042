#pragma once

#include "http/handler.h"
#include "service/context.h"

namespace vellumo::service {

// Refuses every request not addressed to this service by its own name. A web
// page can point its own host name at 127.0.0.1 (DNS rebinding); its requests
// then count as same-origin, carry no Origin header and would pass the origin
// policy, but they still name the page's host.
http::Handler hostGuard(const Context& context, http::Handler next);

}  // namespace vellumo::service
