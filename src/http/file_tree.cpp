#include "http/file_tree.h"

#include "http/content_reply.h"
#include "http/directory_listing.h"
#include "http/replies.h"
#include "http/url.h"

namespace vellumo::http {

void serveTree(ResponseWriter& w, const Request& request, const FileTree& tree) {
    std::string url = request.path;
    if (!url.starts_with('/')) url.insert(0, "/");
    if (url.ends_with("/index.html")) {
        localRedirect(w, request, "./");
        return;
    }

    std::string name = cleanPath(url);
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name == "/" ? "." : name.substr(1);

    const bool directory = tree.isDirectory(name);
    std::unique_ptr<Content> file = directory ? nullptr : tree.openFile(name);
    if (!directory && !file) {
        serveError(w, "404 page not found", 404);
        return;
    }
    // Relative links inside a page resolve against its URL, so every
    // directory has exactly one address, with the slash, and a file one
    // without.
    const bool trailingSlash = url.back() == '/';
    if (directory && !trailingSlash) {
        localRedirect(w, request, pathBase(url) + "/");
        return;
    }
    if (!directory && trailingSlash) {
        localRedirect(w, request, "../" + pathBase(url));
        return;
    }

    std::string servedName = name;
    if (directory) {
        servedName = name == "." ? "index.html" : name + "/index.html";
        file = tree.openFile(servedName);
        if (!file) {
            writeDirectoryListing(w, tree.list(name));
            return;
        }
    }
    // The tree's files have no modification time: no Last-Modified, and the
    // date conditions do not apply.
    serveContent(w, request, pathBase(servedName), std::nullopt, *file);
}

}  // namespace vellumo::http
