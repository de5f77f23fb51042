// PATH search as Go's exec.LookPath does it, except that a match in a
// relative entry is passed over rather than reported, so a file planted in
// the working directory can never stand in for a tool.

#include "platform/process.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumo::platform {
namespace {

bool isExecutable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0) return true;
    // Some container sandboxes refuse the access check itself; then the mode
    // bits are the best answer there is.
    if (errno == ENOSYS || errno == EPERM) return (info.st_mode & 0111) != 0;
    return false;
}

// "<dir>/<name>" with empty, "." and ".." elements resolved lexically and no
// trailing slash, as Go's filepath.Join gives it. `dir` is absolute.
std::string joinClean(std::string_view dir, std::string_view name) {
    std::string joined = std::string(dir) + "/" + std::string(name);
    std::vector<std::string_view> kept;
    std::string_view rest = joined;
    while (!rest.empty()) {
        std::size_t slash = rest.find('/');
        std::string_view element = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(element);
    }
    std::string out;
    for (std::string_view element : kept) {
        out += '/';
        out += element;
    }
    return out.empty() ? "/" : out;
}

}  // namespace

std::optional<std::string> lookPath(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string_view::npos) {
        std::string path(name);
        if (isExecutable(path)) return path;
        return std::nullopt;
    }
    const char* variable = std::getenv("PATH");
    std::string_view entries = variable ? variable : "";
    while (!entries.empty()) {
        std::size_t colon = entries.find(':');
        std::string_view dir = entries.substr(0, colon);
        entries = colon == std::string_view::npos ? std::string_view{} : entries.substr(colon + 1);
        if (dir.empty() || dir.front() != '/') continue;
        std::string path = joinClean(dir, name);
        if (isExecutable(path)) return path;
    }
    return std::nullopt;
}

}  // namespace vellumo::platform
