// Standard input fed from memory: what arrives, a child that reads nothing
// or reads late, and runs from many threads at once.

#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "scratch.h"

namespace vellumo::platform {
namespace {

using testing::ScratchDir;
using testing::writeScript;

std::string statusText(const Status& status) { return status.ok() ? "ok" : status.error().message; }

ProcessResult feed(const std::string& program, const std::string& input, Output output = Output::Capture,
                   const std::vector<std::string>& args = {}) {
    return runProcess(program, args, ProcessOptions{output, input});
}

// Bytes that a text-minded pipe would mangle: NUL, line ends, a byte that is
// no UTF-8, no final line feed.
const std::string awkwardBytes = std::string("pass\0word\r\n\xff\xfe tail", 19);

TEST(RunProcessInput, ArrivesExactlyAndThenEnds) {
    ScratchDir dir;
    // `cat` returns only once its input has ended; "end" shows it did.
    std::string program = writeScript(dir / "echo-stdin", "cat; echo; echo end");
    ProcessResult result = feed(program, awkwardBytes);
    ASSERT_TRUE(result.status.ok()) << statusText(result.status);
    EXPECT_EQ(result.output, awkwardBytes + "\nend\n");
}

TEST(RunProcessInput, EmptyInputIsAPipeThatEndsAtOnce) {
    ScratchDir dir;
    std::string program = writeScript(dir / "what-stdin", "readlink /proc/self/fd/0 | cut -d: -f1; cat; echo end");
    ProcessResult result = feed(program, "");
    ASSERT_TRUE(result.status.ok()) << statusText(result.status);
    EXPECT_EQ(result.output, "pipe\nend\n");
}

TEST(RunProcessInput, LargeInputWhileTheChildPrintsALot) {
    // Each side is several times what a pipe holds: written and read one
    // after the other, the child and we would wait on each other forever.
    std::string input(3'000'000, 'i');
    for (std::size_t i = 0; i < input.size(); i += 4096) input[i] = static_cast<char>('a' + i / 4096 % 26);
    ScratchDir dir;
    struct Case {
        std::string name;
        std::string script;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"copies as it reads", "cat", input},
        {"prints before it reads", "head -c 2000000 /dev/zero | tr '\\0' o; cat; echo done >&2",
         std::string(2'000'000, 'o') + input + "done\n"},
    };
    for (const Case& c : cases) {
        ProcessResult result = feed(writeScript(dir / "busy", c.script), input);
        ASSERT_TRUE(result.status.ok()) << c.name << ": " << statusText(result.status);
        EXPECT_EQ(result.output.size(), c.expected.size()) << c.name;
        EXPECT_TRUE(result.output == c.expected) << c.name;
    }
}

TEST(RunProcessInput, ChildThatDoesNotReadEndsAsItChose) {
    // SIGPIPE keeps its default action here, which would end this test
    // program if our write to the abandoned pipe let it through.
    struct sigaction previous {};
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, &previous);

    ScratchDir dir;
    const std::string large(5'000'000, 'x');
    struct Case {
        std::string script;
        std::string input;
        std::string status;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"echo ignoring; exit 0", large, "ok", "ignoring\n"},
        {"echo ignoring; exit 3", large, "exit status 3", "ignoring\n"},
        {"head -c 5; echo; exec 0<&-; echo closed", large, "ok", "xxxxx\nclosed\n"},
        {"exit 4", "small", "exit status 4", ""},
    };
    for (const Case& c : cases) {
        for (Output mode : {Output::Capture, Output::PassThrough}) {
            ProcessResult result;
            if (mode == Output::Capture) {
                result = feed(writeScript(dir / "stops", c.script), c.input);
                EXPECT_EQ(result.output, c.output) << c.script;
            } else {
                result = feed(writeScript(dir / "stops", "{ " + c.script + "; } >/dev/null"), c.input, mode);
            }
            EXPECT_EQ(statusText(result.status), c.status) << c.script;
        }
    }
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(RunProcessInput, PassThroughStillWritesToOurOwnOutput) {
    ScratchDir dir;
    std::string log = dir / "log";
    int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    int saved = ::dup(STDOUT_FILENO);
    std::fflush(nullptr);
    ::dup2(file, STDOUT_FILENO);
    ProcessResult result = feed(writeScript(dir / "upper", "tr a-z A-Z"), "quiet words", Output::PassThrough);
    std::fflush(nullptr);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(file);
    EXPECT_TRUE(result.status.ok()) << statusText(result.status);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(testing::readFile(log), "QUIET WORDS");
}

TEST(RunProcessInput, OnlyTheStandardDescriptorsReachTheChild) {
    ProcessResult result = feed("/bin/ls", "unread", Output::Capture, {"/proc/self/fd"});
    ASSERT_TRUE(result.status.ok()) << statusText(result.status);
    // `ls` itself holds 3 open on the directory.
    EXPECT_EQ(result.output, "0\n1\n2\n3\n");
}

TEST(RunProcessInput, StartFailureDoesNotWaitForAReader) {
    ScratchDir dir;
    ProcessResult result = feed(dir / "missing", std::string(1'000'000, 'x'));
    EXPECT_EQ(statusText(result.status), "fork/exec " + (dir / "missing") + ": no such file or directory");
    EXPECT_EQ(result.output, "");
}

TEST(RunProcessInput, ManyThreadsEachFeedTheirOwnChild) {
    // Each child answers only after its input has ended, so an input pipe
    // that leaked into another thread's child would show up as a child that
    // never finishes, and a mixed-up pipe as a wrong answer.
    constexpr int threads = 12;
    constexpr int runsEach = 6;
    std::vector<std::string> answers(threads * runsEach);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, &answers] {
            for (int r = 0; r < runsEach; ++r) {
                std::string tag = std::to_string(t) + "-" + std::to_string(r);
                ProcessResult result =
                    runProcess("/bin/sh", {"-c", "cat; printf '/%s' \"$0\"", tag},
                               ProcessOptions{Output::Capture, std::string(r * 10'000, 'x') + tag});
                answers[t * runsEach + r] = result.output + " " + statusText(result.status);
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) {
        for (int r = 0; r < runsEach; ++r) {
            std::string tag = std::to_string(t) + "-" + std::to_string(r);
            EXPECT_TRUE(answers[t * runsEach + r] == std::string(r * 10'000, 'x') + tag + "/" + tag + " ok") << tag;
        }
    }
}

}  // namespace
}  // namespace vellumo::platform
