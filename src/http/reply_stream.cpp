/*
 * Writes one reply: writeHeader fixes the status and reads any declared Content-Length, write
 * holds body bytes in held_ up to holdLimit, and finish sends the head with the exact length plus
 * the held bytes in one go. A body that outgrows holdLimit makes write send the head early; the
 * rest then goes out chunked, raw under a declared length, or raw until close on HTTP/1.0. Every
 * socket write passes through sendRaw, whose first failure sets failed_ so that all later writes
 * refuse and reusable() turns false.
 */
#include "http/reply_stream.h"

#include <array>
#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>
#include <charconv>
#include <chrono>

#include "http/date.h"
#include "http/status.h"

namespace vellumo::http {

namespace {

// Held-back body bytes before the reply is streamed instead.
constexpr std::size_t holdLimit = 64 * 1024;

// Empty text, trailing characters or a value beyond uint64 give nullopt, so a bad Content-Length
// counts as undeclared.
std::optional<std::uint64_t> parseLength(std::string_view text) {
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

// Twenty-four chars hold any uint64 in base 10 (20 digits) or 16, so to_chars cannot fail here.
void appendNumber(std::string& out, std::uint64_t n, int base = 10) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, base);
    (void)ec;
    out.append(buf, end);
}

// The Date header changes once a second; formatting it per reply would be
// wasted work on a busy keep-alive connection.
std::string currentDate() {
    // Per-thread cache needs no lock; the caller gets a copy.
    thread_local std::chrono::system_clock::time_point cachedSecond;
    thread_local std::string cached;
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // The empty check forces formatting on a thread's first call.
    if (now != cachedSecond || cached.empty()) {
        cachedSecond = now;
        cached = formatHttpDate(now);
    }
    return cached;
}

}  // namespace

ReplyStream::ReplyStream(Socket& socket, Options options)
    : socket_(socket), options_(options), keepAlive_(options.keepAlive) {}

void ReplyStream::writeHeader(int status) {
    // The first status wins, so the implicit 200 from write or finish never overrides the
    // handler's.
    if (status_ != 0) return;
    status_ = status;
    // Read only here: a Content-Length changed after the status does not count as declared.
    if (auto length = headers_.get("Content-Length")) declaredLength_ = parseLength(*length);
}

bool ReplyStream::bodyAllowed() const {
    return !(status_ >= 100 && status_ < 200) && status_ != 204 && status_ != 304;
}

Status ReplyStream::write(std::string_view data) {
    writeHeader(200);
    if (failed_) return makeError("http: connection has been closed");
    if (!bodyAllowed()) return makeError("http: request method or response status code does not allow body");
    if (declaredLength_ && bodyBytes_ + data.size() > *declaredLength_)
        return makeError("http: wrote more than the declared Content-Length");
    bodyBytes_ += data.size();
    // HEAD still counts bytes, so finish can report the length a GET would have.
    if (options_.head || data.empty()) return {};

    if (!sent_) {
        // Example: a 40 KiB write is held; a following 30 KiB write would make 70 KiB, so the head
        // goes out and both travel as one piece.
        if (held_.size() + data.size() <= holdLimit) {
            held_.append(data);
            return {};
        }
        if (auto st = sendHead(false); !st) return st;
        if (!held_.empty()) {
            std::string piece;
            piece.swap(held_);
            piece.append(data);
            return sendBody(piece);
        }
    }
    return sendBody(data);
}

// A 4096-byte piece is framed "1000\r\n", data, "\r\n" in one gathered write, without copying
// data.
Status ReplyStream::sendBody(std::string_view data) {
    if (!chunked_) return sendRaw(data);
    std::string size;
    appendNumber(size, data.size(), 16);
    size += "\r\n";
    return sendRaw(size, data, "\r\n");
}

Status ReplyStream::sendHead(bool lengthKnown) {
    sent_ = true;
    std::string head;
    head.reserve(256);
    head += options_.http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    appendNumber(head, static_cast<std::uint64_t>(status_));
    head += ' ';
    head += statusText(status_);
    head += "\r\n";

    const bool allowed = bodyAllowed();
    // Statuses without a body must not announce one.
    if (!allowed) {
        headers_.remove("Content-Length");
        headers_.remove("Transfer-Encoding");
    } else if (!declaredLength_) {
        headers_.remove("Content-Length");
        if (lengthKnown) {
            std::string n;
            appendNumber(n, bodyBytes_);
            headers_.set("Content-Length", std::move(n));
        } else if (options_.http10) {
            // An HTTP/1.0 client can only find the end of an unknown-length body
            // by the connection closing.
            keepAlive_ = false;
        } else {
            chunked_ = true;
            headers_.set("Transfer-Encoding", "chunked");
        }
    }
    // HTTP/1.1 keeps the connection by default; HTTP/1.0 needs it stated.
    if (!keepAlive_) {
        headers_.set("Connection", "close");
    } else if (options_.http10) {
        headers_.set("Connection", "keep-alive");
    }
    if (!headers_.has("Date")) headers_.add("Date", currentDate());

    for (const auto& [name, value] : headers_.fields()) {
        head += name;
        head += ": ";
        // A value may not carry line breaks into the header block.
        for (char c : value) head += (c == '\r' || c == '\n') ? ' ' : c;
        head += "\r\n";
    }
    head += "\r\n";
    return sendRaw(head);
}

Status ReplyStream::sendRaw(std::string_view a, std::string_view b, std::string_view c) {
    if (failed_) return makeError("http: connection has been closed");
    const std::array<boost::asio::const_buffer, 3> pieces{boost::asio::buffer(a.data(), a.size()),
                                                          boost::asio::buffer(b.data(), b.size()),
                                                          boost::asio::buffer(c.data(), c.size())};
    boost::system::error_code ec;
    boost::asio::write(socket_, pieces, ec);
    if (ec) {
        // Sticky: the stream is no longer usable after a partial write.
        failed_ = true;
        return makeError("write tcp: " + ec.message());
    }
    return {};
}

Status ReplyStream::finish() {
    writeHeader(200);
    // Nothing sent yet means the whole body sits in held_, so bodyBytes_ is its exact length.
    if (!sent_) {
        if (declaredLength_ && *declaredLength_ != bodyBytes_ && !options_.head) {
            // The handler promised more than it wrote: the client would wait
            // for bytes that never come, so end the connection instead.
            keepAlive_ = false;
        }
        if (auto st = sendHead(true); !st) return st;
        std::string pending;
        pending.swap(held_);
        if (!pending.empty()) return sendRaw(pending);
        return {};
    }
    // A zero-size chunk ends a chunked body.
    if (chunked_) return sendRaw("0\r\n\r\n");
    // write rejects excess bytes, so a mismatch here means fewer were sent than declared; the
    // connection cannot be reused.
    if (declaredLength_ && *declaredLength_ != bodyBytes_ && !options_.head) failed_ = true;
    return {};
}

}  // namespace vellumo::http
