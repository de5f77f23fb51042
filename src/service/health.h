#pragma once

#include "http/handler.h"

namespace vellumo::service {

// The dependency report: which native tools this machine has right now.
void health(http::ResponseWriter& w, http::Request& request);

}  // namespace vellumo::service
