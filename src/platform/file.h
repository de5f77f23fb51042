#pragma once
// Reading files in place: a file being served may be far larger than memory,
// so it is read piece by piece at any offset rather than loaded.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/result.h"

namespace vellumo::platform {

struct FileInfo {
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modTime;
    bool directory = false;
    bool regular = false;
};

// Why opening or examining a file failed, for callers that answer each kind
// differently (a missing file is not a server fault).
enum class FileFault { notFound, permission, other };

// A file open for reading. Reads at an offset leave no position behind, so
// one open file can serve any sequence of ranges.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens `path` (a directory too) for reading. Opening never waits for a
    // writer, even on a named pipe. Errors read like "open <path>: no such
    // file or directory"; `fault`, when given, receives the kind.
    static Result<File> open(const std::string& path, FileFault* fault = nullptr);

    // Errors read like "stat <path>: <reason>".
    Result<FileInfo> stat(FileFault* fault = nullptr) const;

    // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
    Result<std::size_t> readAt(std::uint64_t offset, char* buffer, std::size_t size) const;

    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};

// Examines `path`, following symbolic links.
Result<FileInfo> statPath(const std::string& path, FileFault* fault = nullptr);

}  // namespace vellumo::platform
