/*
 * Wraps a handler so that it runs only when the request's Host names this service exactly; any
 * other Host gets 403 "Host not allowed" and never reaches next.
 */
#include "service/host_guard.h"

#include <charconv>
#include <string_view>

#include "json/reply.h"

namespace vellumo::service {

namespace {

// "127.0.0.1:<port>" or "localhost:<port>", exactly.
bool isOwnHost(std::string_view host, std::uint16_t port) {
    // The last colon separates the port, and a Host with no port is refused.
    const auto colon = host.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = host.substr(0, colon);
    if (name != "127.0.0.1" && name != "localhost") return false;
    char digits[8];
    // Port 8765 prints as "8765", and the text after the colon must equal it exactly, so "08765"
    // or "8765x" fail.
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, port);
    return ec == std::errc{} && host.substr(colon + 1) == std::string_view(digits, end);
}

}  // namespace

http::Handler hostGuard(const Context& context, http::Handler next) {
    // The context is captured by reference, so it must outlive the handler; the port is read on
    // every request.
    return [&context, next = std::move(next)](http::ResponseWriter& w, http::Request& request) {
        if (!isOwnHost(request.host, context.port)) {
            errOut(w, 403, "Host not allowed");
            return;
        }
        next(w, request);
    };
}

}  // namespace vellumo::service
