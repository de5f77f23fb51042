// Tools fed on their standard input, the way a password reaches a program.

#include "tools/run.h"

#include <gtest/gtest.h>

#include "../platform/scratch.h"

namespace vellumo::tools {
namespace {

using testing::ScratchDir;
using testing::writeScript;

TEST(RunOutputWithInput, TheProgramReadsTheInputAndTheTextIsTrimmed) {
    ScratchDir dir;
    // The script writes two leading spaces, upper-cases its standard input, adds a newline, writes
    // to stderr, and exits with its first argument.
    std::string program = writeScript(dir / "shout", "printf '  '; tr a-z A-Z; echo; echo 'read it' >&2; exit \"$1\"");
    Output ok = runOutput(program, {"0"}, "secret words\n");
    EXPECT_TRUE(ok.status.ok());
    // stdout and stderr come back as one text with the leading spaces trimmed; the blank line is
    // tr's copied newline followed by echo's.
    EXPECT_EQ(ok.text, "SECRET WORDS\n\nread it");
    Output failed = runOutput(program, {"5"}, "x");
    ASSERT_FALSE(failed.status.ok());
    EXPECT_EQ(failed.status.error().message, "exit status 5");
    // The text is kept on failure; "x" has no newline, so only echo ends the line.
    EXPECT_EQ(failed.text, "X\nread it");
}

TEST(RunWithInput, TheProgramGetsTheBytesAndItsStatusComesBack) {
    ScratchDir dir;
    std::string copy = dir / "copy";
    std::string program = writeScript(dir / "keep", "cat > \"$1\"; exit \"$2\"");
    // A NUL and a 0xff byte show that the input passes as raw bytes.
    const std::string bytes("a\0b\xff\n", 5);
    EXPECT_TRUE(run(program, {copy, "0"}, bytes).ok());
    EXPECT_EQ(testing::readFile(copy), bytes);
    // An empty input still leaves `cat >` with an empty copy, which the read below confirms.
    Status failed = run(program, {copy, "7"}, "");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().message, "exit status 7");
    EXPECT_EQ(testing::readFile(copy), "");
}

}  // namespace
}  // namespace vellumo::tools
