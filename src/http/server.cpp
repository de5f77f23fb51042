#include "http/server.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <memory>
#include <optional>

#include "http/connection.h"
#include "http/watchdog.h"

namespace vellumo::http {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Errors of the operating system read in lower case inside a sentence.
std::string lowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

}  // namespace

struct Server::Impl {
    Impl(Handler h, ServerLimits l) : handler(std::move(h)), limits(l) {}

    void acceptNext();
    void onAccepted(const boost::system::error_code& ec, tcp::socket socket);
    void connectionEnded();

    Handler handler;
    ServerLimits limits;
    asio::io_context io;
    // Accepted sockets belong to a context that never runs: their threads
    // only make blocking calls, and a socket of `io` would wake the accept
    // thread's reactor for every packet it receives.
    asio::io_context connections;
    tcp::acceptor acceptor{io};
    Watchdog watchdog;

    // Counted under `mutex`: live connection threads, and whether accepting
    // waits for one of them to end.
    std::mutex mutex;
    std::condition_variable allEnded;
    std::size_t live = 0;
    bool acceptPaused = false;
    bool closing = false;
    std::optional<Error> failure;
};

Server::Server(Handler handler, ServerLimits limits) : impl_(std::make_unique<Impl>(std::move(handler), limits)) {}

Server::~Server() { close(); }

Status Server::listen(const std::string& host, std::uint16_t port) {
    const std::string address = host + ":" + std::to_string(port);
    boost::system::error_code ec;
    const auto ip = asio::ip::make_address(host, ec);
    if (ec) return makeError("listen tcp " + address + ": " + lowerFirst(ec.message()));
    const tcp::endpoint endpoint(ip, port);
    auto& acceptor = impl_->acceptor;
    if (acceptor.open(endpoint.protocol(), ec); ec)
        return makeError("listen tcp " + address + ": socket: " + lowerFirst(ec.message()));
    // Lets a restarted service bind while connections of the previous run
    // linger in TIME_WAIT; a port that is being listened on still refuses.
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (acceptor.bind(endpoint, ec); ec) {
        acceptor.close();
        return makeError("listen tcp " + address + ": bind: " + lowerFirst(ec.message()));
    }
    if (acceptor.listen(asio::socket_base::max_listen_connections, ec); ec) {
        acceptor.close();
        return makeError("listen tcp " + address + ": listen: " + lowerFirst(ec.message()));
    }
    return {};
}

std::uint16_t Server::port() const {
    boost::system::error_code ec;
    const auto endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

Status Server::serve() {
    if (!impl_->acceptor.is_open()) return makeError("http: server is not listening");
    impl_->acceptNext();
    impl_->io.run();
    // Accepting has stopped; wait for the connections so that nothing runs
    // on this server after serve() returns.
    std::unique_lock lock(impl_->mutex);
    impl_->allEnded.wait(lock, [this] { return impl_->live == 0; });
    if (impl_->failure) return *impl_->failure;
    return makeError(serverClosed);
}

void Server::close() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->closing) return;
        impl_->closing = true;
    }
    asio::post(impl_->io, [impl = impl_.get()] {
        boost::system::error_code ignored;
        impl->acceptor.close(ignored);
    });
    impl_->watchdog.expireAll();
    std::unique_lock lock(impl_->mutex);
    impl_->allEnded.wait(lock, [this] { return impl_->live == 0; });
}

void Server::Impl::acceptNext() {
    acceptor.async_accept(connections, [this](const boost::system::error_code& ec, tcp::socket socket) {
        onAccepted(ec, std::move(socket));
    });
}

void Server::Impl::onAccepted(const boost::system::error_code& ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (ec) {
        // Running out of descriptors or memory for a moment is no reason to
        // stop serving; anything else is.
        if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space ||
            ec == asio::error::no_memory || ec == asio::error::connection_aborted) {
            acceptNext();
            return;
        }
        std::lock_guard lock(mutex);
        failure = makeError("accept tcp: " + lowerFirst(ec.message()));
        boost::system::error_code ignored;
        acceptor.close(ignored);
        return;
    }
    bool more = true;
    {
        std::lock_guard lock(mutex);
        if (closing) return;
        ++live;
        if (live >= limits.maxConnections) {
            acceptPaused = true;
            more = false;
        }
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::thread([this, s = std::make_unique<tcp::socket>(std::move(socket))]() mutable {
        {
            Watchdog::Entry entry(*s);
            watchdog.add(entry);
            if (!entry.expired()) serveConnection(*s, entry, handler, limits);
            watchdog.remove(entry);
        }
        boost::system::error_code ignoredClose;
        s->close(ignoredClose);
        // Gone before the count drops: once it reaches zero the server, and
        // the context the socket belongs to, may be destroyed.
        s.reset();
        connectionEnded();
    }).detach();
    if (more) acceptNext();
}

void Server::Impl::connectionEnded() {
    std::lock_guard lock(mutex);
    --live;
    if (acceptPaused && !closing) {
        acceptPaused = false;
        asio::post(io, [this] { acceptNext(); });
    }
    if (live == 0) allEnded.notify_all();
}

}  // namespace vellumo::http
