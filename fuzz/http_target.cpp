// Feeds arbitrary bytes to the request-target parser and the router, and
// checks the properties routing relies on: a cleaned path is canonical, an
// escaped path reads back as itself, and a redirect from the router lands on
// a path the router serves without redirecting again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "http/router.h"
#include "http/url.h"

namespace {

namespace http = vellumo::http;

// Aborting makes the fuzzer record the current input as a crash.
void require(bool condition) {
    if (!condition) std::abort();
}

// Keeps only the first status and discards the body. A write with no status set counts as 200.
class Sink final : public http::ResponseWriter {
public:
    http::Headers& header() override { return headers; }
    void writeHeader(int code) override {
        if (status == 0) status = code;
    }
    vellumo::Status write(std::string_view) override {
        writeHeader(200);
        return {};
    }
    bool headerWritten() const override { return status != 0; }

    http::Headers headers;
    int status = 0;
};

// The path must begin with '/', hold no empty segment inside it and no "." or ".." segment. A
// trailing slash is allowed: "/a/" ends with an empty last segment and passes. "/a/./b" fails.
bool isCanonical(std::string_view path) {
    if (!path.starts_with('/') || path.find("//") != std::string_view::npos) return false;
    for (std::size_t start = 1; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

// cleanPath must give a canonical path and leave it unchanged when applied again. For an absolute
// path, escapePath followed by parseRequestTarget must give back the same path, with rawPath and
// rawQuery both empty.
void checkPath(std::string_view path) {
    std::string clean = http::cleanPath(path);
    require(isCanonical(clean));
    require(http::cleanPath(clean) == clean);

    if (path.starts_with('/')) {
        auto back = http::parseRequestTarget(http::escapePath(path));
        require(back.ok());
        require(back->path == path);
        require(back->rawPath.empty());
        require(back->rawQuery.empty());
    }
}

// Built once, on the first call. Every handler answers 200, so any other status comes from the
// router itself.
http::Router& router() {
    static http::Router r = [] {
        http::Router built;
        for (const char* pattern : {"/", "/desktop/", "/api/items", "/api/items/", "/api/items/special/", "/exact"})
            built.handle(pattern, [](http::ResponseWriter& w, http::Request&) { w.writeHeader(200); });
        return built;
    }();
    return r;
}

// The target keeps the raw text; the path, raw path, query and host come from the parse.
http::Request requestFor(std::string_view target, http::Target parsed) {
    http::Request r;
    r.method = "GET";
    r.target = std::string(target);
    r.path = std::move(parsed.path);
    r.rawPath = std::move(parsed.rawPath);
    r.rawQuery = std::move(parsed.rawQuery);
    r.host = std::move(parsed.host);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // The bytes as an already decoded path.
    checkPath(input);

    // Input that does not parse ends the case.
    auto target = http::parseRequestTarget(input);
    if (!target.ok()) return 0;
    const auto& path = target->path;
    // The path is either "*", empty or absolute.
    require(path == "*" || path.empty() || path.starts_with('/'));
    checkPath(path);
    // A raw path must parse again to the same decoded path and keep itself as its raw form.
    if (!target->rawPath.empty()) {
        auto again = http::parseRequestTarget(target->rawPath);
        require(again.ok());
        require(again->path == path);
        require(again->rawPath == target->rawPath);
    }
    // Decoding never lengthens the text.
    for (const auto& [key, value] : http::parseQuery(target->rawQuery))
        require(key.size() + value.size() <= target->rawQuery.size());

    auto request = requestFor(input, *target);
    Sink first;
    router().serve(first, request);
    // Only these four statuses may come from the router; the checks below run only after a 301.
    require(first.status == 200 || first.status == 301 || first.status == 400 || first.status == 404);
    if (first.status != 301) return 0;

    // A router redirect stays on this server and is final.
    auto location = first.headers.get("Location");
    require(location.has_value());
    // Starting with a single '/' rules out "//host" forms that would point at another server.
    require(location->starts_with('/') && !location->starts_with("//"));
    std::string next(*location);
    auto followed = http::parseRequestTarget(next);
    require(followed.ok());
    require(isCanonical(followed->path));
    auto second = requestFor(next, *followed);
    Sink after;
    router().serve(after, second);
    // A 301 here would mean the redirect target redirects again.
    require(after.status == 200 || after.status == 404);
    return 0;
}
