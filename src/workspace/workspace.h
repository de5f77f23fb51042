#pragma once
// The run's work directory and the one document being edited in it, with
// its undo history. One Workspace lives for the whole process; every request
// task shares it.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vellumo::workspace {

// The current document: its working copy and the name shown for it.
struct Copy {
    std::string path;
    std::string name;
};

class Workspace {
public:
    explicit Workspace(std::string dir) : dir_(std::move(dir)) {}

    const std::string& dir() const { return dir_; }
    // `name` inside the work directory.
    std::string join(std::string_view name) const;
    // A fresh output path: prefix-<nanoseconds since 1970>-<8 hex>.pdf. The
    // file is not created.
    std::string newOut(std::string_view prefix) const;

    // The current copy, or the error "Open a PDF first".
    Result<Copy> currentCopy() const;
    // Makes `path` current; with push, the previous path goes on the undo
    // history. An empty name keeps the current name.
    void setCurrent(const std::string& path, const std::string& name, bool push);
    // Makes an opened upload the document, dropping the history.
    void open(const std::string& path, const std::string& name);
    // Goes back one step; false when there is nothing to undo.
    bool undo();
    bool canUndo() const;

private:
    const std::string dir_;
    mutable std::mutex docLock_;
    std::string currentPath_;
    std::string currentName_;
    std::vector<std::string> undoHistory_;
};

}  // namespace vellumo::workspace
