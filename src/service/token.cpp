#include "service/token.h"

#include "platform/random_text.h"
#include "json/reply.h"

namespace vellumo::service {

namespace {

// Compares in time that depends only on the lengths, so a client cannot
// find the token one character at a time by timing refusals.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::string randToken(std::size_t n) { return platform::randomHex(n); }

bool authed(const http::Request& request, std::string_view accessToken) {
    if (auto header = request.headers.get("X-Vellumo-Token"); header && sameText(*header, accessToken))
        return true;
    if (auto query = request.queryValue("token"); query && sameText(*query, accessToken)) return true;
    return false;
}

bool requireAuth(http::ResponseWriter& w, const http::Request& request, std::string_view accessToken) {
    if (authed(request, accessToken)) return true;
    errOut(w, 401, "Vellumo Desktop request is not paired");
    return false;
}

}  // namespace vellumo::service
