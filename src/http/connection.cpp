#include "http/connection.h"

#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "http/reply_stream.h"
#include "http/url.h"

namespace vellumo::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using Parser = bhttp::request_parser<bhttp::buffer_body>;

namespace {

// Unread body bytes the server will skip to keep a connection alive after a
// handler that did not read its whole body; more than this ends the connection.
constexpr std::size_t maxDrainBytes = 256 * 1024;

// How long a closing connection keeps reading what the client still sends,
// so that the kernel does not answer those bytes with a reset that destroys
// the reply before the client has read it.
constexpr auto lingerTime = std::chrono::milliseconds(500);

// Room in the connection's buffer while a chunked body is read. The parser
// reads no more than the buffer's free capacity at once, and after the
// headers that is a few hundred bytes: a large upload would cost a system
// call per line.
constexpr std::size_t bodyReadRoom = 64 * 1024;

class RequestBody final : public BodyReader {
public:
    RequestBody(Socket& socket, beast::flat_buffer& buffer, Parser& parser, Watchdog::Entry& deadline,
                Clock::time_point readDeadline, Clock::time_point writeDeadline)
        : socket_(socket),
          buffer_(buffer),
          parser_(parser),
          deadline_(deadline),
          readDeadline_(readDeadline),
          writeDeadline_(writeDeadline),
          counted_(!parser.chunked()),
          left_(counted_ ? parser.content_length().value_or(0) : 0) {}

    // The client waits for "100 Continue" before it sends the body.
    void expectContinue(const ReplyStream* reply) {
        continueReply_ = reply;
    }
    bool continuePending() const { return continueReply_ != nullptr; }

    bool done() const { return counted_ ? left_ == 0 : parser_.is_done(); }
    bool failed() const { return failed_; }

    Result<std::size_t> read(char* out, std::size_t size) override {
        if (failed_) return makeError(error_);
        if (size == 0 || done()) return std::size_t{0};
        if (continueReply_) {
            // Once the reply has begun, the client has its answer and a
            // "100 Continue" would be out of place.
            if (continueReply_->started()) return fail("http: invalid Read on closed Body");
            continueReply_ = nullptr;
            boost::system::error_code ec;
            boost::asio::write(socket_, boost::asio::buffer("HTTP/1.1 100 Continue\r\n\r\n", 25), ec);
            if (ec) return fail("write tcp: " + ec.message());
        }
        return counted_ ? readCounted(out, size) : readChunked(out, size);
    }

    // Skips what the handler left unread, within reason.
    bool drain() {
        char scratch[16 * 1024];
        std::size_t skipped = 0;
        while (!done()) {
            auto got = read(scratch, sizeof scratch);
            if (!got) return false;
            skipped += *got;
            if (skipped > maxDrainBytes) return false;
        }
        return true;
    }

private:
    // A body of known length needs no parser: once the bytes that came with
    // the header are used up, the socket reads straight into the caller's
    // buffer. That spares a large upload a copy of every byte, and a read
    // may fill all of the caller's room instead of the parser's buffer.
    // Nothing past the body is read, so a pipelined request stays intact.
    Result<std::size_t> readCounted(char* out, std::size_t size) {
        if (size > left_) size = static_cast<std::size_t>(left_);
        if (buffer_.size() > 0) {
            const std::size_t n = boost::asio::buffer_copy(boost::asio::buffer(out, size), buffer_.data());
            buffer_.consume(n);
            left_ -= n;
            return n;
        }
        deadline_.setDeadline(readDeadline_);
        boost::system::error_code ec;
        const std::size_t got = socket_.read_some(boost::asio::buffer(out, size), ec);
        deadline_.setDeadline(writeDeadline_);
        if (ec) return failRead(ec);
        left_ -= got;
        return got;
    }

