// The whole route table behind the host guard, through real sockets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/temp_dir.h"
#include "service/constants.h"
#include "service/context.h"
#include "service/env_guard.h"
#include "service/host_guard.h"
#include "service/routes.h"
#include "support/test_server.h"

namespace vellumo::service {
namespace {

using testing::RawClient;
using testing::Reply;

// The service on an ephemeral port. The host guard learns the port once the
// server listens, before the first request.
class Service {
public:
    // The lambda reads `router_` only when a request arrives. The port is copied into `context_`
    // after the server exists and before any request is sent. `server_` is declared last, so the
    // members it uses are built before it.
    Service()
        : server_(hostGuard(context_, [this](http::ResponseWriter& w, http::Request& r) { router_.serve(w, r); })) {
        context_.port = server_.port();
    }
    std::uint16_t port() const { return server_.port(); }
    const std::string& token() const { return context_.accessToken; }
    const std::string& workDir() const { return workDir_.path; }

    std::optional<Reply> request(std::string_view method, std::string_view target, std::string headers = "",
                                 std::string_view host = "") {
        RawClient client(port());
        const std::string hostLine =
            host.empty() ? "127.0.0.1:" + std::to_string(port()) : std::string(host);
        client.send(std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: " + hostLine + "\r\n" +
                    headers + "\r\n");
        return client.readReply(std::chrono::seconds(10), method == "HEAD");
    }

private:
    // A work directory of its own, removed afterwards.
    struct WorkDir {
        // Declared first, so the directory is created before the workspace uses it and removed
        // only after every other member has been destroyed.
        std::string path = *platform::makeTempDir("vellumo-service-test-");
        ~WorkDir() { std::filesystem::remove_all(path); }
    } workDir_;
    workspace::Workspace workspace_{workDir_.path};
    // The token is 64 copies of 'f'. The port starts at 0 until the constructor sets it.
    Context context_{workspace_, std::string(64, 'f'), 0};
    http::Router router_ = routes(context_);
    testing::TestServer server_;
};

TEST(Service, RefusesRequestsAddressedToAnotherHost) {
    Service service;
    const std::string port = std::to_string(service.port());
    struct Case {
        std::string host;
        int status;
    };
    for (const Case& c : {Case{"127.0.0.1:" + port, 200}, Case{"localhost:" + port, 200},
                          Case{"attacker.example:" + port, 403}, Case{"127.0.0.1", 403},
                          Case{"LOCALHOST:" + port, 403}, Case{"127.0.0.1:1" + port, 403},
                          Case{"localhost.:" + port, 403}}) {
        for (const char* target : {"/pair", "/health", "/desktop/", "/nowhere"}) {
            auto reply = service.request("GET", target, "", c.host);
            ASSERT_TRUE(reply);
            if (c.status == 403) {
                EXPECT_EQ(reply->status, 403) << c.host << target;
                EXPECT_EQ(reply->body, "{\"error\":\"Host not allowed\",\"ok\":false}\n") << c.host << target;
            } else {
                // Allowed hosts reach the routes, so only the guard's 403 is ruled out. The
                // routes' own statuses, such as 401 or 404, still count as passing.
                EXPECT_NE(reply->status, 403) << c.host << target;
            }
        }
    }
}

TEST(Service, PairsAllowedPagesAndRefusesOthers) {
    // With the variable unset, only the built-in allow list applies.
    testing::EnvGuard env("VELLUMO_ALLOWED_ORIGIN", std::nullopt);
    Service service;
    // POST pairs just like GET, and the reply echoes the allowed origin.
    auto paired = service.request("POST", "/pair", "Origin: http://127.0.0.1:8765\r\n");
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->status, 200);
    EXPECT_EQ(paired->body, "{\"ok\":true,\"product\":\"Vellumo Desktop\",\"token\":\"" + service.token() +
                                "\",\"version\":\"5.0.0\"}\n");
    EXPECT_EQ(paired->headers.get("Access-Control-Allow-Origin").value_or(""), "http://127.0.0.1:8765");

    auto refused = service.request("GET", "/pair", "Origin: https://evil.example\r\n");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    // The cors wrapper refuses before `pair` runs, so its message is the one seen here.
    EXPECT_EQ(refused->body, "{\"error\":\"Origin is not permitted to use Vellumo Desktop\",\"ok\":false}\n");
}

TEST(Service, HealthNeedsTheTokenAndReportsTools) {
    Service service;
    auto unpaired = service.request("GET", "/health", "Origin: http://localhost:3000\r\n");
    ASSERT_TRUE(unpaired);
    EXPECT_EQ(unpaired->status, 401);
    EXPECT_EQ(unpaired->body, "{\"error\":\"Vellumo Desktop request is not paired\",\"ok\":false}\n");
    // The 401 still carries the allow-origin header, so the page can read why it was refused.
    EXPECT_EQ(unpaired->headers.get("Access-Control-Allow-Origin").value_or(""), "http://localhost:3000");

    // Header padding is removed by the parser before the comparison.
    for (const std::string path : {"/health", "/local-api/health"}) {
        // The spaces and tab around the token are stripped when the header is parsed, so the token
        // still matches.
        auto reply = service.request("GET", path, "X-Vellumo-Token: \t " + service.token() + " \r\n");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 200) << path;
        EXPECT_EQ(reply->headers.get("Cache-Control").value_or(""), "no-store");
        EXPECT_TRUE(reply->body.starts_with("{\"dependencies\":{\"ghostscript\":")) << reply->body;
        EXPECT_NE(reply->body.find("\"qpdf\":true"), std::string::npos) << reply->body;
        EXPECT_TRUE(reply->body.ends_with(",\"ok\":true,\"platform\":\"linux/amd64\",\"product\":\"Vellumo "
                                          "Desktop\",\"version\":\"5.0.0\"}\n"))
            << reply->body;
    }
    auto preflight = service.request("OPTIONS", "/health", "Origin: http://localhost:3000\r\n");
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
}

