#include "platform/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/posix/go_text.h"

namespace vellumo::platform {

Status writePrivateFile(const std::string& path, std::string_view bytes) {
    // O_EXCL refuses an existing name, symbolic links included, so the mode
    // given here is the mode the file has.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return Error{"open " + path + ": " + posix::errnoText(errno)};

    Status status;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            status = Error{"write " + path + ": " + posix::errnoText(n < 0 ? errno : EIO)};
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0 && status.ok() && errno != EINTR) {
        status = Error{"close " + path + ": " + posix::errnoText(errno)};
    }
    if (!status) ::unlink(path.c_str());
    return status;
}

}  // namespace vellumo::platform
