#include "http/url.h"

#include "http/url_syntax.h"
#include "platform/quote.h"

#include <cstdint>

namespace vellumo::http {

namespace {

using urlSyntax::containsControl;
using urlSyntax::isHex;
using urlSyntax::validUserinfo;

// Which part of an address a string belongs to: each part allows a different
// set of bytes unescaped.
enum class Part { path, queryComponent, host, zone, userPassword };

bool isAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

unsigned char unhex(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned char>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned char>(c - 'a' + 10);
    return static_cast<unsigned char>(c - 'A' + 10);
}

bool shouldEscape(unsigned char c, Part part) {
    if (isAlnum(c)) return false;
    if (part == Part::host || part == Part::zone) {
        // Sub-delims of a registered name, the ":" before a port, the
        // brackets around an IPv6 literal, and the few bytes left that a host
        // could not carry escaped either.
        switch (c) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
        case '=': case ':': case '[': case ']': case '<': case '>': case '"':
            return false;
        default:
            break;
        }
    }
    switch (c) {
    case '-': case '_': case '.': case '~':
        return false;
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?': case '@':
        switch (part) {
        case Part::path:
            // The path is handled as a whole, so only "?" would change its meaning.
            return c == '?';
        case Part::userPassword:
            return c == '@' || c == '/' || c == '?' || c == ':';
        case Part::queryComponent:
            return true;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return true;
}

Error escapeError(std::string_view s) { return makeError("invalid URL escape " + platform::quote(s)); }

Result<std::string> unescape(std::string_view s, Part part) {
    std::size_t escapes = 0;
    bool hasPlus = false;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c == '%') {
            ++escapes;
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return escapeError(s.substr(i, 3));
            // A host may escape only bytes outside ASCII; "%25" is allowed
            // because it introduces the zone of an IPv6 literal.
            if (part == Part::host && unhex(s[i + 1]) < 8 && s.substr(i, 3) != "%25")
                return escapeError(s.substr(i, 3));
            if (part == Part::zone) {
                // A zone may escape anything a host could hold unescaped, and
                // the space that Windows puts in interface names.
                auto v = static_cast<unsigned char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
                if (s.substr(i, 3) != "%25" && v != ' ' && shouldEscape(v, Part::host))
                    return escapeError(s.substr(i, 3));
            }
            i += 3;
        } else if (c == '+') {
            hasPlus = part == Part::queryComponent;
            ++i;
        } else {
            if ((part == Part::host || part == Part::zone) && c < 0x80 && shouldEscape(c, part))
                return makeError("invalid character " + platform::quote(s.substr(i, 1)) + " in host name");
            ++i;
        }
    }
    if (escapes == 0 && !hasPlus) return std::string(s);

    std::string out;
    out.reserve(s.size() - 2 * escapes);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            out += static_cast<char>(unhex(s[i + 1]) << 4 | unhex(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += part == Part::queryComponent ? ' ' : '+';
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string escape(std::string_view s, Part part) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ' && part == Part::queryComponent) {
            out += '+';
        } else if (shouldEscape(c, part)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Whether `s` is a usable escaped form of a path: every byte either needs no
// escaping or is one of the sub-delimiters and brackets that browsers send
// as they are.
bool validEncodedPath(std::string_view s) {
    for (char ch : s) {
        switch (ch) {
        case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';':
        case '=': case ':': case '@': case '[': case ']': case '%':
            break;
        default:
            if (shouldEscape(static_cast<unsigned char>(ch), Part::path)) return false;
        }
    }
    return true;
}

// Splits "scheme:rest". A string that does not start with a well-formed
// scheme has none, and all of it is the rest.
Result<std::pair<std::string_view, std::string_view>> splitScheme(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
        if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
            if (i == 0) break;
            continue;
        }
        if (c == ':') {
            if (i == 0) return makeError("missing protocol scheme");
            return std::pair{s.substr(0, i), s.substr(i + 1)};
        }
        break;
    }
    return std::pair{std::string_view{}, s};
}

bool validOptionalPort(std::string_view port) {
    if (port.empty()) return true;
    if (port[0] != ':') return false;
    for (char c : port.substr(1))
        if (c < '0' || c > '9') return false;
    return true;
}

Error invalidPort(std::string_view colonPort) {
    return makeError("invalid port " + platform::quote(colonPort) + " after host");
}

Result<std::string> parseHost(std::string_view host) {
    if (!host.empty() && host[0] == '[') {
        auto close = host.rfind(']');
        if (close == std::string_view::npos) return makeError("missing ']' in host");
        auto colonPort = host.substr(close + 1);
        if (!validOptionalPort(colonPort)) return invalidPort(colonPort);
        auto zone = host.substr(0, close).find("%25");
        if (zone != std::string_view::npos) {
            auto address = unescape(host.substr(0, zone), Part::host);
            if (!address) return address.error();
            auto zoneName = unescape(host.substr(zone, close - zone), Part::zone);
            if (!zoneName) return zoneName.error();
            auto rest = unescape(host.substr(close), Part::host);
            if (!rest) return rest.error();
            return *address + *zoneName + *rest;
        }
    } else if (auto colon = host.rfind(':'); colon != std::string_view::npos) {
        auto colonPort = host.substr(colon);
        if (!validOptionalPort(colonPort)) return invalidPort(colonPort);
    }
    return unescape(host, Part::host);
}

// The host of "userinfo@host:port"; the user information is checked and
// dropped, as nothing here authenticates that way.
Result<std::string> parseAuthority(std::string_view authority) {
    auto at = authority.rfind('@');
    auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
    if (!host || at == std::string_view::npos) return host;
    auto userinfo = authority.substr(0, at);
    if (!validUserinfo(userinfo)) return makeError("net/url: invalid userinfo");
    auto colon = userinfo.find(':');
    auto name = unescape(userinfo.substr(0, colon), Part::userPassword);
    if (!name) return name.error();
    if (colon != std::string_view::npos) {
        auto password = unescape(userinfo.substr(colon + 1), Part::userPassword);
        if (!password) return password.error();
    }
    return host;
}

// Rooted path cleaning, done lexically: "//" and "." disappear, ".." removes
// the segment before it and never climbs above the root.
std::string cleanRooted(std::string_view p) {
    std::string out = "/";
    std::size_t r = 1;
    const std::size_t n = p.size();
    while (r < n) {
        if (p[r] == '/') {
            ++r;
        } else if (p[r] == '.' && (r + 1 == n || p[r + 1] == '/')) {
            ++r;
        } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || p[r + 2] == '/')) {
            r += 2;
            if (out.size() > 1) {
                auto slash = out.rfind('/');
                out.resize(slash == 0 ? 1 : slash);
            }
        } else {
            if (out.size() != 1) out += '/';
            for (; r < n && p[r] != '/'; ++r) out += p[r];
        }
    }
    return out;
}

}  // namespace

