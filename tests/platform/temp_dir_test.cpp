/*
 * Tests that tempDir uses TMPDIR and falls back to "/tmp" when it is empty or unset. It also tests
 * that makeTempDir creates a new empty 0700 directory named prefix plus digits under it, and that
 * failures are worded as "mkdir ..." or "mkdirtemp ...". The fixture points TMPDIR at a
 * ScratchDir, so every directory created is removed with it. scratch must be declared before
 * tmpdir because tmpdir reads its path; destruction then restores TMPDIR before the scratch tree
 * is deleted.
 */
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "scratch.h"

namespace vellumo::platform {
namespace {

using testing::ScopedEnv;
using testing::ScratchDir;
namespace fs = std::filesystem;

TEST(TempDir, FollowsTmpdirWhenSet) {
    {
        ScopedEnv tmpdir("TMPDIR", "/var/scratch");
        EXPECT_EQ(tempDir(), "/var/scratch");
    }
    {
        ScopedEnv tmpdir("TMPDIR", "");
        EXPECT_EQ(tempDir(), "/tmp");
    }
    {
        ScopedEnv tmpdir("TMPDIR", std::nullopt);
        EXPECT_EQ(tempDir(), "/tmp");
    }
}

class MakeTempDir : public ::testing::Test {
protected:
    ScratchDir scratch;
    ScopedEnv tmpdir{"TMPDIR", scratch.path().string()};
};

TEST_F(MakeTempDir, CreatesAPrivateFreshDirectoryEachCall) {
    // With umask 022, a directory created as 0777 would end up 0755. An exact owner_all result
    // therefore shows the mode 0700 is requested explicitly.
    mode_t oldMask = ::umask(022);
    Result<std::string> first = makeTempDir("job-");
    Result<std::string> second = makeTempDir("job-");
    ::umask(oldMask);
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_NE(*first, *second);
    for (const std::string& made : {*first, *second}) {
        std::string prefix = scratch / "job-";
        ASSERT_TRUE(made.starts_with(prefix)) << made;
        // Whatever follows the prefix must be a non-empty run of digits, and the two calls must
        // differ.
        std::string number = made.substr(prefix.size());
        EXPECT_FALSE(number.empty());
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << made;
        EXPECT_TRUE(fs::is_directory(made));
        EXPECT_TRUE(fs::is_empty(made));
        EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
    }
}

TEST_F(MakeTempDir, TrailingSlashInTmpdirGivesNoDoubleSlash) {
    // Overrides the fixture's value for this test only; because it is destroyed first, the
    // fixture's value is back before teardown.
    ScopedEnv slashed("TMPDIR", scratch.path().string() + "/");
    Result<std::string> made = makeTempDir("x");
    ASSERT_TRUE(made.ok()) << made.error().message;
    EXPECT_TRUE(made->starts_with(scratch / "x")) << *made;
}

TEST_F(MakeTempDir, RelativeTmpdirStillGivesAnAbsolutePath) {
    fs::path old = fs::current_path();
    // Relative "rel" resolves against the scratch directory. The lambda restores TMPDIR before the
    // working directory is switched back, and the result must still start with the absolute
    // <scratch>/rel/p.
    fs::current_path(scratch.path());
    fs::create_directory(scratch / "rel");
    Result<std::string> made = [] {
        ScopedEnv relative("TMPDIR", "rel");
        return makeTempDir("p");
    }();
    fs::current_path(old);
    ASSERT_TRUE(made.ok()) << made.error().message;
    EXPECT_TRUE(made->starts_with(scratch / "rel/p")) << *made;
    EXPECT_TRUE(fs::is_directory(*made));
}

TEST_F(MakeTempDir, MissingTmpdirIsAnError) {
    ScopedEnv missing("TMPDIR", scratch / "missing");
    Result<std::string> made = makeTempDir("p");
    ASSERT_FALSE(made.ok());
    const std::string& message = made.error().message;
    // The part between the prefix and the reason is the random suffix, so only the start and the
    // end of the message are compared.
    EXPECT_TRUE(message.starts_with("mkdir " + (scratch / "missing/p"))) << message;
    EXPECT_TRUE(message.ends_with(": no such file or directory")) << message;
}

TEST_F(MakeTempDir, PrefixMayNotLeaveTheDirectory) {
    // A prefix holding a separator is rejected outright, and the message quotes the prefix as
    // given.
    Result<std::string> made = makeTempDir("../escape");
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message, "mkdirtemp ../escape: pattern contains path separator");
}

}  // namespace
}  // namespace vellumo::platform
