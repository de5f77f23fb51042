#pragma once
// The workspace page and the files it loads, served from the compiled-in
// "app/" folder under "/desktop/". Neither handler is behind the token or the
// cross-origin policy: the page carries the token itself, and without
// cross-origin headers no other origin can read it.

#include <string_view>

#include "embedded/embedded_files.h"
#include "embedded/tree.h"
#include "http/request.h"
#include "http/response.h"

namespace vellumo::service {

// The page "app/desktop.html" with every "{{TOKEN}}" replaced by
// `accessToken`, as HTML that is never cached. Method and query are ignored.
void desktopPage(http::ResponseWriter& w, http::Request& r, std::string_view accessToken,
                 const embedded::Tree& files = embedded::embeddedFiles());

// The subtree "/desktop/": the page itself for "/desktop/", otherwise the
// file of "app/" with the rest of the path as its name, unchanged and never
// cached; "404 page not found" for anything that is not such a file.
void staticApp(http::ResponseWriter& w, http::Request& r, std::string_view accessToken,
               const embedded::Tree& files = embedded::embeddedFiles());

}  // namespace vellumo::service
