#pragma once
// The run's access token and the gate that every API handler but pairing
// passes first.

#include <cstddef>
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"

namespace vellumo::service {

// 2n lower-case hexadecimal characters from n secure random bytes.
std::string randToken(std::size_t n);

// True when the header "X-Vellumo-Token" or, failing that, the first query
// value "token" is exactly the access token.
bool authed(const http::Request& request, std::string_view accessToken);

// True when authed; otherwise writes the 401 reply and returns false.
bool requireAuth(http::ResponseWriter& w, const http::Request& request, std::string_view accessToken);

}  // namespace vellumo::service