    Result<std::size_t> readChunked(char* out, std::size_t size) {
        deadline_.setDeadline(readDeadline_);
        if (buffer_.capacity() < bodyReadRoom) buffer_.reserve(bodyReadRoom);
        for (;;) {
            parser_.get().body().data = out;
            parser_.get().body().size = size;
            boost::system::error_code ec;
            bhttp::read_some(socket_, buffer_, parser_, ec);
            if (ec == bhttp::error::need_buffer) ec = {};
            const std::size_t got = size - parser_.get().body().size;
            if (ec) {
                deadline_.setDeadline(writeDeadline_);
                return failRead(ec);
            }
            if (got > 0 || parser_.is_done()) {
                deadline_.setDeadline(writeDeadline_);
                return got;
            }
        }
    }

    Result<std::size_t> failRead(const boost::system::error_code& ec) {
        if (deadline_.expired()) return fail("i/o timeout");
        if (ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message ||
            ec == boost::asio::error::eof)
            return fail("unexpected EOF");
        return fail(ec.message());
    }

    Result<std::size_t> fail(std::string message) {
        failed_ = true;
        error_ = std::move(message);
        return makeError(error_);
    }

    Socket& socket_;
    beast::flat_buffer& buffer_;
    Parser& parser_;
    Watchdog::Entry& deadline_;
    Clock::time_point readDeadline_;
    Clock::time_point writeDeadline_;
    const bool counted_;   // framed by Content-Length (or without a body)
    std::uint64_t left_;   // of a counted body, the bytes not yet read
    const ReplyStream* continueReply_ = nullptr;
    bool failed_ = false;
    std::string error_;
};

// The plain-text answer to a request the server refuses before any handler
// sees it. The connection ends afterwards.
void refuse(Socket& socket, std::string_view statusLine) {
    std::string reply = "HTTP/1.1 ";
    reply += statusLine;
    reply += "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n";
    reply += statusLine;
    boost::system::error_code ignored;
    boost::asio::write(socket, boost::asio::buffer(reply), ignored);
}

bool isDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Framing that two parties could read differently is how requests are
// smuggled past a proxy: accept only one unambiguous way to find the body's end.
bool ambiguousFraming(const Headers& headers) {
    const auto lengths = headers.values("Content-Length");
    const auto codings = headers.values("Transfer-Encoding");
    if (lengths.size() > 1 || codings.size() > 1) return true;
    if (!lengths.empty() && !codings.empty()) return true;
    if (!lengths.empty() && !isDigits(lengths.front())) return true;
    if (!codings.empty() && !equalsIgnoreCase(codings.front(), "chunked")) return true;
    return false;
}

// Checks that the server makes of every request before a handler sees it;
// returns the status line to refuse it with, or nothing.
std::optional<std::string_view> refusal(const Request& request, bool http11) {
    if (request.versionMajor != 1) return "505 HTTP Version Not Supported";
    const auto hosts = request.headers.values("Host");
    if (hosts.size() > 1) return "400 Bad Request: too many Host headers";
    if (http11 && hosts.empty()) return "400 Bad Request: missing required Host header";
    if (ambiguousFraming(request.headers)) return "400 Bad Request";
    return std::nullopt;
}

// Ends a connection without losing the reply that was just written.
void closeGracefully(Socket& socket, Watchdog::Entry& deadline) {
    boost::system::error_code ec;
    socket.shutdown(Socket::shutdown_send, ec);
    if (ec) return;
    deadline.setDeadline(Clock::now() + lingerTime);
    char scratch[4096];
    while (!ec) socket.read_some(boost::asio::buffer(scratch), ec);
}

}  // namespace

