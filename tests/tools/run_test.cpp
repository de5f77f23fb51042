/*
 * Tests runOutput and run on scripts in a scratch directory. runOutput returns the program's text
 * trimmed at both ends, keeps that text when the exit status is nonzero, and returns no text when
 * the program cannot start. run reports only the outcome, and a nonzero exit becomes the error
 * "exit status N".
 */
#include "tools/run.h"

#include <gtest/gtest.h>

#include "../platform/scratch.h"

namespace vellumo::tools {
namespace {

using testing::ScratchDir;
using testing::writeScript;

TEST(RunOutput, TrimsWhiteSpaceAroundTheText) {
    ScratchDir dir;
    std::string program =
        writeScript(dir / "padded", R"(printf ' \t\r\n\302\240 first line\n  second line \342\200\203\n\n')");
    Output output = runOutput(program, {});
    EXPECT_TRUE(output.status.ok());
    EXPECT_EQ(output.text, "first line\n  second line");
}

TEST(RunOutput, KeepsTheTextWhenTheRunFails) {
    ScratchDir dir;
    std::string program = writeScript(dir / "fails", "echo 'working'; echo '  bad input  ' >&2; exit 2");
    Output output = runOutput(program, {});
    ASSERT_FALSE(output.status.ok());
    EXPECT_EQ(output.status.error().message, "exit status 2");
    // Trimming applies only to the ends of the whole text, so stderr's leading spaces survive
    // after stdout's line.
    EXPECT_EQ(output.text, "working\n  bad input");
}

TEST(RunOutput, StartFailureHasNoText) {
    ScratchDir dir;
    Output output = runOutput(dir / "missing", {"x"});
    ASSERT_FALSE(output.status.ok());
    // A program that cannot be started reports "fork/exec <path>: no such file or directory"
    // instead of an exit status.
    EXPECT_EQ(output.status.error().message, "fork/exec " + (dir / "missing") + ": no such file or directory");
    EXPECT_EQ(output.text, "");
}

TEST(Run, ReportsTheEndOfTheProgram) {
    ScratchDir dir;
    std::string marker = dir / "ran";
    std::string program = writeScript(dir / "touch", R"(: > "$1"; exit "$2")");
    EXPECT_TRUE(run(program, {marker, "0"}).ok());
    EXPECT_TRUE(std::filesystem::exists(marker));
    Status failed = run(program, {marker, "4"});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "exit status 4");
}

}  // namespace
}  // namespace vellumo::tools