namespace urlSyntax {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool containsControl(std::string_view s) {
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < ' ' || c == 0x7F) return true;
    }
    return false;
}

bool validUserinfo(std::string_view s) {
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
        switch (c) {
        case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&': case '\'': case '(':
        case ')': case '*': case '+': case ',': case ';': case '=': case '%': case '@':
            continue;
        default:
            return false;
        }
    }
    return true;
}

}  // namespace urlSyntax

Result<Target> parseRequestTarget(std::string_view target) {
    if (containsControl(target)) return makeError("net/url: invalid control character in URL");
    if (target.empty()) return makeError("empty url");
    // A space would have ended the target on the request line, so one here
    // means the target was put together wrongly.
    if (target.find(' ') != std::string_view::npos) return makeError("invalid URI for request");

    Target out;
    if (target == "*") {
        out.path = "*";
        return out;
    }

    auto split = splitScheme(target);
    if (!split) return split.error();
    auto [scheme, rest] = *split;

    if (auto q = rest.find('?'); q != std::string_view::npos) {
        out.rawQuery = std::string(rest.substr(q + 1));
        rest = rest.substr(0, q);
    }
    // Only an absolute path, or an absolute address with a path, names
    // something a server can route.
    if (!rest.starts_with('/')) return makeError("invalid URI for request");

    if (!scheme.empty() && rest.starts_with("//")) {
        auto authority = rest.substr(2);
        rest = {};
        if (auto slash = authority.find('/'); slash != std::string_view::npos) {
            rest = authority.substr(slash);
            authority = authority.substr(0, slash);
        }
        auto host = parseAuthority(authority);
        if (!host) return host.error();
        out.host = std::move(*host);
    }

    auto path = unescape(rest, Part::path);
    if (!path) return path.error();
    out.path = std::move(*path);
    if (rest != escape(out.path, Part::path) && validEncodedPath(rest)) out.rawPath = std::string(rest);
    return out;
}

std::string cleanPath(std::string_view path) {
    if (path.empty()) return "/";
    std::string rooted;
    if (path[0] != '/') {
        rooted = "/";
        rooted += path;
        path = rooted;
    }
    std::string out = cleanRooted(path);
    if (path.back() == '/' && out != "/") out += '/';
    return out;
}

std::string escapePath(std::string_view path) { return escape(path, Part::path); }

std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view rawQuery) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!rawQuery.empty()) {
        std::string_view pair = rawQuery;
        if (auto amp = rawQuery.find('&'); amp != std::string_view::npos) {
            pair = rawQuery.substr(0, amp);
            rawQuery = rawQuery.substr(amp + 1);
        } else {
            rawQuery = {};
        }
        // Some old forms separated pairs with ";". Reading it either way
        // lets a proxy and this server disagree about the parameters, so
        // such pairs are refused.
        if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
        std::string_view value;
        if (auto eq = pair.find('='); eq != std::string_view::npos) {
            value = pair.substr(eq + 1);
            pair = pair.substr(0, eq);
        }
        auto k = unescape(pair, Part::queryComponent);
        if (!k) continue;
        auto v = unescape(value, Part::queryComponent);
        if (!v) continue;
        out.emplace_back(std::move(*k), std::move(*v));
    }
    return out;
}

std::string pathBase(std::string_view p) {
    if (p.empty()) return ".";
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    if (p == "/") return "/";
    return std::string(p.substr(p.rfind('/') + 1));
}

}  // namespace vellumo::http
