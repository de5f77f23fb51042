#pragma once

#include "http/router.h"
#include "service/context.h"

namespace vellumo::service {

// Every route of the local interface. `context` must outlive the router.
http::Router routes(const Context& context);

}  // namespace vellumo::service
