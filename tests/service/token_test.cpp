// The access token and the gate in front of every API handler.

#include <gtest/gtest.h>

#include <set>

#include "service/token.h"
#include "support/recorder.h"

namespace vellumo::service {
namespace {

using testing::makeRequest;
using testing::Recorder;

// A fixed 64-character lowercase hex value, the same shape randToken(32) produces.
const std::string token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// randToken(n) gives 2n lowercase hex characters, 8 for n=4 and 64 for n=32. Tokens of different
// lengths cannot be equal, so 40 distinct entries means no repeat within either batch of 20.
TEST(RandToken, IsLowerCaseHexOfTwiceTheLength) {
    std::set<std::string> seen;
    for (std::size_t n : {4u, 32u}) {
        for (int i = 0; i < 20; ++i) {
            const std::string t = randToken(n);
            ASSERT_EQ(t.size(), 2 * n);
            EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos) << t;
            seen.insert(t);
        }
    }
    EXPECT_EQ(seen.size(), 40u);
}

struct AuthCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string query;
    bool authed;
};

// These cases pin down the rules. Header names match in any case, but token values must match
// exactly: no case folding, no trimming, no prefix or extension. A right header passes on its own;
// otherwise the query is tried, so a wrong header does not block a right query. Only the first
// header and the first token parameter count. The query value is percent-decoded before comparing,
// as "%30" shows by standing for the first '0'.
TEST(Authed, ChecksTheHeaderThenTheQuery) {
    std::string upper = token;
    // The cast to unsigned char keeps toupper defined for every char value.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::vector<AuthCase> cases = {
        {"nothing", {}, "", false},
        {"header", {{"X-Vellumo-Token", token}}, "", true},
        {"header name in lower case", {{"x-vellumo-token", token}}, "", true},
        {"query", {}, "token=" + token, true},
        {"upper-case header", {{"X-Vellumo-Token", upper}}, "", false},
        {"upper-case query", {}, "token=" + upper, false},
        {"query with a space after", {}, "token=" + token + "%20", false},
        {"query with a plus before", {}, "token=+" + token, false},
        {"wrong header, right query", {{"X-Vellumo-Token", "nope"}}, "token=" + token, true},
        {"right header, wrong query", {{"X-Vellumo-Token", token}}, "token=nope", true},
        {"first of two queries counts", {}, "token=nope&token=" + token, false},
        {"first of two queries counts, right first", {}, "token=" + token + "&token=nope", true},
        {"first of two headers counts", {{"X-Vellumo-Token", "nope"}, {"X-Vellumo-Token", token}}, "", false},
        {"prefix of the token", {{"X-Vellumo-Token", token.substr(0, 63)}}, "", false},
        {"token with more after it", {{"X-Vellumo-Token", token + "0"}}, "", false},
        {"percent-encoded query", {}, "token=%30" + token.substr(1), true},
    };
    for (const auto& c : cases) {
        // An empty query gives a bare "/health" with no '?'.
        auto request = makeRequest("GET", c.query.empty() ? "/health" : "/health?" + c.query);
        for (const auto& [name, value] : c.headers) request.headers.add(name, value);
        EXPECT_EQ(authed(request, token), c.authed) << c.name;
    }
}

// On failure requireAuth writes the 401 JSON reply itself and returns false. On success it returns
// true and writes nothing, leaving the whole reply to the handler.
TEST(RequireAuth, WritesThe401Reply) {
    auto request = makeRequest("GET", "/health");
    Recorder w;
    EXPECT_FALSE(requireAuth(w, request, token));
    EXPECT_EQ(w.status, 401);
    EXPECT_EQ(w.body, "{\"error\":\"Vellumo Desktop request is not paired\",\"ok\":false}\n");

    request.headers.add("X-Vellumo-Token", token);
    Recorder passed;
    EXPECT_TRUE(requireAuth(passed, request, token));
    EXPECT_FALSE(passed.written);
}

}  // namespace
}  // namespace vellumo::service
