#include "http/replies.h"

#include <string>

#include "http/status.h"
#include "http/url_syntax.h"

namespace vellumo::http {

namespace {

using urlSyntax::containsControl;
using urlSyntax::isHex;
using urlSyntax::validUserinfo;

bool hasBadEscape(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') continue;
        if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return true;
        i += 2;
    }
    return false;
}

// Whether `url` is a well-formed reference with neither a scheme nor a host,
// i.e. one that a redirect resolves against the request path. Anything else,
// malformed ones included, is sent exactly as given.
bool isLocalReference(std::string_view url) {
    std::string_view fragment;
    if (auto hash = url.find('#'); hash != std::string_view::npos) {
        fragment = url.substr(hash + 1);
        url = url.substr(0, hash);
    }
    if (containsControl(url)) return false;

    for (std::size_t i = 0; i < url.size(); ++i) {
        char c = url[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            if (i == 0) break;
            continue;
        }
        // A scheme, or a ":" where a scheme would start: either way not local.
        if (c == ':') return false;
        break;
    }

    std::string_view rest = url.substr(0, url.find('?'));
    if (!rest.starts_with('/')) {
        // "a:b/c" cannot be a relative path: it would read as a scheme.
        if (rest.substr(0, rest.find('/')).find(':') != std::string_view::npos) return false;
    }
    if (rest.starts_with("//") && !rest.starts_with("///")) {
        auto authority = rest.substr(2);
        auto slash = authority.find('/');
        rest = slash == std::string_view::npos ? std::string_view{} : authority.substr(slash);
        authority = authority.substr(0, slash);
        auto at = authority.rfind('@');
        if (at == std::string_view::npos) return authority.empty() && !hasBadEscape(rest) && !hasBadEscape(fragment);
        if (at + 1 != authority.size()) return false;
        auto userinfo = authority.substr(0, at);
        if (!validUserinfo(userinfo) || hasBadEscape(userinfo)) return false;
    }
    return !hasBadEscape(rest) && !hasBadEscape(fragment);
}

// Lexical path cleaning for rooted and relative paths alike: a relative path
// keeps the ".." segments that climb above its start.
std::string cleanAnyPath(std::string_view p) {
    if (p.empty()) return ".";
    const bool rooted = p[0] == '/';
    const std::size_t n = p.size();
    std::string out;
    std::size_t r = 0;
    std::size_t dotdot = 0;  // where ".." may no longer remove a segment
    if (rooted) {
        out = "/";
        r = dotdot = 1;
    }
    while (r < n) {
        if (p[r] == '/') {
            ++r;
        } else if (p[r] == '.' && (r + 1 == n || p[r + 1] == '/')) {
            ++r;
        } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || p[r + 2] == '/')) {
            r += 2;
            if (out.size() > dotdot) {
                std::size_t w = out.size() - 1;
                while (w > dotdot && out[w] != '/') --w;
                out.resize(w);
            } else if (!rooted) {
                if (!out.empty()) out += '/';
                out += "..";
                dotdot = out.size();
            }
        } else {
            if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out += '/';
            for (; r < n && p[r] != '/'; ++r) out += p[r];
        }
    }
    return out.empty() ? "." : out;
}

// Header values must be ASCII; bytes beyond it are percent-encoded, while
// existing escapes stay as they are.
std::string hexEscapeNonAscii(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::string htmlEscape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&#34;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

void error(ResponseWriter& w, std::string_view text, int code) {
    Headers& h = w.header();
    // A length set for the reply that was planned would not fit this one.
    h.remove("Content-Length");
    h.set("Content-Type", "text/plain; charset=utf-8");
    h.set("X-Content-Type-Options", "nosniff");
    w.writeHeader(code);
    std::string body(text);
    body += '\n';
    // A failed write means the client is gone; there is no one left to tell.
    static_cast<void>(w.write(body));
}

void notFound(ResponseWriter& w, Request&) { error(w, "404 page not found", 404); }

void redirect(ResponseWriter& w, Request& r, std::string_view target, int code) {
    std::string url(target);
    if (isLocalReference(url)) {
        // Clients resolve relative locations themselves, but not all of them
        // the same way; an absolute path leaves no room for doubt.
        std::string_view oldPath = r.path.empty() ? std::string_view("/") : std::string_view(r.path);
        if (url.empty() || url[0] != '/') {
            auto dir = oldPath.substr(0, oldPath.rfind('/') + 1);
            url.insert(0, dir);
        }
        std::string query;
        if (auto q = url.find('?'); q != std::string::npos) {
            query = url.substr(q);
            url.resize(q);
        }
        const bool trailing = !url.empty() && url.back() == '/';
        url = cleanAnyPath(url);
        if (trailing && url.back() != '/') url += '/';
        url += query;
    }

    Headers& h = w.header();
    // A handler that chose a Content-Type has its own body in mind.
    const bool hadContentType = h.has("Content-Type");
    h.set("Location", hexEscapeNonAscii(url));
    if (!hadContentType && (r.method == "GET" || r.method == "HEAD")) h.set("Content-Type", "text/html; charset=utf-8");
    w.writeHeader(code);

    // Old clients that do not follow redirects show this link instead. POST
    // and HEAD replies carry no body.
    if (!hadContentType && r.method == "GET") {
        std::string body = "<a href=\"" + htmlEscape(url) + "\">";
        body += statusText(code);
        body += "</a>.\n\n";
        static_cast<void>(w.write(body));
    }
}

void localRedirect(ResponseWriter& w, const Request& r, std::string location) {
    if (!r.rawQuery.empty()) {
        location += '?';
        location += r.rawQuery;
    }
    w.header().set("Location", std::move(location));
    w.writeHeader(301);
}

}  // namespace vellumo::http
