/*
 * Tests runProcess end to end with small shell scripts. Capture merges the child's output and
 * error streams into result.output in write order, while PassThrough leaves result.output empty
 * and writes to this process's own descriptors. The tests also cover the exact argument list, a
 * null-device standard input, the wording of exit and signal statuses, the wording of start
 * failures, which descriptors reach the child, and concurrent calls. Redirect temporarily points
 * our descriptors at a pipe or a log file, so pass-through output and stdin isolation can be
 * checked from inside the test.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "scratch.h"

namespace vellumo::platform {
namespace {

using testing::ScratchDir;
using testing::writeScript;

// Turns a status into a string, "ok" or the error message, so that a mismatch prints readable
// text.
std::string statusText(const Status& status) { return status.ok() ? "ok" : status.error().message; }

ProcessResult capture(const std::string& program, const std::vector<std::string>& args = {}) {
    return runProcess(program, args, Output::Capture);
}

// Returns each piece that ends in a NUL and drops any text after the last one. Traced: "a\0\0b\0"
// gives {"a", "", "b"}, and "a\0b" gives only {"a"}.
std::vector<std::string> splitAtNul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t nul; (nul = text.find('\0', start)) != std::string::npos; start = nul + 1) {
        parts.push_back(text.substr(start, nul - start));
    }
    return parts;
}

// Points one of our own descriptors somewhere else until destroyed.
class Redirect {
public:
    // saved_ is declared after fd_, so it duplicates the original descriptor before dup2 replaces
    // it. The flush first sends any buffered stdio output to the old target rather than letting it
    // land in the new one.
    Redirect(int fd, int target) : fd_(fd), saved_(::dup(fd)) {
        std::fflush(nullptr);
        ::dup2(target, fd);
    }
    // Flushes again so bytes written during the redirect stay in the target, then puts the saved
    // descriptor back and closes the copy.
    ~Redirect() {
        std::fflush(nullptr);
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int fd_;
    int saved_;
};

TEST(RunProcess, EachArgumentArrivesUnchanged) {
    ScratchDir dir;
    // Prints every argument followed by a NUL, so empty arguments and arguments holding newlines
    // still split back apart exactly.
    std::string echo = writeScript(dir / "echo-args", R"(printf '%s\0' "$@")");
    // Quotes, globs, variables, backslashes and separators are included: if any shell re-parsed
    // the list, at least one of these would come back changed.
    const std::vector<std::string> args = {
        "two words", "", R"(say "hi")", "it's", "-v", "--flag=a b", "@list.txt", "$HOME", "*", "a\\b",
        "line\nbreak", "tab\there", "; rm -rf /", "ünïcødé",
    };
    ProcessResult result = capture(echo, args);
    ASSERT_TRUE(result.status.ok()) << statusText(result.status);
    EXPECT_EQ(splitAtNul(result.output), args);
}

TEST(RunProcess, NoArgumentsMeansOnlyTheProgram) {
    ScratchDir dir;
    std::string count = writeScript(dir / "count", R"(echo "$#")");
    EXPECT_EQ(capture(count).output, "0\n");
}

TEST(RunProcess, StandardInputIsTheNullDevice) {
    // Our own standard input holds data; the child must not see it.
    int ends[2];
    // The pipe holds "ours\n" with its write end closed, so a child that inherited it as stdin
    // would print that line before "end".
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "ours\n", 5), 5);
    ::close(ends[1]);
    ProcessResult result;
    {
        Redirect stdinFromPipe(STDIN_FILENO, ends[0]);
        ScratchDir dir;
        result = capture(writeScript(dir / "read-stdin", "readlink /proc/self/fd/0; cat; echo end"));
    }
    ::close(ends[0]);
    ASSERT_TRUE(result.status.ok()) << statusText(result.status);
    EXPECT_EQ(result.output, "/dev/null\nend\n");
}

TEST(RunProcess, CaptureKeepsOutputAndErrorInArrivalOrder) {
    ScratchDir dir;
    std::string program = writeScript(dir / "interleave", "echo one; echo two >&2; echo three; echo four >&2");
    ProcessResult result = capture(program);
    ASSERT_TRUE(result.status.ok()) << statusText(result.status);
    EXPECT_EQ(result.output, "one\ntwo\nthree\nfour\n");
}

// The child writes 3,000,000 bytes to output and 1,000,000 to error, then "done\n", for 4,000,005
// captured bytes in total. This only finishes if the pipe is drained while the child is still
// running.
TEST(RunProcess, CaptureTakesOutputLargerThanAPipeHolds) {
    ScratchDir dir;
    std::string program =
        writeScript(dir / "flood", "head -c 3000000 /dev/zero; head -c 1000000 /dev/zero >&2; echo done");
    ProcessResult result = capture(program);
    ASSERT_TRUE(result.status.ok()) << statusText(result.status);
    EXPECT_EQ(result.output.size(), 4000005u);
    EXPECT_TRUE(result.output.ends_with("done\n"));
}

TEST(RunProcess, PassThroughWritesToOurOwnOutput) {
    ScratchDir dir;
    std::string program = writeScript(dir / "talk", "echo out; echo err >&2");
    std::string log = dir / "log";
    int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ProcessResult result;
    {
        Redirect out(STDOUT_FILENO, file);
        // Both streams go to the same file, so the log shows the child's two lines in the order it
        // wrote them.
        Redirect err(STDERR_FILENO, file);
        result = runProcess(program, {}, Output::PassThrough);
    }
    ::close(file);
    EXPECT_TRUE(result.status.ok()) << statusText(result.status);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(testing::readFile(log), "out\nerr\n");
}

// Each script kills its own shell through $$, so the status comes from the signal. The "partial"
// line written before that must still be captured in every case.
TEST(RunProcess, EndStatusIsWordedAsGoWordsIt) {
    struct Case {
        std::string script;
        std::string status;
    };
    // "ulimit -c 0" keeps the kernel from adding "(core dumped)".
    const std::vector<Case> cases = {
        {"echo partial; exit 0", "ok"},
        {"echo partial; exit 3", "exit status 3"},
        {"echo partial; exit 255", "exit status 255"},
        {"echo partial; kill -KILL $$", "signal: killed"},
        {"echo partial; kill -TERM $$", "signal: terminated"},
        {"echo partial; kill -INT $$", "signal: interrupt"},
        {"echo partial; ulimit -c 0; kill -SEGV $$", "signal: segmentation fault"},
        {"echo partial; ulimit -c 0; kill -ABRT $$", "signal: aborted"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        std::string program = writeScript(dir / "ending", c.script);
        ProcessResult result = capture(program);
        EXPECT_EQ(statusText(result.status), c.status) << c.script;
        EXPECT_EQ(result.output, "partial\n") << c.script;
    }
}

// While the parent ignores SIGPIPE, a shell that inherited that disposition would treat "kill
// -PIPE $$" as a no-op and then exit 0, reporting "ok". The expected "signal: broken pipe" shows
// the child got the default action. The previous disposition is restored straight after the run.
TEST(RunProcess, ChildDoesNotInheritIgnoredSignals) {
    // Servers ignore SIGPIPE; a child left ignoring it would never stop when
    // its reader goes away.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    ScratchDir dir;
    ProcessResult result = capture(writeScript(dir / "pipe", "kill -PIPE $$; exit 0"));
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(statusText(result.status), "signal: broken pipe");
}

// Each case fails before the program runs, and the message must read "fork/exec <program>:
// <reason>". Here, plain has no execute bit, garbage has bytes that no program format accepts and
// no "#!" line, and "plain/below" uses a regular file as a directory.
TEST(RunProcess, StartFailureNamesTheProgramAndReason) {
    ScratchDir dir;
    std::string plain = dir / "plain";
    testing::writeFile(plain, "#!/bin/sh\necho should not run\n");
    std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string garbage = dir / "garbage";
    testing::writeFile(garbage, std::string("\x7f" "ELF not really", 15));
    std::filesystem::permissions(garbage, std::filesystem::perms::owner_all);
    std::filesystem::create_directory(dir / "folder");

    struct Case {
        std::string program;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {dir / "missing", "no such file or directory"},
        {dir / "missing-dir/program", "no such file or directory"},
        {plain, "permission denied"},
        {dir / "folder", "permission denied"},
        {garbage, "exec format error"},
        {dir / "plain/below", "not a directory"},
    };
    for (const Case& c : cases) {
        ProcessResult result = capture(c.program, {"arg"});
        EXPECT_EQ(statusText(result.status), "fork/exec " + c.program + ": " + c.reason);
        EXPECT_EQ(result.output, "");
    }
}

// Reads one descriptor number per line. A line that is not a number makes std::stoi throw, which
// fails the test.
std::vector<int> descriptorsIn(const std::string& listing) {
    std::vector<int> fds;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) fds.push_back(std::stoi(line));
    return fds;
}

// Both capture and pass-through modes are checked, with a socket, a plain file and descriptor 200
// left open without close-on-exec.
TEST(RunProcess, NoDescriptorOfOursReachesTheChild) {
    // Opened without close-on-exec on purpose: the child must not get them
    // anyway. `ls` itself holds one descriptor (3) open on the directory.
    int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    int fileFd = ::open("/dev/null", O_RDONLY);
    int highFd = ::dup2(fileFd, 200);
    ASSERT_GE(socketFd, 0);
    ASSERT_GE(fileFd, 0);
    ASSERT_EQ(highFd, 200);

    ProcessResult captured = capture("/bin/ls", {"/proc/self/fd"});

    ScratchDir dir;
    std::string log = dir / "listing";
    int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ProcessResult passed;
    {
        Redirect out(STDOUT_FILENO, logFd);
        passed = runProcess("/bin/ls", {"/proc/self/fd"}, Output::PassThrough);
    }
    ::close(logFd);
    ::close(socketFd);
    ::close(fileFd);
    ::close(highFd);

    ASSERT_TRUE(captured.status.ok()) << statusText(captured.status);
    ASSERT_TRUE(passed.status.ok()) << statusText(passed.status);
    EXPECT_EQ(descriptorsIn(captured.output), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(descriptorsIn(testing::readFile(log)), (std::vector<int>{0, 1, 2, 3}));
}

// Sixteen threads each run eight shells. In "sh -c" the argument after the script becomes $0, so
// each shell prints its own tag and exits with r % 4 (for example r = 5 gives "exit status 1").
// Each thread appends only to seen[t] and writes only slot t * runsEach + r of statuses, so the
// shared vectors need no lock.
TEST(RunProcess, ManyThreadsAtOnceEachGetTheirOwnResult) {
    constexpr int threads = 16;
    constexpr int runsEach = 8;
    std::vector<std::vector<std::string>> seen(threads);
    std::vector<std::string> statuses(threads * runsEach);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &seen, &statuses] {
            for (int r = 0; r < runsEach; ++r) {
                std::string tag = std::to_string(t) + "-" + std::to_string(r);
                ProcessResult result =
                    capture("/bin/sh", {"-c", R"(printf '%s' "$0"; exit $(($1 % 4)))", tag, std::to_string(r)});
                seen[t].push_back(result.output);
                statuses[t * runsEach + r] = statusText(result.status);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) {
        for (int r = 0; r < runsEach; ++r) {
            EXPECT_EQ(seen[t][r], std::to_string(t) + "-" + std::to_string(r));
            EXPECT_EQ(statuses[t * runsEach + r], r % 4 == 0 ? "ok" : "exit status " + std::to_string(r % 4));
        }
    }
}

}  // namespace
}  // namespace vellumo::platform
