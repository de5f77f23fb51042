#pragma once
// Which web pages may use the service from a browser, and how they obtain the
// access token.

#include <string_view>

#include "http/handler.h"
#include "service/context.h"

namespace vellumo::service {

// True for an empty origin (no Origin header), an allow-list entry, or an
// entry followed by ":" and a port.
bool allowedOrigin(std::string_view origin);

// Answers pre-flights, refuses foreign origins and marks replies to allowed
// ones as readable by them.
http::Handler cors(http::Handler next);

// Hands the access token to an allowed page.
void pair(http::ResponseWriter& w, const http::Request& request, const Context& context);

}  // namespace vellumo::service
