#include "http/router.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "http/replies.h"
#include "http/url.h"

namespace vellumo::http {

namespace {

[[noreturn]] void misuse(std::string_view what, std::string_view pattern) {
    std::fprintf(stderr, "http: %.*s %.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(pattern.size()), pattern.data());
    std::abort();
}

// The address written into a Location header for `path`.
std::string location(std::string_view path, std::string_view rawQuery) {
    std::string out = escapePath(path);
    if (!rawQuery.empty()) {
        out += '?';
        out += rawQuery;
    }
    return out;
}

}  // namespace

void Router::handle(std::string pattern, Handler handler) {
    if (pattern.empty() || pattern[0] != '/') misuse("invalid pattern", pattern);
    if (!handler) misuse("nil handler for", pattern);
    if (exact_.contains(pattern)) misuse("multiple registrations for", pattern);

    if (pattern.back() == '/') {
        auto pos = std::find_if(subtrees_.begin(), subtrees_.end(),
                                [&](const std::string& p) { return p.size() < pattern.size(); });
        subtrees_.insert(pos, pattern);
    }
    exact_.emplace(std::move(pattern), std::move(handler));
}

const Handler* Router::match(std::string_view path) const {
    if (auto it = exact_.find(path); it != exact_.end()) return &it->second;
    for (const std::string& prefix : subtrees_)
        if (path.starts_with(prefix)) return &exact_.find(prefix)->second;
    return nullptr;
}

bool Router::shouldRedirectToSlash(std::string_view path) const {
    if (path.empty() || exact_.contains(path)) return false;
    std::string withSlash(path);
    withSlash += '/';
    return exact_.contains(withSlash) && path.back() != '/';
}

void Router::serve(ResponseWriter& w, Request& r) {
    if (r.target == "*") {
        // "OPTIONS *" and the like ask about the server itself, which has
        // nothing to say; the connection is not worth keeping either.
        if (r.versionMajor > 1 || (r.versionMajor == 1 && r.versionMinor >= 1)) w.header().set("Connection", "close");
        w.writeHeader(400);
        return;
    }

    // CONNECT names a tunnel rather than a file, so its path is not cleaned.
    std::string path = r.method == "CONNECT" ? r.path : cleanPath(r.path);

    // Checked on the cleaned path, so "/a/../tree" goes to "/tree/" at once.
    if (shouldRedirectToSlash(path)) {
        redirect(w, r, location(path + "/", r.rawQuery), 301);
        return;
    }
    if (path != r.path) {
        redirect(w, r, location(path, r.rawQuery), 301);
        return;
    }

    if (const Handler* handler = match(path)) {
        (*handler)(w, r);
        return;
    }
    notFound(w, r);
}

}  // namespace vellumo::http
