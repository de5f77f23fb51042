/*
 * Tests that lookPath finds a program by walking PATH entries in order and returns a cleaned
 * absolute path, that it passes over relative, empty, missing, non-executable and directory
 * entries, and that a name containing a slash is checked as given without searching. The fixture
 * builds a small tree of scripts in a scratch directory and makes that directory the working
 * directory. Because of this, any relative entry that was actually searched would find a "tool",
 * so an expected nullopt proves such entries are skipped.
 */
#include <gtest/gtest.h>

#include "platform/process.h"
#include "scratch.h"

namespace vellumo::platform {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;
using testing::writeScript;
namespace fs = std::filesystem;

// Changes the working directory for one test.
class ScopedCwd {
public:
    // Saves the current directory before switching, and the destructor switches back to it; both
    // calls throw on failure because they use the throwing std::filesystem overloads.
    explicit ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }
    ~ScopedCwd() { fs::current_path(old_); }
    ScopedCwd(const ScopedCwd&) = delete;
    ScopedCwd& operator=(const ScopedCwd&) = delete;

private:
    fs::path old_;
};

class LookPath : public ::testing::Test {
protected:
    LookPath() {
        writeScript(dir / "tool", "");              // matched by "", "." and relative entries
        writeScript(dir / "rel/tool", "");
        // Readable and writable but with no execute bit, so it exists yet must not count as a
        // program.
        writeScript(dir / "noexec/tool", "", fs::perms::owner_read | fs::perms::owner_write);
        // A directory named like the program: it carries execute bits but is not a file, so it
        // must be rejected.
        fs::create_directories(dir / "folder/tool");
        writeScript(dir / "bin/tool", "");
        writeScript(dir / "later/tool", "");
        // A symlink to bin/tool, used to check that a link given by path is returned as the link,
        // not as its target.
        fs::create_symlink(dir / "bin/tool", dir / "linked");
    }

    // Must be declared before cwd, because members are built in declaration order and cwd reads
    // dir.path(). On teardown the order reverses, so the old working directory is restored before
    // the scratch tree is deleted.
    ScratchDir dir;
    ScopedCwd cwd{dir.path()};
};

TEST_F(LookPath, SkipsRelativeAndUnusableEntriesForALaterAbsoluteOne) {
    // Traced: "", ".", "rel" and "./rel" are relative, noexec has no execute bit, folder holds a
    // directory, missing does not exist. The first usable entry is "<dir>//bin/", which must come
    // back cleaned as <dir>/bin/tool, so "later" is never reached.
    ScopedEnv path("PATH", ":.:rel:./rel:" + (dir / "noexec") + ":" + (dir / "folder") + ":" + (dir / "missing") +
                               ":" + dir.path().string() + "//bin/:" + (dir / "later"));
    EXPECT_EQ(lookPath("tool"), dir / "bin/tool");
}

TEST_F(LookPath, NothingWhenOnlyRelativeEntriesMatch) {
    for (const char* entries : {"", ":", ".", "rel", ":.:rel:./rel::"}) {
        ScopedEnv path("PATH", std::string(entries));
        EXPECT_EQ(lookPath("tool"), std::nullopt) << "PATH=" << entries;
    }
    // With PATH unset there must also be no match, even though the working directory holds a tool.
    ScopedEnv unset("PATH", std::nullopt);
    EXPECT_EQ(lookPath("tool"), std::nullopt);
}

TEST_F(LookPath, NonExecutableFilesAndDirectoriesAreNotMatches) {
    ScopedEnv path("PATH", (dir / "noexec") + ":" + (dir / "folder"));
    EXPECT_EQ(lookPath("tool"), std::nullopt);
}

TEST_F(LookPath, ResultIsCleaned) {
    // "/./rel/../bin//" must collapse to "/bin", so the result carries no ".", ".." or doubled
    // slashes.
    ScopedEnv path("PATH", dir.path().string() + "/./rel/../bin//");
    EXPECT_EQ(lookPath("tool"), dir / "bin/tool");
}

TEST_F(LookPath, NamesThatAreNotPlainFileNames) {
    ScopedEnv path("PATH", dir / "bin");
    // Empty, "." and ".." must not match anything, even with a usable PATH entry present.
    EXPECT_EQ(lookPath(""), std::nullopt);
    EXPECT_EQ(lookPath("."), std::nullopt);
    EXPECT_EQ(lookPath(".."), std::nullopt);
}

TEST_F(LookPath, NameWithSlashIsCheckedAsGiven) {
    ScopedEnv path("PATH", dir / "later");
    // PATH holds only "later", so each of these results comes from the name itself. A relative
    // name such as "./rel/tool" is returned exactly as given, not made absolute.
    EXPECT_EQ(lookPath(dir / "bin/tool"), dir / "bin/tool");
    EXPECT_EQ(lookPath("./rel/tool"), "./rel/tool");
    EXPECT_EQ(lookPath(dir / "linked"), dir / "linked");
    EXPECT_EQ(lookPath(dir / "noexec/tool"), std::nullopt);
    EXPECT_EQ(lookPath(dir / "folder/tool"), std::nullopt);
    EXPECT_EQ(lookPath(dir / "missing/tool"), std::nullopt);
}

TEST_F(LookPath, SymlinkToAProgramIsAMatch) {
    ScopedEnv path("PATH", dir.path().string());
    fs::remove(dir / "tool");
    fs::create_symlink(dir / "bin/tool", dir / "tool");
    EXPECT_EQ(lookPath("tool"), dir / "tool");
}

}  // namespace
}  // namespace vellumo::platform
