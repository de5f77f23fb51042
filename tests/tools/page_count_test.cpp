/*
 * Tests pageCount, which asks qpdf for a page count and falls back to pdfinfo, and parseInt, whose
 * errors take the form "strconv.Atoi: parsing <quoted input>: <reason>". Each PageCount test
 * starts from a three-page PDF in a FakePath directory. Real tools are linked in with linkReal,
 * and scripted tools are given as shell text through fake. Results pass through errorText, which
 * turns a success into "count N" and a failure into its message, so one string comparison checks
 * either outcome. The cases cover which tool's answer wins, when the fallback runs, and that a
 * failure of both tools yields one fixed message.
 */
#include "support/pdf.h"
#include "tools/page_count.h"

#include <gtest/gtest.h>

#include "fake_path.h"

namespace vellumo::tools {
namespace {

using testing::FakePath;

// A valid PDF of `pages` blank pages, cross-reference offsets and all.
std::string makePdf(int pages) {
    // The catalog is object 1 and names object 2 as the page tree, so pages are numbered from 3;
    // with pages = 3 the kids list is "3 0 R 4 0 R 5 0 R".
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += (i ? " " : "") + std::to_string(3 + i) + " 0 R";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");

    return ::vellumo::testing::assemblePdf(objects);
}

// A success of 3 becomes "count 3", so an expected value and an expected error message compare the
// same way.
std::string errorText(const Result<std::int64_t>& result) {
    return result.ok() ? "count " + std::to_string(*result) : result.error().message;
}

class PageCount : public ::testing::Test {
protected:
    // Every test starts from three pages at `pdf`; a test that needs another count overwrites the
    // file.
    void SetUp() override { testing::writeFile(pdf, makePdf(3)); }

    // Real tools are what users have; without them there is nothing to test.
    void linkReal(const std::string& name) {
        // An empty path from linkReal means the tool was not found on this machine, and the test
        // is marked skipped.
        if (tools.linkReal(name).empty()) GTEST_SKIP() << name << " is not installed";
    }

