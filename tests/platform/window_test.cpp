// Opening the workspace window, with small recording programs standing in
// for the browsers on PATH: which one is chosen, with exactly which
// arguments, and that it is started and let go.

#include "platform/window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/posix/window_launch.h"
#include "platform/process.h"
#include "scratch.h"

namespace vellumo::platform {
namespace {

using testing::readFile;
using testing::ScopedEnv;
using testing::ScratchDir;
using testing::writeScript;

const std::string url = "http://127.0.0.1:8765/desktop/";
const std::vector<std::string> appArgs = {"--app=" + url, "--start-maximized", "--no-first-run"};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits for something a detached program does in its own time. The limit
// only keeps a broken build from hanging; nothing here is about speed.
bool eventually(const std::function<bool()>& done) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > giveUp) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A folder of stand-in programs that is the whole PATH, on a machine with a
// display.
class FakePath {
public:
    FakePath() : path_("PATH", bin()), display_("DISPLAY", ":0"), wayland_("WAYLAND_DISPLAY", std::nullopt) {}

    std::string bin() const { return dir_ / "bin"; }
    std::string add(const std::string& name, std::filesystem::perms perms = std::filesystem::perms::owner_all) {
        return writeScript(bin() + "/" + name, "exit 0", perms);
    }

private:
    ScratchDir dir_;
    ScopedEnv path_;
    ScopedEnv display_;
    ScopedEnv wayland_;
};

TEST(WindowLaunch, PrefersAnApplicationWindowBrowserInOrder) {
    const std::vector<std::string> browsers = {"microsoft-edge", "google-chrome", "chromium", "chromium-browser"};
    // With the browsers from `first` on present (and xdg-open always), the
    // first present one is chosen.
    for (std::size_t first = 0; first < browsers.size(); ++first) {
        FakePath fake;
        fake.add("xdg-open");
        for (std::size_t i = browsers.size(); i-- > first;) fake.add(browsers[i]);
        auto launch = posix::windowLaunch(url);
        ASSERT_TRUE(launch) << browsers[first];
        EXPECT_EQ(launch->program, fake.bin() + "/" + browsers[first]);
        EXPECT_EQ(launch->args, appArgs);
    }
}

TEST(WindowLaunch, TheListOrderBeatsThePathOrder) {
    ScratchDir dirs;
    writeScript(dirs / "early/chromium", "exit 0");
    writeScript(dirs / "late/microsoft-edge", "exit 0");
    ScopedEnv path("PATH", dirs / "early" + ":" + dirs / "late");
    ScopedEnv display("DISPLAY", ":0");
    auto launch = posix::windowLaunch(url);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, dirs / "late/microsoft-edge");
}

TEST(WindowLaunch, FallsBackToTheDefaultBrowser) {
    FakePath fake;
    fake.add("xdg-open");
    // Present but not executable: passed over like an absent one.
    fake.add("microsoft-edge", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto launch = posix::windowLaunch(url);
    ASSERT_TRUE(launch);
    EXPECT_EQ(launch->program, fake.bin() + "/xdg-open");
    EXPECT_EQ(launch->args, std::vector<std::string>{url});
}

TEST(WindowLaunch, NothingWithoutABrowserOrADisplay) {
    {
        FakePath fake;
        fake.add("firefox");
        EXPECT_FALSE(posix::windowLaunch(url));
        openWindow(url);  // returns quietly
    }
    FakePath fake;
    fake.add("microsoft-edge");
    fake.add("xdg-open");
    {
        ScopedEnv display("DISPLAY", "");
        EXPECT_FALSE(posix::windowLaunch(url));
        ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_TRUE(posix::windowLaunch(url));
    }
}

TEST(OpenWindow, StartsTheBrowserAndLetsItGo) {
    ScratchDir dir;
    const std::string out = dir / "out";
    std::filesystem::create_directories(out);
    // Records how it was started, then keeps running until released (or
    // gives up after a minute, so a failing run cannot hang forever).
    writeScript(dir / "bin/microsoft-edge", "PATH=/usr/bin:/bin\n"
                                            "out='" + out + "'\n"
                                            "printf '%s\\n' \"$0\" \"$@\" > \"$out/args\"\n"
                                            "read -r pid comm state ppid pgrp sid rest < /proc/$$/stat\n"
                                            "echo \"$$ $sid\" > \"$out/session\"\n"
                                            // Read before any redirection of our own changes them.
                                            "std=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                            "echo \"$std\" > \"$out/std\"\n"
                                            "ls /proc/self/fd > \"$out/fds\"\n"
                                            ": > \"$out/started\"\n"
                                            "n=0\n"
                                            "while [ ! -e \"$out/release\" ] && [ $n -lt 1200 ]; do\n"
                                            "  sleep 0.05; n=$((n+1))\n"
                                            "done\n");
    writeScript(dir / "bin/xdg-open", ": > '" + out + "/xdg-open'");
    ScopedEnv path("PATH", dir / "bin");
    ScopedEnv display("DISPLAY", ":0");

    // Opened without close-on-exec on purpose: the browser must not get it.
    const int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    openWindow(url);
    ::close(socketFd);

    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(out + "/started"); }));
    std::vector<std::string> args = {dir / "bin/microsoft-edge"};
    args.insert(args.end(), appArgs.begin(), appArgs.end());
    EXPECT_EQ(linesOf(readFile(out + "/args")), args);
    EXPECT_FALSE(std::filesystem::exists(out + "/xdg-open"));
    EXPECT_EQ(linesOf(readFile(out + "/std")), (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}));
    // `ls` holds 3 itself, on the directory it lists.
    EXPECT_EQ(linesOf(readFile(out + "/fds")), (std::vector<std::string>{"0", "1", "2", "3"}));

    // A session of its own, so a Ctrl-C meant for the service spares it.
    std::istringstream session(readFile(out + "/session"));
    long pid = 0;
    long sid = 0;
    session >> pid >> sid;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(sid, pid);

    // openWindow returned while the browser was still running...
    const std::string proc = "/proc/" + std::to_string(pid);
    EXPECT_TRUE(std::filesystem::exists(proc));
    testing::writeFile(out + "/release", "");
    // ...and once it ends it is reaped, not left behind as a zombie.
    EXPECT_TRUE(eventually([&] { return !std::filesystem::exists(proc); }));
}

TEST(StartDetached, ReportsOnlyAFailedStart) {
    EXPECT_TRUE(startDetached("/bin/true", {}).ok());
    Status missing = startDetached("/nonexistent/browser", {"x"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "fork/exec /nonexistent/browser: no such file or directory");
}

}  // namespace
}  // namespace vellumo::platform
