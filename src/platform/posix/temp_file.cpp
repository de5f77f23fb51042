// Spill files are created as Go's os.CreateTemp does (a random decimal
// number after the prefix, mode 0600, O_EXCL), saved files as os.Create
// does (mode 0666 before the umask, truncating).

#include "platform/temp_file.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/go_text.h"
#include "platform/random.h"

namespace vellumo::platform {

// Builds a FileHandle from a raw descriptor and reads a handle's descriptor back, so the functions
// below can do both.
struct FileAccess {
    static FileHandle make(int fd, std::string path) { return FileHandle(fd, std::move(path)); }
    static int fd(const FileHandle& file) { return file.fd_; }
};

namespace {

// Bounds the names tried by one createTempFile call.
constexpr int maxTries = 10000;

// Gives messages such as "open /tmp/x: no such file or directory".
Error failure(std::string_view op, const std::string& path, int error) {
    return Error{std::string(op) + " " + path + ": " + posix::errnoText(error)};
}

// Same mapping as for temporary directories: four random bytes, first byte highest, printed as an
// unsigned decimal.
std::string randomNumber() {
    std::array<std::uint8_t, 4> bytes{};
    randomBytes(bytes);
    std::uint32_t n = 0;
    for (std::uint8_t byte : bytes) n = n << 8 | byte;
    return std::to_string(n);
}

// O_CLOEXEC is always added, so no child started elsewhere inherits the file; only EINTR is
// retried, and errno from any other failure is left for the caller.
int openRetrying(const std::string& path, int flags, mode_t mode) {
    for (;;) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EINTR) return fd;
    }
}

}  // namespace

// The source is left at -1 so its destructor closes nothing.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

// The descriptor held so far is closed before the other one is taken over; assigning a handle to
// itself changes nothing.
FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

// A write may take only part of the data, so the loop resumes from where it stopped until nothing
// is left.
Status FileHandle::write(std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return failure("write", path_, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

// One read call: it may return fewer than `size` bytes, and 0 at end of file.
Result<std::size_t> FileHandle::read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return failure("read", path_, errno);
    }
}

// Clearing fd_ first means neither the destructor nor a second close acts on this descriptor
// again; a second close reports an error instead.
Status FileHandle::close() {
    if (fd_ < 0) return Error{"close " + path_ + ": file already closed"};
    const int fd = fd_;
    fd_ = -1;
    // The descriptor is gone even when close reports EINTR; retrying could
    // close a descriptor another thread has just been given.
    if (::close(fd) != 0 && errno != EINTR) return failure("close", path_, errno);
    return {};
}

// A slash is added only when `dir` lacks a trailing one.
Result<FileHandle> createTempFile(const std::string& dir, std::string_view prefix) {
    std::string base = dir;
    if (base.empty() || base.back() != '/') base += '/';
    base += prefix;
    for (int attempt = 0; attempt < maxTries; ++attempt) {
        std::string path = base + randomNumber();
        const int fd = openRetrying(path, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) return FileAccess::make(fd, std::move(path));
        if (errno != EEXIST) return failure("open", path, errno);
    }
    return Error{"createtemp " + base + "*: file already exists"};
}

Result<FileHandle> openFile(const std::string& path) {
    const int fd = openRetrying(path, O_RDONLY, 0);
    if (fd < 0) return failure("open", path, errno);
    return FileAccess::make(fd, path);
}

// The O_EXCL attempt tells whether this call made the file; on EEXIST the file is reopened and
// truncated, and the flag reports false.
Result<CreatedFile> createFile(const std::string& path) {
    int fd = openRetrying(path, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) return CreatedFile{FileAccess::make(fd, path), true};
    if (errno != EEXIST) return failure("open", path, errno);
    fd = openRetrying(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) return failure("open", path, errno);
    return CreatedFile{FileAccess::make(fd, path), false};
}

// Returns false when the handle or the source cannot be examined, or when they lie on different
// devices, where rename cannot work.
Result<bool> moveOnto(const std::string& from, const FileHandle& to) {
    struct stat made {}, source {};
    if (::fstat(FileAccess::fd(to), &made) != 0 || ::stat(from.c_str(), &source) != 0) return false;
    if (made.st_dev != source.st_dev) return false;
    // Renaming onto an existing file makes ext4 write all of the source to
    // disk first (seconds for a large upload); renaming to a free name is
    // instant. So the empty file goes first.
    if (::unlink(to.path().c_str()) != 0) return false;
    if (::rename(from.c_str(), to.path().c_str()) != 0) return false;
    // rename keeps the source's mode, so the handle file's permission and special bits are put
    // back; 07777 drops the file-type bits.
    if (::chmod(to.path().c_str(), made.st_mode & 07777) != 0) return failure("chmod", to.path(), errno);
    return true;
}

// A file that is already gone counts as removed.
Status removeFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return failure("remove", path, errno);
    return {};
}

}  // namespace vellumo::platform
