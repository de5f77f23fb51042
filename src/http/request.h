#pragma once
// What a handler sees of one request. The body is a stream: uploads can be
// far larger than memory, so nothing reads it before the handler asks.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/headers.h"
#include "platform/result.h"

namespace vellumo::http {

class Form;

// A stream of bytes: a request body, an upload, a file being served.
class BodyReader {
public:
    virtual ~BodyReader() = default;
    // Reads up to `size` bytes of the body; 0 means the body has ended.
    virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
};

// A body of no bytes, for requests built outside a connection.
class EmptyBody final : public BodyReader {
public:
    Result<std::size_t> read(char*, std::size_t) override { return std::size_t{0}; }
};

struct Request {
    std::string method;
    std::string target;    // the request-target exactly as sent
    std::string path;      // percent-decoded path
    std::string rawPath;   // the path as sent, when that differs from the plain encoding of `path`
    std::string rawQuery;  // without the "?"
    std::string host;      // the Host header, or the host of an absolute-form target
    int versionMajor = 1;
    int versionMinor = 1;
    Headers headers;
    BodyReader* body = nullptr;
    // The parsed multipart form, once a handler has asked for it.
    std::shared_ptr<const Form> form;

    // The first value of a query parameter, percent-decoded, as a browser's
    // form encoding writes it.
    std::optional<std::string> queryValue(std::string_view key) const;
};

}  // namespace vellumo::http
