/*
 * Builds the Request a handler would receive for a method and target, parsed by the same
 * http::parseRequestTarget the server uses. The path and raw query come from the parser. Requests
 * are HTTP/1.1 with an empty body, and they get a loopback Host when the target names none.
 */
#include "support/recorder.h"

#include <cstdio>
#include <cstdlib>

#include "http/url.h"

namespace vellumo::testing {

http::Request makeRequest(std::string method, std::string target) {
    auto parsed = http::parseRequestTarget(target);
    if (!parsed) {
        // A bad target here is a mistake in the test itself.
        std::fprintf(stderr, "makeRequest: bad target \"%s\": %s\n", target.c_str(), parsed.error().message.c_str());
        std::abort();
    }
    // One shared empty body for every request made here; being static, the pointer stays valid
    // after makeRequest returns.
    static http::EmptyBody emptyBody;

    http::Request r;
    r.method = std::move(method);
    r.target = std::move(target);
    r.path = std::move(parsed->path);
    r.rawPath = std::move(parsed->rawPath);
    r.rawQuery = std::move(parsed->rawQuery);
    // Targets of the form "/path" carry no host, so they get the loopback address and the
    // service's port.
    r.host = parsed->host.empty() ? "127.0.0.1:8765" : std::move(parsed->host);
    r.versionMajor = 1;
    r.versionMinor = 1;
    r.body = &emptyBody;
    return r;
}

}  // namespace vellumo::testing
