#pragma once
// An HTTP/1.1 server: one thread per connection running the handler inline,
// so a handler may block for many minutes on an external program without
// delaying any other client. Time limits are deadlines enforced by a watchdog
// thread, not per-read timeouts, so a client that trickles bytes slowly is cut
// off all the same.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "http/handler.h"
#include "platform/result.h"

namespace vellumo::http {

struct ServerLimits {
    // From the first byte of a request to the end of its headers.
    std::chrono::milliseconds readHeader{5'000};
    // From the first byte of a request to the end of its body.
    std::chrono::milliseconds readRequest{900'000};
    // From the end of the request headers to the end of the reply.
    std::chrono::milliseconds writeReply{900'000};
    // How long a keep-alive connection may wait for its next request.
    std::chrono::milliseconds idle{30'000};
    std::size_t maxHeaderBytes = 1 << 20;
    // Connections served at once; further clients wait in the listen backlog.
    std::size_t maxConnections = 1024;
};

// The text serve() returns after close(): the one outcome that is not a failure.
inline constexpr const char* serverClosed = "http: Server closed";

class Server {
public:
    explicit Server(Handler handler, ServerLimits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the address and listens. The error reads like
    // "listen tcp 127.0.0.1:8765: bind: address already in use".
    Status listen(const std::string& host, std::uint16_t port);
    // The bound port, useful after listening on port 0.
    std::uint16_t port() const;
    // Serves until close() or a failure; returns the error, serverClosed after close().
    Status serve();
    // Stops accepting, ends every connection and makes serve() return; waits
    // for the connections to end, so it must not be called from a handler.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vellumo::http
