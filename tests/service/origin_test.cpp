// Which origins may use the service, and what the wrapper does for each.

#include <gtest/gtest.h>

#include "service/env_guard.h"
#include "service/origin.h"
#include "support/recorder.h"

namespace vellumo::service {
namespace {

using testing::EnvGuard;
using testing::makeRequest;
using testing::Recorder;

// One row of the allow-list matrix. `extra` is the value for the environment variable, and
// `std::nullopt` means it is unset.
struct OriginCase {
    std::optional<std::string> extra;  // VELLUMO_ALLOWED_ORIGIN
    std::string origin;
    bool allowed;
};

class Origins : public ::testing::TestWithParam<OriginCase> {};

TEST_P(Origins, AreJudgedByTheAllowList) {
    // `EnvGuard` sets or unsets the variable for this test only.
    EnvGuard env("VELLUMO_ALLOWED_ORIGIN", GetParam().extra);
    EXPECT_EQ(allowedOrigin(GetParam().origin), GetParam().allowed)
        << "origin '" << GetParam().origin << "' with extra '" << GetParam().extra.value_or("<unset>") << "'";
}

// `VELLUMO_HOSTED_SITE_HOST` is a string literal, so adjacent-literal concatenation builds the
// origin.
const std::string hosted = "https://" VELLUMO_HOSTED_SITE_HOST;
const std::string hostedWww = "https://www." VELLUMO_HOSTED_SITE_HOST;

INSTANTIATE_TEST_SUITE_P(
    Matrix, Origins,
    ::testing::Values(
        OriginCase{std::nullopt, "", true},
        OriginCase{std::nullopt, hosted, true},
        OriginCase{std::nullopt, hostedWww, true},
        OriginCase{std::nullopt, hosted + ":8443", true},
        OriginCase{std::nullopt, "http://" VELLUMO_HOSTED_SITE_HOST, false},
        OriginCase{std::nullopt, hosted + ".evil.example", false},
        OriginCase{std::nullopt, hosted + "/path", false},
        OriginCase{std::nullopt, "http://127.0.0.1:8765", true},
        OriginCase{std::nullopt, "http://127.0.0.1", true},
        OriginCase{std::nullopt, "http://localhost:8765", true},
        OriginCase{std::nullopt, "http://localhost.evil.example", false},
        OriginCase{std::nullopt, "http://LOCALHOST:8765", false},
        OriginCase{std::nullopt, "HTTP://127.0.0.1:8765", false},
        OriginCase{std::nullopt, "https://127.0.0.1:8765", false},
        OriginCase{std::nullopt, "null", false},
        OriginCase{std::nullopt, " http://localhost", false},
        OriginCase{"null", "null", true},
        OriginCase{"", "https://a.example", false},
        OriginCase{"https://a.example, https://b.example", "https://a.example", true},
        OriginCase{"https://a.example, https://b.example", "https://b.example", true},
        OriginCase{"https://a.example, https://b.example", "https://b.example:9000", true},
        OriginCase{"https://a.example,,", "https://c.example", false},
        OriginCase{"\xe3\x80\x80https://wide.example\xc2\xa0", "https://wide.example", true},
        OriginCase{"https://a.example", "https://A.example", false}),
    [](const ::testing::TestParamInfo<OriginCase>& param) {
        // Readable names: the index, then the origin's letters and digits.
        std::string name = std::to_string(param.index) + "_";
        // Test names may hold only letters, digits and '_'. The index prefix keeps them unique, so
        // the empty origin becomes "0_".
        for (char c : param.param.origin)
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
        return name;
    });

// A preflight never reaches the handler. With no `Origin` it gets a bare 204. An allowed origin
// gets a 204 with exactly four CORS headers. A refused origin gets a 403 with an empty body.
TEST(Cors, PreflightIsAnsweredWithoutTheHandler) {
    struct Case {
        std::optional<std::string> origin;
        int status;
        bool headers;
    };
    for (const Case& c : {Case{std::nullopt, 204, false}, Case{"http://localhost:3000", 204, true},
                          Case{"https://evil.example", 403, false}}) {
        bool called = false;
        auto handler = cors([&](http::ResponseWriter&, http::Request&) { called = true; });
        auto request = makeRequest("OPTIONS", "/health");
        if (c.origin) request.headers.add("Origin", *c.origin);
        Recorder w;
        handler(w, request);
        EXPECT_FALSE(called);
        EXPECT_EQ(w.status, c.status);
        EXPECT_EQ(w.body, "");
        EXPECT_EQ(w.headers.has("Access-Control-Allow-Origin"), c.headers);
        if (c.headers) {
            EXPECT_EQ(*w.headers.get("Access-Control-Allow-Origin"), *c.origin);
            EXPECT_EQ(*w.headers.get("Vary"), "Origin");
            EXPECT_EQ(*w.headers.get("Access-Control-Allow-Headers"), "X-Vellumo-Token, Content-Type");
            EXPECT_EQ(*w.headers.get("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
            EXPECT_EQ(w.headers.fields().size(), 4u);
        }
    }
}

// The method is matched case-sensitively, so "options" is not a preflight and goes to the handler.
TEST(Cors, LowerCaseOptionsIsAnOrdinaryRequest) {
    bool called = false;
    auto handler = cors([&](http::ResponseWriter& w, http::Request&) {
        called = true;
        w.writeHeader(200);
    });
    auto request = makeRequest("options", "/health");
    Recorder w;
    handler(w, request);
    EXPECT_TRUE(called);
}

TEST(Cors, ForeignOriginIsRefusedWithoutCrossOriginHeaders) {
    bool called = false;
    auto handler = cors([&](http::ResponseWriter&, http::Request&) { called = true; });
    auto request = makeRequest("POST", "/local-api/rotate");
    request.headers.add("Origin", "https://evil.example");
    Recorder w;
    handler(w, request);
    EXPECT_FALSE(called);
    EXPECT_EQ(w.status, 403);
    // The wrapper writes this refusal itself, and its message differs from the one `pair` writes
    // on its own.
    EXPECT_EQ(w.body, "{\"error\":\"Origin is not permitted to use Vellumo Desktop\",\"ok\":false}\n");
    EXPECT_FALSE(w.headers.has("Access-Control-Allow-Origin"));
}

// The allow-origin header is set before the handler runs and survives both the handler's own
// headers and its error status.
TEST(Cors, AllowedOriginHeadersStayOnTheHandlersReply) {
    auto handler = cors([](http::ResponseWriter& w, http::Request&) {
        w.header().set("Content-Type", "application/json; charset=utf-8");
        w.writeHeader(401);
    });
    auto request = makeRequest("GET", "/health");
    request.headers.add("Origin", hosted);
    Recorder w;
    handler(w, request);
    EXPECT_EQ(w.status, 401);
    EXPECT_EQ(w.headers.get("Access-Control-Allow-Origin").value_or(""), hosted);
}

TEST(Pair, HandsOutTheTokenOnlyToAllowedOrigins) {
    workspace::Workspace workspace("/tmp/unused");
    // The workspace path is never touched. The token is 64 copies of 'a', and the port is 8765.
    Context context{workspace, std::string(64, 'a'), 8765};
    {
        auto request = makeRequest("GET", "/pair");
        Recorder w;
        pair(w, request, context);
        EXPECT_EQ(w.status, 200);
        EXPECT_EQ(w.body, "{\"ok\":true,\"product\":\"Vellumo Desktop\",\"token\":\"" + context.accessToken +
                              "\",\"version\":\"5.0.0\"}\n");
    }
    {
        // Used without the wrapper, the handler still checks the origin itself.
        auto request = makeRequest("GET", "/pair");
        request.headers.add("Origin", "https://evil.example");
        Recorder w;
        pair(w, request, context);
        EXPECT_EQ(w.status, 403);
        EXPECT_EQ(w.body, "{\"error\":\"Origin not allowed\",\"ok\":false}\n");
    }
}

}  // namespace
}  // namespace vellumo::service
