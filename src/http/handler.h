#pragma once

#include <functional>

#include "http/request.h"
#include "http/response.h"

namespace vellumo::http {

using Handler = std::function<void(ResponseWriter&, Request&)>;

}  // namespace vellumo::http
