#pragma once
// A static-file server over a read-only tree of files that carry no
// modification time, such as files compiled into the program. A URL path
// names the file of the same path in the tree.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/content.h"
#include "http/request.h"
#include "http/response.h"

namespace vellumo::http {

class FileTree {
public:
    virtual ~FileTree() = default;
    // Names are slash-separated and relative to the root, which is ".".
    // The file at `name`; null when it is missing or a directory.
    virtual std::unique_ptr<Content> openFile(std::string_view name) const = 0;
    virtual bool isDirectory(std::string_view name) const = 0;
    // The directory's entries sorted by name, directories ending in "/".
    virtual std::vector<std::string> list(std::string_view name) const = 0;
};

// Serves the request from `tree`, the same way for every method (HEAD gets
// the headers only): a path ending in "/index.html" is redirected to its
// directory, a directory without its trailing slash to the path with it and
// a file with one to the path without; a directory is served as its
// index.html, else as a listing. Types come from the extension, else from
// the first bytes; byte ranges are honoured. A missing name is the plain
// "404 page not found".
void serveTree(ResponseWriter& w, const Request& request, const FileTree& tree);

}  // namespace vellumo::http
