#include "service/routes.h"

#include "http/replies.h"
#include "service/health.h"
#include "service/origin.h"

namespace vellumo::service {

http::Router routes(const Context& context) {
    http::Router router;
    const auto& ctx = context;
    // API routes are readable cross-origin only by allowed pages; each handler
    // but pairing checks the token itself.
    auto api = [&router](std::string path, http::Handler handler) {
        router.handle(std::move(path), cors(std::move(handler)));
    };

    api("/pair", [&ctx](auto& w, auto& r) { pair(w, r, ctx); });
    api("/health", [&ctx](auto& w, auto& r) { health(w, r, ctx); });
    api("/local-api/health", [&ctx](auto& w, auto& r) { health(w, r, ctx); });

    // Every path no other route takes belongs to the website.
    router.handle("/", [](auto& w, auto& r) { http::notFound(w, r); });
    return router;
}

}  // namespace vellumo::service
