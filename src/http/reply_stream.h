#pragma once
// The reply writer of one request on a connection. Small replies are held
// back until the handler returns so they go out with a Content-Length in one
// write; a reply that outgrows the buffer is streamed, chunked unless the
// handler declared its length.

#include <cstdint>
#include <optional>
#include <string>

#include "http/response.h"
#include "http/socket.h"

namespace vellumo::http {

class ReplyStream final : public ResponseWriter {
public:
    struct Options {
        bool head = false;          // a HEAD request: headers only
        bool http10 = false;        // the request was HTTP/1.0: no chunked coding
        bool keepAlive = true;      // the client asked to keep the connection
    };

    ReplyStream(Socket& socket, Options options);

    Headers& header() override { return headers_; }
    void writeHeader(int status) override;
    Status write(std::string_view data) override;
    bool headerWritten() const override { return status_ != 0; }

    // Asks for the connection to end after this reply.
    void closeAfterReply() { keepAlive_ = false; }
    // Sends whatever is still held back and ends the reply.
    Status finish();
    // Whether the connection may carry another request after finish().
    bool reusable() const { return keepAlive_ && !failed_; }
    bool started() const { return sent_; }

private:
    bool bodyAllowed() const;
    Status sendHead(bool lengthKnown);
    Status sendBody(std::string_view data);
    Status sendRaw(std::string_view a, std::string_view b = {}, std::string_view c = {});

    Socket& socket_;
    Options options_;
    Headers headers_;
    int status_ = 0;
    bool sent_ = false;      // status line and headers are on the wire
    bool chunked_ = false;
    bool failed_ = false;
    bool keepAlive_;
    std::optional<std::uint64_t> declaredLength_;
    std::uint64_t bodyBytes_ = 0;  // body bytes the handler wrote
    std::string held_;
};

}  // namespace vellumo::http
