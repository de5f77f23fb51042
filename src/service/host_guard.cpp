#include "service/host_guard.h"

#include <string>

#include "service/json_reply.h"

namespace vellumo::service {

http::Handler hostGuard(const Context& context, http::Handler next) {
    return [&context, next = std::move(next)](http::ResponseWriter& w, http::Request& request) {
        const std::string port = ":" + std::to_string(context.port);
        if (request.host != "127.0.0.1" + port && request.host != "localhost" + port) {
            errOut(w, 403, "Host not allowed");
            return;
        }
        next(w, request);
    };
}

}  // namespace vellumo::service
