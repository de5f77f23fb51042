#pragma once
// Dispatches each request to the handler registered for its path, after
// sending clients with an unclean path to the canonical one.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "http/handler.h"

namespace vellumo::http {

class Router {
public:
    // "/x" matches exactly "/x"; "/x/" matches itself and every path below
    // it. The longest (most specific) matching pattern wins; registration
    // order does not matter. A pattern must start with "/", and registering
    // the same pattern twice is a programming error that stops the program.
    void handle(std::string pattern, Handler handler);

    // A request for "/x" where only "/x/" is registered is redirected there;
    // a path with "//", "." or ".." segments is redirected to its clean form
    // (the query kept); anything unmatched gets a 404.
    void serve(ResponseWriter& w, Request& r);

private:
    const Handler* match(std::string_view path) const;
    bool shouldRedirectToSlash(std::string_view path) const;

    std::map<std::string, Handler, std::less<>> exact_;
    // The patterns that end in "/", longest first.
    std::vector<std::string> subtrees_;
};

}  // namespace vellumo::http
