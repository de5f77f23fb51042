#pragma once
// The standard replies every handler shares: plain-text errors, "not found"
// and redirects, byte for byte as browsers already see them from common
// servers.

#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"

namespace vellumo::http {

// Replies with `code` and `text` plus a newline as plain text, replacing any
// Content-Type and dropping any Content-Length set for a reply that was
// planned before the error.
void error(ResponseWriter& w, std::string_view text, int code);

// The 404 reply: "404 page not found".
void notFound(ResponseWriter& w, Request& r);

// Redirects to `url`, which may be relative to the request path; a relative
// one is made absolute and cleaned of "." and ".." first. A GET also gets a
// small HTML body with the link, for clients that do not follow redirects.
void redirect(ResponseWriter& w, Request& r, std::string_view url, int code);

// A permanent redirect to `location`, kept relative so that it works wherever
// the handler is mounted; the request's query string is carried over.
void localRedirect(ResponseWriter& w, const Request& r, std::string location);

// Text made safe to stand in HTML, as text or inside a quoted attribute.
std::string htmlEscape(std::string_view text);

}  // namespace vellumo::http
