#pragma once
// An in-memory reply writer, for testing handlers without a socket.

#include <algorithm>
#include <string>

#include "http/request.h"
#include "http/response.h"

namespace vellumo::testing {

class Recorder final : public http::ResponseWriter {
public:
    http::Headers& header() override { return headers; }
    void writeHeader(int code) override {
        if (written) return;
        written = true;
        status = code;
    }
    Status write(std::string_view data) override {
        writeHeader(200);
        body.append(data);
        return {};
    }
    bool headerWritten() const override { return written; }

    int status = 0;  // 0 until something was written
    http::Headers headers;
    std::string body;
    bool written = false;
};

// A body served from memory in pieces of at most `step` bytes, the way a
// socket hands a body over in arbitrary pieces.
class StringBody final : public http::BodyReader {
public:
    explicit StringBody(std::string text, std::size_t step = 7) : text_(std::move(text)), step_(step) {}
    Result<std::size_t> read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, step_, text_.size() - at_});
        text_.copy(buffer, n, at_);
        at_ += n;
        return n;
    }
    std::size_t consumed() const { return at_; }

private:
    std::string text_;
    std::size_t step_;
    std::size_t at_ = 0;
};

// A request as a handler would get it for `target` ("/path?query").
http::Request makeRequest(std::string method, std::string target);

}  // namespace vellumo::testing
