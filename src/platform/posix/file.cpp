/*
 * POSIX side of File, a move-only owner of a read-only descriptor in which -1 means none. open,
 * stat and readAt turn system calls into Result values, and each of their errors goes through
 * failure(), which builds "<op> <path>: <text>" from the Go-style errno wording and, when asked,
 * records the FileFault kind.
 */
#include "platform/file.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/posix/go_text.h"

namespace vellumo::platform {
namespace {

// ENOENT maps to notFound, and EACCES and EPERM to permission; everything else, including the
// EINVAL from a path holding NUL, is other.
FileFault faultOf(int error) {
    if (error == ENOENT) return FileFault::notFound;
    if (error == EACCES || error == EPERM) return FileFault::permission;
    return FileFault::other;
}

Error failure(const char* op, const std::string& path, int error, FileFault* fault) {
    if (fault != nullptr) *fault = faultOf(error);
    return Error{std::string(op) + " " + path + ": " + posix::errnoText(error)};
}

FileInfo infoOf(const struct stat& st) {
    FileInfo info;
    // A negative st_size becomes 0 rather than wrapping to a huge unsigned size.
    info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.modTime = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    info.directory = S_ISDIR(st.st_mode);
    info.regular = S_ISREG(st.st_mode);
    return info;
}

}  // namespace

File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    // Without this check, x = std::move(x) would close the descriptor it then keeps.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

Result<File> File::open(const std::string& path, FileFault* fault) {
    // The system would read the name only up to a NUL byte: another file.
    if (path.find('\0') != std::string::npos) return failure("open", path, EINVAL, fault);
    int fd;
    // Only an interrupted call is retried; any other failure is reported at once.
    do {
        // Without O_NONBLOCK a named pipe would hold the caller until some
        // writer appears; for regular files and directories it changes nothing.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failure("open", path, errno, fault);
    File file;
    file.fd_ = fd;
    file.path_ = path;
    return file;
}

Result<FileInfo> File::stat(FileFault* fault) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return failure("stat", path_, errno, fault);
    return infoOf(st);
}

Result<std::size_t> File::readAt(std::uint64_t offset, char* buffer, std::size_t size) const {
    // An offset past the largest off_t would turn negative in the cast for pread, so it is refused
    // up front.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return Error{"read " + path_ + ": invalid argument"};
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so it is called again until `size` bytes arrive or
    // it returns 0 at end of file: a 10-byte file read at offset 8 for 5 bytes returns 2.
    while (done < size) {
        ssize_t n = ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure("read", path_, errno, nullptr);
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

Result<FileInfo> statPath(const std::string& path, FileFault* fault) {
    if (path.find('\0') != std::string::npos) return failure("stat", path, EINVAL, fault);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return failure("stat", path, errno, fault);
    return infoOf(st);
}

}  // namespace vellumo::platform
