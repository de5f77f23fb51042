// Named and created as Go's os.MkdirTemp does: a random decimal number after
// the prefix, mode 0700, a fresh number whenever the name is taken.

#include "platform/temp_dir.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/go_text.h"
#include "platform/random.h"

namespace vellumo::platform {
namespace {

// Bounds the names tried per call; with names drawn from about four billion numbers, reaching it
// means something other than chance keeps every name taken.
constexpr int maxTries = 10000;

// Folds four random bytes into an unsigned 32-bit number, first byte highest, and prints it in
// decimal; bytes 00 00 01 02 give 258, so the suffix runs from 0 to 4294967295 with no padding.
std::string randomNumber() {
    std::array<std::uint8_t, 4> bytes{};
    randomBytes(bytes);
    std::uint32_t n = 0;
    for (std::uint8_t byte : bytes) n = n << 8 | byte;
    return std::to_string(n);
}

// A relative directory gets the working directory put before it; getcwd with a null buffer
// allocates one, which is freed here.
Result<std::string> absolute(std::string dir) {
    if (!dir.empty() && dir.front() == '/') return dir;
    char* cwd = ::getcwd(nullptr, 0);
    if (cwd == nullptr) return Error{"getwd: " + posix::errnoText(errno)};
    std::string out = cwd;
    std::free(cwd);
    if (out.back() != '/') out += '/';
    return out + dir;
}

}  // namespace

// An unset or empty TMPDIR falls back to /tmp; any other value is returned as it stands, relative
// or not.
std::string tempDir() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || *dir == '\0') return "/tmp";
    return dir;
}

// A slash in the prefix is refused before anything is created. Only EEXIST draws a fresh number;
// any other mkdir error ends the search at once.
Result<std::string> makeTempDir(std::string_view prefix) {
    if (prefix.find('/') != std::string_view::npos) {
        return Error{"mkdirtemp " + std::string(prefix) + ": pattern contains path separator"};
    }
    Result<std::string> dir = absolute(tempDir());
    if (!dir) return dir.error();
    std::string base = *dir;
    if (base.back() != '/') base += '/';
    base += prefix;
    for (int attempt = 0; attempt < maxTries; ++attempt) {
        std::string path = base + randomNumber();
        if (::mkdir(path.c_str(), 0700) == 0) return path;
        if (errno != EEXIST) return Error{"mkdir " + path + ": " + posix::errnoText(errno)};
    }
    return Error{"mkdirtemp " + base + "*: file already exists"};
}

}  // namespace vellumo::platform
