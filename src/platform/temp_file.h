#pragma once
// Files the program makes for its own use: spill files for large uploads,
// and the files those uploads are saved to. Errors read as the platform's:
// "open /tmp/x: permission denied", "write /tmp/x: no space left on device".

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "platform/result.h"

namespace vellumo::platform {

// An open file, closed when destroyed. Not inherited by child programs.
class FileHandle {
public:
    FileHandle() = default;
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // Writes all of `data`.
    Status write(std::string_view data);
    // Reads up to `size` bytes; 0 at the end of the file.
    Result<std::size_t> read(char* buffer, std::size_t size);
    Status close();

private:
    FileHandle(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    friend struct FileAccess;

    int fd_ = -1;
    std::string path_;
};

// Creates a new file "<dir>/<prefix><random number>" for reading and
// writing, readable only by its owner, never one that existed before (a
// fresh number is drawn while a name is taken).
Result<FileHandle> createTempFile(const std::string& dir, std::string_view prefix);

// Opens an existing file for reading.
Result<FileHandle> openFile(const std::string& path);

struct CreatedFile {
    FileHandle file;
    bool fresh = false;  // this call made the file; it did not exist before
};

// Opens `path` for writing: creates it with the permission bits 0666 less
// the process's umask, or empties it when it exists.
Result<CreatedFile> createFile(const std::string& path);

// Moves the file at `from` to the path of `to`, an empty file createFile
// has just made (fresh) to claim the name, and gives it the permission bits
// `to` was created with. False when renaming cannot do it (the two are on
// different file systems, ...): `to`'s file may then be gone, and the
// caller creates it again to copy instead.
Result<bool> moveOnto(const std::string& from, const FileHandle& to);

// Removes a file; one that is already gone is no error.
Status removeFile(const std::string& path);

}  // namespace vellumo::platform
