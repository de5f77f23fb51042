#include "http/directory_listing.h"

#include "http/replies.h"
#include "http/url.h"

namespace vellumo::http {
namespace {

// A link to an entry, relative to the directory.
std::string entryLink(std::string_view name) {
    if (name == "*") return "*";
    std::string escaped = escapePath(name);
    // "a:b" would read as a URL with the scheme "a".
    const std::string_view first = std::string_view(escaped).substr(0, escaped.find('/'));
    if (first.find(':') != std::string_view::npos) escaped.insert(0, "./");
    return escaped;
}

}  // namespace

void writeDirectoryListing(ResponseWriter& w, std::span<const std::string> names) {
    w.header().set("Content-Type", "text/html; charset=utf-8");
    std::string page = "<!doctype html>\n<meta name=\"viewport\" content=\"width=device-width\">\n<pre>\n";
    for (const std::string& name : names) {
        page += "<a href=\"";
        page += entryLink(name);
        page += "\">";
        page += htmlEscape(name);
        page += "</a>\n";
    }
    page += "</pre>\n";
    // A failed write means the client is gone.
    static_cast<void>(w.write(page));
}

}  // namespace vellumo::http
