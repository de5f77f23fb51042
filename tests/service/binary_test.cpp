// The real program: what it prints, what it creates and how a second copy
// fails while the first one serves.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>

#include "support/child.h"
#include "support/test_server.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Collects the entries of `tmp` whose names begin with "vellumo-desktop-". Each child gets
// `TMPDIR` pointing at `tmp`, so this counts the work directories the copies created there.
std::vector<fs::path> workDirs(const fs::path& tmp) {
    std::vector<fs::path> dirs;
    for (const auto& entry : fs::directory_iterator(tmp))
        if (entry.path().filename().string().starts_with("vellumo-desktop-")) dirs.push_back(entry.path());
    return dirs;
}

TEST(Binary, ServesAndASecondCopyFailsToListen) {
    // The process id keeps runs that happen at the same time apart. Removing the folder first
    // makes every count below start from zero.
    const fs::path tmp = fs::temp_directory_path() / ("vellumo-binary-test-" + std::to_string(::getpid()));
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    const std::vector<std::string> env = {"TMPDIR=" + tmp.string()};

    testing::Child first(VELLUMO_BINARY, {}, env);
    // The second copy prints this same banner before its bind fails, so the line alone does not
    // prove the program is serving.
    EXPECT_EQ(first.readStdoutLine(10s), "Vellumo Desktop 5.0.0 running on http://127.0.0.1:8765/desktop/\n");

    // It answers on the fixed address.
    std::optional<testing::Reply> paired;
    // The banner can come before the socket accepts, and `roundTrip` throws while the connection
    // is refused. This allows up to 100 tries, 50 ms apart.
    for (int i = 0; i < 100 && !paired; ++i) {
        try {
            paired = testing::roundTrip(8765, "GET", "/pair");
        } catch (const std::exception&) {
            std::this_thread::sleep_for(50ms);
        }
    }
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->status, 200);
    // The token is exactly 64 lowercase hexadecimal digits.
    EXPECT_TRUE(std::regex_search(paired->body, std::regex("\"token\":\"[0-9a-f]{64}\"")));

    auto dirs = workDirs(tmp);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_TRUE(std::regex_match(dirs[0].filename().string(), std::regex("vellumo-desktop-[0-9]+")));
    struct stat st {};
    ASSERT_EQ(::stat(dirs[0].c_str(), &st), 0);
    // Only the owner bits may be set: read, write and search for the owner, nothing for group or
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    testing::Child second(VELLUMO_BINARY, {}, env);
    EXPECT_EQ(second.readStdoutLine(10s), "Vellumo Desktop 5.0.0 running on http://127.0.0.1:8765/desktop/\n");
    // The second copy exits with status 1. Its only stderr output is one timestamped log line
    // naming the address it failed to bind.
    EXPECT_EQ(second.waitExit(10s), 1);
    EXPECT_TRUE(std::regex_match(
        second.stderrText(),
        std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} listen tcp 127\.0\.0\.1:8765: bind: address already in use\n)")));

    // The failed copy leaves its own, empty work directory behind.
    dirs = workDirs(tmp);
    ASSERT_EQ(dirs.size(), 2u);
    // Both directories are empty: the first copy's too, because nothing has been uploaded to it.
    EXPECT_EQ(std::count_if(dirs.begin(), dirs.end(), [](const fs::path& d) { return fs::is_empty(d); }), 2);

    // The first copy still serves.
    auto again = testing::roundTrip(8765, "GET", "/pair");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    fs::remove_all(tmp);
}

// A `TMPDIR` that does not exist makes the work directory's mkdir fail. The program exits with
// status 1 and logs the full path it tried.
TEST(Binary, FailingToCreateTheWorkDirectoryIsFatal) {
    testing::Child child(VELLUMO_BINARY, {}, {"TMPDIR=/nonexistent/vellumo-test"});
    EXPECT_EQ(child.waitExit(10s), 1);
    EXPECT_TRUE(std::regex_match(child.stderrText(),
                                 std::regex(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} mkdir /nonexistent/vellumo-test/vellumo-desktop-\d+: no such file or directory\n)")));
}

}  // namespace
}  // namespace vellumo
