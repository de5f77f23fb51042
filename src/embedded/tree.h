#pragma once
// A read-only tree of files compiled into the program. Names are
// slash-separated paths without a leading slash ("app/desktop.html"); the
// root directory is ".". Directories exist only through the files below
// them. No file carries a modification time.

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vellumo::embedded {

struct EmbeddedFile {
    std::string_view name;   // full path in the tree
    std::string_view bytes;  // lives as long as the program
};

struct DirEntry {
    std::string_view name;  // the last element only
    bool directory = false;
};

// Whether `path` names something a tree may hold: "." or valid UTF-8
// elements separated by single slashes, none empty, "." or "..", with no
// leading or trailing slash. Backslashes and colons are ordinary characters.
bool validPath(std::string_view path);

class Tree {
public:
    // `files` must be sorted by name, byte by byte, and outlive the tree.
    constexpr explicit Tree(std::span<const EmbeddedFile> files) : files_(files) {}

    // The file at `path`; null for a directory, a missing name or an invalid
    // path.
    const EmbeddedFile* find(std::string_view path) const;

    // Whether `path` is a directory: "." always is; any other valid path is
    // one when some file lies below it.
    bool isDirectory(std::string_view path) const;

    // The entries of the directory `path`, sorted by name; nothing when
    // `path` is not a directory.
    std::optional<std::vector<DirEntry>> list(std::string_view path) const;

    std::span<const EmbeddedFile> files() const { return files_; }

private:
    std::span<const EmbeddedFile> files_;
};

}  // namespace vellumo::embedded
