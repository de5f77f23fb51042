#pragma once
// The reply writer handed to handlers. Headers can be changed until the
// status is written; a body may then follow in any number of pieces.

#include <string_view>

#include "http/headers.h"
#include "platform/result.h"

namespace vellumo::http {

class ResponseWriter {
public:
    virtual ~ResponseWriter() = default;
    virtual Headers& header() = 0;
    // Sends the status line and headers; later calls are ignored.
    virtual void writeHeader(int status) = 0;
    // Writes body bytes, sending status 200 first if no status was written.
    virtual Status write(std::string_view data) = 0;
    virtual bool headerWritten() const = 0;
};

}  // namespace vellumo::http