TEST(Service, HealthWithNoToolsReportsSevenFalse) {
    const auto empty = std::filesystem::temp_directory_path() / "vellumo-no-tools";
    std::filesystem::create_directories(empty);
    // A `PATH` holding only an empty folder means none of the tools is found. The token is taken
    // from the query string here.
    testing::EnvGuard path("PATH", empty.string());
    Service service;
    auto reply = service.request("GET", "/health?token=" + service.token());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    // The dependency keys come out in alphabetical order, all false.
    EXPECT_EQ(reply->body,
              "{\"dependencies\":{\"ghostscript\":false,\"libreoffice\":false,\"ocrmypdf\":false,\"pdfinfo\":false,"
              "\"pyhanko\":false,\"qpdf\":false,\"tesseract\":false},\"ok\":true,\"platform\":\"linux/amd64\","
              "\"product\":\"Vellumo Desktop\",\"version\":\"5.0.0\"}\n");
}

TEST(Service, EveryApiRouteIsGatedAndAnswersPreflights) {
    Service service;
    for (const char* path :
         {"/health", "/local-api/health", "/local-api/info", "/local-api/open", "/local-api/document",
          "/local-api/download", "/local-api/undo", "/local-api/rotate", "/local-api/reorder", "/local-api/delete",
          "/local-api/extract", "/local-api/merge", "/local-api/split", "/local-api/compress", "/local-api/repair",
          "/local-api/ocr", "/local-api/pdfa", "/local-api/protect", "/local-api/unlock",
          "/local-api/office-to-pdf", "/process/compress", "/process/protect", "/process/unlock",
          "/process/repair", "/process/ocr", "/process/pdfa", "/process/office_to_pdf", "/sign/certificate",
          "/verify"}) {
        // Without a token, every API route answers 401 and still echoes the allowed origin. A
        // preflight to the same route gets 204.
        auto refused = service.request("POST", path, "Origin: http://localhost:8765\r\n");
        ASSERT_TRUE(refused) << path;
        EXPECT_EQ(refused->status, 401) << path;
        EXPECT_EQ(refused->headers.get("Access-Control-Allow-Origin").value_or(""), "http://localhost:8765") << path;
        auto preflight = service.request("OPTIONS", path, "Origin: http://localhost:8765\r\n");
        ASSERT_TRUE(preflight) << path;
        EXPECT_EQ(preflight->status, 204) << path;
    }
    // Refused requests stored nothing, uploads included.
    RawClient upload(service.port());
    // The upload is refused before anything is stored, so the work directory stays empty.
    const std::string body = "--b\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.pdf\"\r\n\r\n%PDF-1.4\r\n--b--\r\n";
    upload.send("POST /process/repair HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
                "\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\n\r\n" + body);
    auto refusedUpload = upload.readReply();
    ASSERT_TRUE(refusedUpload);
    EXPECT_EQ(refusedUpload->status, 401);
    EXPECT_TRUE(std::filesystem::is_empty(service.workDir()));

    // With the token the workspace answers; nothing is open yet.
    auto info = service.request("GET", "/local-api/info", "X-Vellumo-Token: " + service.token() + "\r\n");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->body, "{\"can_undo\":false,\"loaded\":false,\"ok\":true}\n");
    auto rotate = service.request("POST", "/local-api/rotate", "X-Vellumo-Token: " + service.token() + "\r\n");
    ASSERT_TRUE(rotate);
    // With the token, an edit before any PDF is open is a 409 conflict, not a 401.
    EXPECT_EQ(rotate->status, 409);
    EXPECT_EQ(rotate->body, "{\"error\":\"Open a PDF first\",\"ok\":false}\n");
}

TEST(Service, UnroutedPathsFallToTheSite) {
    Service service;
    // Names that look like routes but are not registered fall through to the site. Each route
    // spells "office to pdf" in its own way, so mixing the spellings misses. Even with the token,
    // these get the site's plain 404 and no CORS headers.
    for (const char* target : {"/process/", "/process/nothing", "/process/office-to-pdf", "/local-api/office_to_pdf",
                               "/local-api/nope"}) {
        auto reply = service.request("GET", target, "X-Vellumo-Token: " + service.token() + "\r\n");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 404) << target;
        EXPECT_EQ(reply->body, "404 page not found\n") << target;
        EXPECT_FALSE(reply->headers.has("Access-Control-Allow-Origin")) << target;
    }
}

TEST(Service, RedirectsUncleanPathsBeforeAnyHandler) {
    Service service;
    struct Case {
        const char* target;
        const char* location;
    };
    // Paths are cleaned and answered with a 301 before any handler or token check, and the query
    // is kept. For example, "/a/./b/../../pair" redirects to "/pair".
    for (const Case& c : {Case{"/desktop", "/desktop/"}, Case{"/desktop?x=1", "/desktop/?x=1"},
                          Case{"//health", "/health"}, Case{"/a/./b/../../pair", "/pair"}, Case{"/local-api/../health?token=t", "/health?token=t"},
                          Case{"/./pair", "/pair"}}) {
        auto reply = service.request("GET", c.target);
        ASSERT_TRUE(reply) << c.target;
        EXPECT_EQ(reply->status, 301) << c.target;
        EXPECT_EQ(reply->headers.get("Location").value_or(""), c.location) << c.target;
    }
}

}  // namespace
}  // namespace vellumo::service
