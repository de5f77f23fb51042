/*
 * Test helpers shared by the platform tests. ScratchDir gets a fresh directory from makeTempDir
 * and removes it recursively on destruction, ignoring errors. Its operator/ returns a std::string,
 * so a result can be joined with "+" and ":" to build PATH values. writeFile creates parent
 * directories and writes bytes unchanged; writeScript builds on it by adding a shell line and
 * setting permissions. ScopedEnv remembers whether a variable was set, and to what, then restores
 * exactly that state.
 */
#pragma once
// Test helpers: a throw-away directory, small fake programs, and environment
// variables changed for the length of one test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/temp_dir.h"

namespace vellumo::testing {

class ScratchDir {
public:
    // If creation fails, the test gets a non-fatal failure and path_ stays empty, so later path
    // joins are relative to nothing.
    ScratchDir() {
        Result<std::string> made = platform::makeTempDir("vellumo-test-");
        if (!made) ADD_FAILURE() << made.error().message;
        if (made) path_ = *made;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Creates missing parents first, so a name like "rel/tool" also makes "rel". Binary mode keeps NUL
// and line-end bytes as they are.
inline void writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A shell script at `path`, executable unless `perms` says otherwise.
inline std::string writeScript(const std::string& path, const std::string& body,
                               std::filesystem::perms perms = std::filesystem::perms::owner_all) {
    // permissions() replaces the whole mode, so the default owner_all leaves 0700 regardless of
    // umask.
    writeFile(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, perms);
    return path;
}

class ScopedEnv {
public:
    // A null getenv means unset, which leaves old_ empty so the destructor unsets the variable
    // again. An empty but set value is kept as an empty string instead.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace vellumo::testing
