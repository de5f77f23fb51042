/*
 * Tests how command() resolves a tool from its candidate names on a PATH built by FakePath, and
 * how dependencyReport() summarises the tools. The tests show that the candidate list is tried in
 * order, each name searched across the whole PATH, so candidate order beats PATH order. The
 * results are not cached, so a tool added or removed mid-run changes the next answer. The report
 * always lists the same seven tools in a fixed order, each true when any of its candidate names
 * resolves to a runnable file.
 */
#include "tools/command.h"

#include <gtest/gtest.h>

#include "fake_path.h"
#include "tools/dependency_report.h"
#include "tools/tool_table.h"

namespace vellumo::tools {
namespace {

using testing::FakePath;
using testing::ScopedEnv;

// "soffice" sits in the first PATH entry and "libreoffice" in a later one, yet the later
// "libreoffice" is returned, because it comes first among libreofficeCandidates.
TEST(Command, EarlierCandidateWinsOverEarlierPathEntry) {
    FakePath tools;
    std::string later = tools.file("later");
    testing::writeScript(later + "/libreoffice", "");
    tools.fake("soffice", "");
    ScopedEnv path("PATH", tools.bin() + ":" + later);

    Found found = command(libreofficeCandidates);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, later + "/libreoffice");
}

// Names must match exactly: "qpdf-old" does not satisfy a qpdf candidate, and a miss leaves path
// empty rather than holding a partial guess.
TEST(Command, NotFoundHasNoPath) {
    FakePath tools;
    tools.fake("qpdf-old", "");
    Found found = command(qpdfCandidates);
    EXPECT_FALSE(found.found);
    EXPECT_EQ(found.path, "");
}

// Installing, then deleting, the same fake between calls flips the answer each time, so each
// lookup searches PATH afresh.
TEST(Command, ToolInstalledWhileRunningIsFoundNextTime) {
    FakePath tools;
    EXPECT_FALSE(command(tesseractCandidates).found);
    std::string installed = tools.fake("tesseract", "");
    Found found = command(tesseractCandidates);
    EXPECT_TRUE(found.found);
    EXPECT_EQ(found.path, installed);
    std::filesystem::remove(installed);
    EXPECT_FALSE(command(tesseractCandidates).found);
}

using Report = std::vector<std::pair<std::string, bool>>;

// With an empty PATH every tool reports false, which also pins the names and their order in the
// report.
TEST(DependencyReport, ListsEveryToolInOrder) {
    FakePath tools;
    EXPECT_EQ(dependencyReport(), (Report{{"qpdf", false},
                                          {"ghostscript", false},
                                          {"libreoffice", false},
                                          {"tesseract", false},
                                          {"ocrmypdf", false},
                                          {"pyhanko", false},
                                          {"pdfinfo", false}}));
}

// A tool counts as installed under any of its candidate names, e.g. "gs" for ghostscript and
// "soffice" for libreoffice.
TEST(DependencyReport, AnyCandidateNameCounts) {
    FakePath tools;
    tools.fake("gs", "");
    tools.fake("soffice", "");
    tools.fake("pyhanko", "");
    tools.fake("python3", "");  // needed by some operations, never reported
    EXPECT_EQ(dependencyReport(), (Report{{"qpdf", false},
                                          {"ghostscript", true},
                                          {"libreoffice", true},
                                          {"tesseract", false},
                                          {"ocrmypdf", false},
                                          {"pyhanko", true},
                                          {"pdfinfo", false}}));
}

// A file without execute permission and a directory named like the tool both count as not
// installed, so the lookup needs an executable regular file.
TEST(DependencyReport, ProgramThatCannotRunIsNotInstalled) {
    FakePath tools;
    testing::writeScript(tools.bin() + "/qpdf", "", std::filesystem::perms::owner_read);
    std::filesystem::create_directory(tools.bin() + "/pdfinfo");
    Report report = dependencyReport();
    EXPECT_EQ(report.front(), (std::pair<std::string, bool>{"qpdf", false}));
    EXPECT_EQ(report.back(), (std::pair<std::string, bool>{"pdfinfo", false}));
}

}  // namespace
}  // namespace vellumo::tools
