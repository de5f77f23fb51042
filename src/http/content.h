#pragma once
// The static-file responder: serves a file from disk or from memory with
// Content-Length, Last-Modified, byte ranges (one range as 206, several as
// multipart/byteranges, 416 when none can be satisfied), conditional
// requests (If-Match, If-None-Match, If-Modified-Since, If-Unmodified-Since,
// If-Range) and HEAD, as standard HTTP servers do.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "platform/result.h"

namespace vellumo::http {

// Bytes to serve, read at any offset.
class Content {
public:
    virtual ~Content() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to `size` bytes at `offset`; fewer only at the end.
    virtual Result<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size) const = 0;
    // All the bytes, when they are in memory already: they are then written
    // straight from there instead of being copied through a buffer.
    virtual std::optional<std::string_view> bytes() const { return std::nullopt; }
};

// Content held in memory (for example compiled into the program); the bytes
// must outlive the object. Nothing is copied.
class MemoryContent final : public Content {
public:
    explicit MemoryContent(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Result<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size) const override;
    std::optional<std::string_view> bytes() const override { return bytes_; }

private:
    std::string_view bytes_;
};

using ModTime = std::optional<std::chrono::system_clock::time_point>;

// Serves `content`. The Content-Type is kept when the handler set one;
// otherwise it comes from the extension of `name`, else from sniffing the
// first 512 bytes. A Content-Type set to "" means "no type, do not guess":
// none is sent. Without a modification time (or with the Unix epoch, which
// marks an unknown one) no Last-Modified is sent and the date conditions are
// ignored. An ETag the handler set takes part in If-Match, If-None-Match and
// If-Range. Error replies drop Cache-Control, Content-Encoding, ETag and
// Last-Modified, which were meant for the content.
void serveContent(ResponseWriter& w, const Request& request, std::string_view name, ModTime modTime,
                  const Content& content);

// Serves the regular file at `path` with its modification time. A missing
// file answers 404 "404 page not found", one that cannot be read 403 or 500,
// as plain text, without the caching headers set for the file. A request
// path with a ".." segment is refused (400 "invalid URL path") and one
// ending in "/index.html" is redirected to "./", as common servers do. A
// directory is served as its index.html, else as a plain HTML list of its
// entries; its request path must end in "/" (else a redirect adds it).
void serveFile(ResponseWriter& w, const Request& request, const std::string& path);

// The media type for a file-name extension such as ".pdf" (letter case
// ignored), or "" when unknown.
std::string_view mediaTypeByExtension(std::string_view extension);

// The media type of `data` by the standard content-sniffing algorithm
// (WHATWG MIME Sniffing), looking at no more than 512 bytes;
// "application/octet-stream" when nothing matches.
std::string_view detectContentType(std::string_view data);

}  // namespace vellumo::http
