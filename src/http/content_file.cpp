// Serving a named file from disk: the request-path checks, opening and the
// error replies; the reply itself is serveContent's. Directories are served
// as their index.html or a plain list of entries.

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "http/content.h"
#include "http/content_reply.h"
#include "http/directory_listing.h"
#include "http/replies.h"
#include "http/url.h"
#include "platform/file.h"

namespace vellumo::http {
namespace {

using platform::FileFault;

// Lexical cleaning of a slash-separated path, rooted or relative: no empty,
// "." or resolvable ".." elements; "." when nothing is left.
std::string cleanFilePath(std::string_view p) {
    if (p.empty()) return ".";
    const bool rooted = p[0] == '/';
    std::vector<std::string_view> parts;
    std::size_t climbs = 0;  // leading ".." kept by a relative path
    for (std::size_t start = 0; start <= p.size();) {
        std::size_t end = p.find('/', start);
        if (end == std::string_view::npos) end = p.size();
        std::string_view part = p.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (parts.size() > climbs) {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);
                ++climbs;
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

// Whether the request path has a ".." element; a backslash counts as a
// separator too, for handlers that build file names from the path.
bool containsDotDot(std::string_view path) {
    if (path.find("..") == std::string_view::npos) return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (path.substr(start, i - start) == "..") return true;
            start = i + 1;
        }
    }
    return false;
}

// A fixed text per kind of failure, never the system's message, which
// would tell a client about the machine.
void answerFault(ResponseWriter& w, FileFault fault) {
    switch (fault) {
    case FileFault::notFound: serveError(w, "404 page not found", 404); return;
    case FileFault::permission: serveError(w, "403 Forbidden", 403); return;
    case FileFault::other: serveError(w, "500 Internal Server Error", 500); return;
    }
}

// Opening "dir/file.pdf/x" fails with "not a directory"; that is a missing
// file as far as a client can tell.
FileFault openFault(FileFault fault, const std::string& fullName) {
    if (fault != FileFault::other) return fault;
    for (std::size_t end = 0; end <= fullName.size(); ++end) {
        if (end != fullName.size() && fullName[end] != '/') continue;
        if (end == 0 || fullName[end - 1] == '/') continue;
        auto info = platform::statPath(fullName.substr(0, end));
        if (!info) return fault;
        if (!info->directory) return FileFault::notFound;
    }
    return fault;
}

class FileContent final : public Content {
public:
    FileContent(const platform::File& file, std::uint64_t size) : file_(file), size_(size) {}
    std::uint64_t size() const override { return size_; }
    Result<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size) const override {
        return file_.readAt(offset, buffer, size);
    }

private:
    const platform::File& file_;
    std::uint64_t size_;
};

struct OpenFile {
    platform::File file;
    platform::FileInfo info;
};

Result<OpenFile> openAndStat(const std::string& fullName, FileFault& fault) {
    auto file = platform::File::open(fullName, &fault);
    if (!file) {
        fault = openFault(fault, fullName);
        return file.error();
    }
    auto info = file->stat(&fault);
    if (!info) return info.error();
    return OpenFile{std::move(*file), *info};
}

void listDirectory(ResponseWriter& w, const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Links are listed as links, not as what they point to.
        if (it->symlink_status(ec).type() == std::filesystem::file_type::directory) name += '/';
        if (ec) break;
        names.push_back(std::move(name));
    }
    if (ec) {
        error(w, "Error reading directory", 500);
        return;
    }
    std::sort(names.begin(), names.end());
    writeDirectoryListing(w, names);
}

}  // namespace

void serveFile(ResponseWriter& w, const Request& request, const std::string& path) {
    // Handlers that build a file name from the request path would otherwise
    // let ".." climb out of the folder they meant.
    if (containsDotDot(request.path)) {
        serveError(w, "invalid URL path", 400);
        return;
    }
    if (request.path.ends_with("/index.html")) {
        localRedirect(w, request, "./");
        return;
    }

    const std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (dir.empty()) dir = ".";
    std::string local = cleanFilePath("/" + name).substr(1);
    if (local.empty()) local = ".";
    if (local.find('\0') != std::string::npos) {
        serveError(w, "404 page not found", 404);
        return;
    }
    const std::string fullName = cleanFilePath(dir + "/" + local);

    FileFault fault = FileFault::other;
    auto opened = openAndStat(fullName, fault);
    if (!opened) {
        answerFault(w, fault);
        return;
    }
    std::string servedName = fullName;

    if (opened->info.directory) {
        const std::string& url = request.path;
        if (url.empty() || url.back() != '/') {
            localRedirect(w, request, pathBase(url) + "/");
            return;
        }
        const std::string index = cleanFilePath(dir + "/" + cleanFilePath("/" + name + "/index.html").substr(1));
        FileFault ignored = FileFault::other;
        if (auto page = openAndStat(index, ignored)) {
            opened = std::move(page);
            servedName = index;
        }
    }

    const ModTime modTime = opened->info.modTime;
    if (opened->info.directory) {
        if (unmodifiedSince(request, modTime)) {
            writeNotModified(w);
            return;
        }
        setLastModified(w, modTime);
        listDirectory(w, servedName);
        return;
    }

    FileContent content(opened->file, opened->info.size);
    serveContent(w, request, pathBase(servedName), modTime, content);
}

}  // namespace vellumo::http
