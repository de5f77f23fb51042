#pragma once
// Request addresses: parsing the request-target, cleaning paths and reading
// query strings the way browsers and standard servers agree on.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace vellumo::http {

struct Target {
    std::string path;      // percent-decoded
    std::string rawPath;   // as sent, only when it differs from escapePath(path)
    std::string rawQuery;  // without the "?"
    std::string host;      // from an absolute-form target, else empty
};

// Parses an origin-form ("/a/b?q"), absolute-form ("http://h/a?q") or
// asterisk-form ("*") request-target.
Result<Target> parseRequestTarget(std::string_view target);

// The canonical path for routing: rooted, no "." or ".." segments, no doubled
// slashes, a trailing slash kept.
std::string cleanPath(std::string_view path);

// The last element of a slash-separated path, trailing slashes ignored:
// "/a/b/" gives "b", "/" gives "/" and "" gives ".".
std::string pathBase(std::string_view path);

// The path written for a Location header or a link.
std::string escapePath(std::string_view path);

// key=value pairs split at "&", "+" read as a space, percent-decoded; pairs
// that do not decode, or whose key holds ";", are dropped.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view rawQuery);

}  // namespace vellumo::http
