/*
 * Decides which browser origins may call the service and applies that decision to every wrapped
 * route. The allow list is rebuilt on each check from the hosted site's two host forms, two local
 * hosts and any comma-separated extras in the environment. cors wraps a handler: it sets the
 * cross-origin reply headers, answers pre-flights itself and refuses foreign origins before the
 * inner handler runs. pair gives the access token to any origin that passes the same check.
 */
#include "service/origin.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text.h"
#include "service/constants.h"
#include "json/reply.h"

namespace vellumo::service {

namespace {

// Read afresh at every test: the list is small and the environment is the
// only setting the service has.
std::vector<std::string> allowList() {
    std::vector<std::string> entries = {
        "https://" VELLUMO_HOSTED_SITE_HOST,
        "https://www." VELLUMO_HOSTED_SITE_HOST,
        "http://localhost",
        "http://127.0.0.1",
    };
    const char* extra = std::getenv("VELLUMO_ALLOWED_ORIGIN");
    // An unset or empty variable adds nothing. Pieces are stored untrimmed here and trimmed when
    // compared, so "a, b" works.
    if (extra != nullptr && *extra != '\0') {
        std::string_view rest = extra;
        for (;;) {
            const auto comma = rest.find(',');
            entries.emplace_back(rest.substr(0, comma));
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return entries;
}

// A request without an Origin header yields the empty view, which allowedOrigin accepts.
std::string_view originOf(const http::Request& request) {
    return request.headers.get("Origin").value_or("");
}

}  // namespace

bool allowedOrigin(std::string_view origin) {
    if (origin.empty()) return true;
    for (const auto& raw : allowList()) {
        const std::string_view entry = platform::trimSpace(raw);
        if (origin == entry) return true;
        if (origin.size() > entry.size() && origin.starts_with(entry) && origin[entry.size()] == ':') return true;
    }
    return false;
}

http::Handler cors(http::Handler next) {
    return [next = std::move(next)](http::ResponseWriter& w, http::Request& request) {
        const std::string_view origin = originOf(request);
        const bool allowed = allowedOrigin(origin);
        // Requests with no Origin get no cross-origin headers. Vary tells caches that the reply
        // differs per origin.
        if (allowed && !origin.empty()) {
            auto& h = w.header();
            h.set("Access-Control-Allow-Origin", std::string(origin));
            h.set("Vary", "Origin");
            h.set("Access-Control-Allow-Headers", "X-Vellumo-Token, Content-Type");
            h.set("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        }
        // Pre-flights never reach the inner handler, so they need no token. The reply is a bare
        // 204 or 403.
        if (request.method == "OPTIONS") {
            w.writeHeader(allowed ? 204 : 403);
            return;
        }
        if (!allowed) {
            errOut(w, 403, "Origin is not permitted to use Vellumo Desktop");
            return;
        }
        next(w, request);
    };
}

// Pairing needs no token; the origin check is its only gate, and a request with no Origin passes
// it.
void pair(http::ResponseWriter& w, const http::Request& request, const Context& context) {
    if (!allowedOrigin(originOf(request))) {
        errOut(w, 403, "Origin not allowed");
        return;
    }
    jsonOut(w, 200,
            jmap{{"ok", true},
                 {"product", std::string(productName)},
                 {"token", context.accessToken},
                 {"version", std::string(productVersion)}});
}

}  // namespace vellumo::service
