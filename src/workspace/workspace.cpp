/*
 * Holds the work directory and the shared document state: the current path and name, and a stack
 * of earlier paths for undo. Every method that reads or writes that state takes docLock_, so
 * handlers on different threads see consistent updates. setCurrent records an edit and can push
 * the old path; open starts afresh; undo pops one step.
 */
#include "workspace/workspace.h"

#include <chrono>
#include <filesystem>

#include "platform/random_text.h"

namespace vellumo::workspace {

std::string Workspace::join(std::string_view name) const {
    return (std::filesystem::path(dir_) / std::filesystem::path(name)).string();
}

// Builds names of the form "<prefix>-<nanoseconds>-<8 hex>.pdf". The random part keeps two outputs
// in the same nanosecond apart.
std::string Workspace::newOut(std::string_view prefix) const {
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    std::string name(prefix);
    name += '-';
    name += std::to_string(nanos);
    name += '-';
    name += platform::randomHex(4);
    name += ".pdf";
    return join(name);
}

Result<Copy> Workspace::currentCopy() const {
    std::lock_guard lock(docLock_);
    if (currentPath_.empty()) return makeError("Open a PDF first");
    // Returns a copy, so the caller can use the path after the lock is released.
    return Copy{currentPath_, currentName_};
}

void Workspace::setCurrent(const std::string& path, const std::string& name, bool push) {
    std::lock_guard lock(docLock_);
    // An empty current path is never pushed, so undo can never return to "no document".
    if (push && !currentPath_.empty()) undoHistory_.push_back(currentPath_);
    currentPath_ = path;
    // An empty name keeps the previous display name.
    if (!name.empty()) currentName_ = name;
}

void Workspace::open(const std::string& path, const std::string& name) {
    std::lock_guard lock(docLock_);
    currentPath_ = path;
    currentName_ = name;
    undoHistory_.clear();
}

bool Workspace::undo() {
    std::lock_guard lock(docLock_);
    if (undoHistory_.empty()) return false;
    // Only the path is restored; the display name stays as it is.
    currentPath_ = std::move(undoHistory_.back());
    undoHistory_.pop_back();
    return true;
}

bool Workspace::canUndo() const {
    std::lock_guard lock(docLock_);
    return !undoHistory_.empty();
}

}  // namespace vellumo::workspace
