#pragma once
// A real server on an ephemeral loopback port, and a raw client that speaks
// to it byte by byte, for tests that must see exactly what goes over the wire.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "http/headers.h"
#include "http/handler.h"
#include "http/server.h"

namespace vellumo::testing {

class TestServer {
public:
    explicit TestServer(http::Handler handler, http::ServerLimits limits = {});
    ~TestServer();
    std::uint16_t port() const { return port_; }

private:
    http::Server server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

struct Reply {
    int status = 0;
    http::Headers headers;
    std::string body;  // chunked bodies decoded
};

class RawClient {
public:
    explicit RawClient(std::uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // False once the server has closed the connection.
    bool send(std::string_view bytes);
    // Reads one reply; nothing when the connection ends first or nothing
    // arrives within `wait`.
    std::optional<Reply> readReply(std::chrono::milliseconds wait = std::chrono::seconds(10),
                                   bool headRequest = false);
    // Reads until the server closes the connection (or `wait` passes).
    std::string readToEnd(std::chrono::milliseconds wait = std::chrono::seconds(10));
    // True when the server has closed the connection within `wait`.
    bool closedWithin(std::chrono::milliseconds wait);

private:
    bool fill(std::chrono::milliseconds wait);

    int fd_ = -1;
    std::string pending_;
    bool eof_ = false;
};

// One request on a fresh connection: "GET /path HTTP/1.1" with the given
// extra header lines ("Name: value\r\n" each) and Host 127.0.0.1:port.
std::optional<Reply> roundTrip(std::uint16_t port, std::string_view method, std::string_view target,
                               std::string_view extraHeaders = "", std::string_view body = "");

}  // namespace vellumo::testing
