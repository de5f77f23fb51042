#pragma once
// An in-memory reply writer, for testing handlers without a socket.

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

// A request as a handler would get it for `target` ("/path?query").
http::Request makeRequest(std::string method, std::string target);

}  // namespace vellumo::testing