    FakePath tools;
    // `tools` is declared before `pdf`, so it is already constructed when file() is called here.
    std::string pdf = tools.file("three pages.pdf");
};

TEST_F(PageCount, AsksQpdf) {
    linkReal("qpdf");
    // pdfinfo would answer 99, so "count 3" shows that qpdf's answer was the one used.
    tools.fake("pdfinfo", "echo 'Pages: 99'");
    EXPECT_EQ(errorText(pageCount(pdf)), "count 3");
}

TEST_F(PageCount, AsksPdfinfoWhenQpdfIsMissing) {
    linkReal("pdfinfo");
    // Five pages make pdfinfo's answer differ from the three written by SetUp.
    testing::writeFile(pdf, makePdf(5));
    EXPECT_EQ(errorText(pageCount(pdf)), "count 5");
}

TEST_F(PageCount, AsksPdfinfoWhenQpdfFailsOnADamagedFile) {
    // A wrong cross-reference offset: qpdf recovers but exits 3 for the
    // warnings, which counts as failing; pdfinfo repairs it silently.
    linkReal("qpdf");
    linkReal("pdfinfo");
    std::string damaged = makePdf(3);
    // "startxref\n" is 10 characters, so the "9" becomes the leading digit of the offset; an
    // offset of 312 would read 9312.
    damaged.insert(damaged.find("startxref\n") + 10, "9");
    testing::writeFile(pdf, damaged);
    EXPECT_EQ(errorText(pageCount(pdf)), "count 3");
}

TEST_F(PageCount, NeitherToolCanReadAMissingFile) {
    linkReal("qpdf");
    linkReal("pdfinfo");
    // The combined message is fixed and reports neither tool's own error.
    EXPECT_EQ(errorText(pageCount(tools.file("absent.pdf"))), "page count requires qpdf or pdfinfo");
}

TEST_F(PageCount, CleanQpdfRunWithUnreadableAnswerIsTheError) {
    std::string asked = tools.file("pdfinfo-ran");
    tools.fake("qpdf", "echo abc");
    // If pdfinfo runs, it creates the file `asked`, which the check below looks for.
    tools.fake("pdfinfo", ": > '" + asked + "'; echo 'Pages: 3'");
    // qpdf exited 0 with a non-number, so its parse error is the result and no fallback happens.
    EXPECT_EQ(errorText(pageCount(pdf)), R"(strconv.Atoi: parsing "abc": invalid syntax)");
    EXPECT_FALSE(std::filesystem::exists(asked)) << "pdfinfo must not be asked";
}

TEST_F(PageCount, QpdfArgumentsAndTrimmedAnswer) {
    // The chain only succeeds for exactly `--show-npages <existing file>`; otherwise the failing
    // test's status ends the script. The padded "  12 \n\n" shows that the answer is trimmed
    // before parsing.
    tools.fake("qpdf", R"([ "$1" = --show-npages ] && [ -f "$2" ] && [ $# -eq 2 ] && printf '  12 \n\n')");
    EXPECT_EQ(errorText(pageCount(pdf)), "count 12");
}

TEST_F(PageCount, ReadsPdfinfoPagesLine) {
    struct Case {
        std::string output;
        std::string result;
    };
    // Only a line starting with "Pages:", after any leading whitespace, counts: the first such
    // line wins (8, not 9), a space after the colon is optional, and trailing spaces and "\r" are
    // trimmed. No such line gives the fixed message, and a bad value gives parseInt's error.
    const std::vector<Case> cases = {
        {"Title: Pages: 4\nPages:          7\nPage size: 200 x 200 pts", "count 7"},
        {"Producer: x\n\t  Pages:\t 8  \r\nPages: 9", "count 8"},
        {"Pages:11", "count 11"},
        {"PageCount: 3\nNumber of Pages: 3", "page count requires qpdf or pdfinfo"},
        {"Pages: many", R"(strconv.Atoi: parsing "many": invalid syntax)"},
        {"Pages:", R"(strconv.Atoi: parsing "": invalid syntax)"},
    };
    // qpdf always fails, so every case reaches pdfinfo.
    tools.fake("qpdf", "echo 'qpdf: damaged' >&2; exit 2");
    for (const Case& c : cases) {
        std::string script = tools.file("pdfinfo-output");
        testing::writeFile(script, c.output);
        // cat prints the case bytes exactly, including tabs and "\r", with no shell quoting of the
        // case text.
        tools.fake("pdfinfo", "/bin/cat '" + script + "'");
        EXPECT_EQ(errorText(pageCount(pdf)), c.result) << c.output;
    }
}

TEST_F(PageCount, NoUsableToolIsOneError) {
    const std::string expected = "page count requires qpdf or pdfinfo";
    EXPECT_EQ(errorText(pageCount(pdf)), expected) << "no tools at all";

    tools.fake("qpdf", "exit 2");
    EXPECT_EQ(errorText(pageCount(pdf)), expected) << "qpdf fails, no pdfinfo";

    // pdfinfo prints a valid line but exits 1; a nonzero exit discards its output.
    tools.fake("pdfinfo", "echo 'Pages: 3'; exit 1");
    EXPECT_EQ(errorText(pageCount(pdf)), expected) << "both fail";
}

// Accepted: one optional sign, decimal digits only, and any number of leading zeros within the
// 64-bit range. Values past that range report "value out of range", even with trailing junk. The
// quoted input in each message escapes control bytes, invalid UTF-8 and non-printing characters,
// and keeps printable ones.
TEST(ParseInt, ReadsAsGoAtoiDoes) {
    struct Case {
        std::string input;
        std::string result;
    };
    const std::string syntax = "invalid syntax";
    const std::string range = "value out of range";
    auto failure = [](const std::string& quoted, const std::string& why) {
        return "strconv.Atoi: parsing " + quoted + ": " + why;
    };
    const std::vector<Case> cases = {
        {"0", "count 0"},
        {"42", "count 42"},
        {"+7", "count 7"},
        {"-7", "count -7"},
        {"007", "count 7"},
        {"9223372036854775807", "count 9223372036854775807"},
        {"-9223372036854775808", "count -9223372036854775808"},
        {"0000000000000000000000012", "count 12"},
        {"9223372036854775808", failure(R"("9223372036854775808")", range)},
        {"-9223372036854775809", failure(R"("-9223372036854775809")", range)},
        {"99999999999999999999", failure(R"("99999999999999999999")", range)},
        {"99999999999999999999x", failure(R"("99999999999999999999x")", range)},
        {"", failure(R"("")", syntax)},
        {"+", failure(R"("+")", syntax)},
        {"-", failure(R"("-")", syntax)},
        {"+-1", failure(R"("+-1")", syntax)},
        {" 1", failure(R"(" 1")", syntax)},
        {"1 ", failure(R"("1 ")", syntax)},
        {"1_000", failure(R"("1_000")", syntax)},
        {"0x10", failure(R"("0x10")", syntax)},
        {"12abc", failure(R"("12abc")", syntax)},
        {"1.5", failure(R"("1.5")", syntax)},
        {"a\"b\\c", failure(R"("a\"b\\c")", syntax)},
        {"1\n2\t\r", failure(R"("1\n2\t\r")", syntax)},
        {std::string("\0\x01\x7f", 3), failure(R"("\x00\x01\x7f")", syntax)},
        {"\a\b\f\v", failure(R"("\a\b\f\v")", syntax)},
        {"\xff\xc3", failure(R"("\xff\xc3")", syntax)},
        {"\xc3\xa9t\xc3\xa9", failure("\"\xc3\xa9t\xc3\xa9\"", syntax)},
        {"\xc2\xa0" "1", failure(R"("\u00a01")", syntax)},
        {"\xe2\x80\x8b", failure(R"("\u200b")", syntax)},
        {"\xf3\xa0\x80\x81", failure(R"("\U000e0001")", syntax)},
        {"\xed\xa0\x80", failure(R"("\xed\xa0\x80")", syntax)},
        {"\xc0\xb1", failure(R"("\xc0\xb1")", syntax)},
    };
    for (const Case& c : cases) EXPECT_EQ(errorText(parseInt(c.input)), c.result) << c.input;
}

}  // namespace
}  // namespace vellumo::tools
