#include "service/routes.h"

#include "http/replies.h"
#include "service/health.h"
#include "service/origin.h"
#include "service/token.h"

namespace vellumo::service {

http::Router routes(const Context& context) {
    http::Router router;
    const auto& ctx = context;
    // API routes are readable cross-origin only by allowed pages, and every
    // one but pairing serves only holders of the access token.
    auto open = [&router](std::string path, http::Handler handler) {
        router.handle(std::move(path), cors(std::move(handler)));
    };
    auto api = [&router, &ctx](std::string path, http::Handler handler) {
        router.handle(std::move(path), cors([&ctx, handler = std::move(handler)](auto& w, auto& r) {
                          if (requireAuth(w, r, ctx.accessToken)) handler(w, r);
                      }));
    };

    open("/pair", [&ctx](auto& w, auto& r) { pair(w, r, ctx); });
    api("/health", health);
    api("/local-api/health", health);

    // Every path no other route takes belongs to the website.
    router.handle("/", [](auto& w, auto& r) { http::notFound(w, r); });
    return router;
}

}  // namespace vellumo::service