void serveConnection(Socket& socket, Watchdog::Entry& deadline, const Handler& handler,
                     const ServerLimits& limits) {
    beast::flat_buffer buffer;
    bool first = true;
    for (;;) {
        if (!first && buffer.size() == 0) {
            // Between requests the idle limit applies; the header limit starts
            // with the next request's first byte.
            deadline.setDeadline(Clock::now() + limits.idle);
            boost::system::error_code ec;
            const std::size_t n = socket.read_some(buffer.prepare(4096), ec);
            if (ec || n == 0) return;
            buffer.commit(n);
        }
        first = false;
        const auto start = Clock::now();
        deadline.setDeadline(start + limits.readHeader);

        Parser parser;
        parser.header_limit(static_cast<std::uint32_t>(limits.maxHeaderBytes));
        // Handlers set their own caps. (Beast 1.74 compares a disabled limit
        // wrongly and refuses every body, hence the largest number instead.)
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        boost::system::error_code ec;
        try {
            bhttp::read_header(socket, buffer, parser, ec);
        } catch (const std::length_error&) {
            // A single field too large for the parser to hold.
            ec = bhttp::error::header_limit;
        }
        if (ec) {
            if (deadline.expired() || ec == bhttp::error::end_of_stream) return;
            if (ec == bhttp::error::header_limit) {
                refuse(socket, "431 Request Header Fields Too Large");
            } else if (ec != boost::asio::error::connection_reset) {
                refuse(socket, "400 Bad Request");
            }
            closeGracefully(socket, deadline);
            return;
        }

        const auto writeDeadline = Clock::now() + limits.writeReply;
        deadline.setDeadline(writeDeadline);
        auto& message = parser.get();
        Request request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.versionMajor = static_cast<int>(message.version() / 10);
        request.versionMinor = static_cast<int>(message.version() % 10);
        for (const auto& field : message) request.headers.add(std::string(field.name_string()), std::string(field.value()));
        const bool http11 = request.versionMajor == 1 && request.versionMinor >= 1;

        if (auto refused = refusal(request, http11)) {
            refuse(socket, *refused);
            closeGracefully(socket, deadline);
            return;
        }
        auto target = parseRequestTarget(request.target);
        if (!target) {
            refuse(socket, "400 Bad Request");
            closeGracefully(socket, deadline);
            return;
        }
        request.path = std::move(target->path);
        request.rawPath = std::move(target->rawPath);
        request.rawQuery = std::move(target->rawQuery);
        request.host = !target->host.empty() ? std::move(target->host)
                                             : std::string(request.headers.get("Host").value_or(""));

        const auto expect = request.headers.get("Expect");
        const bool expectContinue = http11 && expect && equalsIgnoreCase(*expect, "100-continue");
        if (expect && !expect->empty() && !expectContinue) {
            refuse(socket, "417 Expectation Failed");
            closeGracefully(socket, deadline);
            return;
        }

        RequestBody body(socket, buffer, parser, deadline, start + limits.readRequest, writeDeadline);
        request.body = &body;
        ReplyStream reply(socket, {.head = request.method == "HEAD",
                                   .http10 = !http11,
                                   .keepAlive = message.keep_alive()});
        if (expectContinue && !body.done()) body.expectContinue(&reply);

        bool handlerFailed = false;
        try {
            handler(reply, request);
        } catch (...) {
            // A handler that throws has broken its contract; the client still
            // gets one answer, and the connection ends.
            handlerFailed = true;
        }

        if (handlerFailed) {
            if (!reply.started()) {
                ReplyStream fallback(socket, {.head = false, .http10 = !http11, .keepAlive = false});
                fallback.header().set("Content-Type", "text/plain; charset=utf-8");
                fallback.writeHeader(500);
                (void)fallback.write("Internal Server Error\n");
                (void)fallback.finish();
            }
            closeGracefully(socket, deadline);
            return;
        }

        // A client still waiting for "100 Continue" never sent its body, so
        // there is nothing to skip, but the connection cannot be reused.
        if (body.continuePending() || body.failed() || !body.drain()) reply.closeAfterReply();
        if (!reply.finish() || !reply.reusable()) {
            closeGracefully(socket, deadline);
            return;
        }
    }
}

}  // namespace vellumo::http
