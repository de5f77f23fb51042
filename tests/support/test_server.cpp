#include "support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace vellumo::testing {

TestServer::TestServer(http::Handler handler, http::ServerLimits limits) : server_(std::move(handler), limits) {
    // Port 0 lets the kernel pick a free port, which port() then reports.
    if (auto st = server_.listen("127.0.0.1", 0); !st) throw std::runtime_error(st.error().message);
    port_ = server_.port();
    // The result of serve() is discarded; the thread simply ends when serving stops.
    thread_ = std::thread([this] { (void)server_.serve(); });
}

TestServer::~TestServer() {
    // close() must come before join(), or serve() would never return and the join would block.
    server_.close();
    thread_.join();
}

RawClient::RawClient(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("connect failed");
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE, and
        // the loop resends until every byte has gone after partial sends.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A timeout returns false but leaves eof_ unset. A recv of zero or an error sets eof_, after which
// every later call returns false at once.
bool RawClient::fill(std::chrono::milliseconds wait) {
    if (eof_) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
}

std::optional<Reply> RawClient::readReply(std::chrono::milliseconds wait, bool headRequest) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    };
    std::size_t end;
    // Reads until the blank line that ends the head is buffered, giving each fill only the time
    // left.
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
        if (left().count() <= 0 || !fill(left())) return std::nullopt;

    Reply reply;
    std::string_view head(pending_.data(), end);
    const auto firstLine = head.find("\r\n");
    const std::string_view statusLine = head.substr(0, firstLine);
    // The status is the three characters after "HTTP/1.1 ", e.g. 404 from "HTTP/1.1 404 Not
    // Found".
    reply.status = std::atoi(std::string(statusLine.substr(9, 3)).c_str());
    std::string_view rest = firstLine == std::string_view::npos ? "" : head.substr(firstLine + 2);
    while (!rest.empty()) {
        auto eol = rest.find("\r\n");
        std::string_view line = rest.substr(0, eol);
        auto colon = line.find(':');
        // Header names are kept exactly as sent, and leading spaces are stripped from the value.
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        reply.headers.add(std::string(line.substr(0, colon)), std::string(value));
        if (eol == std::string_view::npos) break;
        rest.remove_prefix(eol + 2);
    }
    // Drops the head together with the 4-byte blank line, so pending_ now starts at the body.
    pending_.erase(0, end + 4);

    // HEAD replies, 204, 304 and every 1xx status end at the head, whatever their headers claim.
    const bool noBody = headRequest || reply.status == 204 || reply.status == 304 || reply.status / 100 == 1;
    if (noBody) return reply;
    if (auto te = reply.headers.get("Transfer-Encoding"); te && *te == "chunked") {
        for (;;) {
            std::size_t eol;
            while ((eol = pending_.find("\r\n")) == std::string::npos)
                if (!fill(left())) return std::nullopt;
            // Each chunk is a hex size line, the data and a CRLF. For "5\r\nhello\r\n", 5 bytes
            // are appended and 10 erased. The zero-size chunk, "0\r\n\r\n", ends the body.
            const std::size_t size = std::strtoul(pending_.substr(0, eol).c_str(), nullptr, 16);
            while (pending_.size() < eol + 2 + size + 2)
                if (!fill(left())) return std::nullopt;
            reply.body.append(pending_, eol + 2, size);
            pending_.erase(0, eol + 2 + size + 2);
            if (size == 0) return reply;
        }
    }
    // With a length, exactly that many bytes are taken, and anything after them stays buffered.
    if (auto cl = reply.headers.get("Content-Length")) {
        const std::size_t size = std::strtoull(std::string(*cl).c_str(), nullptr, 10);
        while (pending_.size() < size)
            if (!fill(left())) return std::nullopt;
        reply.body = pending_.substr(0, size);
        pending_.erase(0, size);
        return reply;
    }
    // With neither chunking nor a length, the body runs until the server closes the connection or
    // the time runs out.
    while (fill(left())) {
    }
    reply.body = std::move(pending_);
    pending_.clear();
    return reply;
}

// Returns everything buffered, including bytes left over from earlier readReply calls, and empties
// pending_.
std::string RawClient::readToEnd(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!eof_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !fill(left)) break;
    }
    std::string out;
    out.swap(pending_);
    return out;
}

// fill's result is ignored here; only eof_ decides, so data arriving before the close is buffered
// but does not count as closing.
bool RawClient::closedWithin(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!eof_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        fill(left);
    }
    return true;
}

// Each call opens its own connection. Content-Length is added only for a non-empty body, and HEAD
// is passed on so readReply expects no body.
std::optional<Reply> roundTrip(std::uint16_t port, std::string_view method, std::string_view target,
                               std::string_view extraHeaders, std::string_view body) {
    RawClient client(port);
    std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                          std::to_string(port) + "\r\n" + std::string(extraHeaders);
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n";
    request += body;
    if (!client.send(request)) return std::nullopt;
    return client.readReply(std::chrono::seconds(10), method == "HEAD");
}

}  // namespace vellumo::testing
