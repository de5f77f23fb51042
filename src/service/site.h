#pragma once
// The public website, served from the compiled-in "site/" folder at the root
// of the URL space. Open to everyone and to every method alike: the site is
// public, and a page reached by POST is still the page.

#include <string_view>

#include "embedded/embedded_files.h"
#include "embedded/tree.h"
#include "http/handler.h"

namespace vellumo::service {

// The handler for every path no other route takes; `root` is the folder of
// `files` that holds the site.
http::Handler siteHandler(const embedded::Tree& files = embedded::embeddedFiles(), std::string_view root = "site");

}  // namespace vellumo::service
