// Office conversion: download names, the LibreOffice command line, the
// replies for every way it can fail, and real conversions running side by
// side.

#include "operations/office.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <thread>

#include "conversions_fixtures.h"
#include "workspace/names.h"

namespace vellumo::operations {
namespace {

using testing::readFile;
using testing::writeFile;
using testing::documents::FormPart;
using testing::documents::formBody;
using testing::documents::formType;
using testing::documents::pageTexts;
using testing::documents::realProgram;

// Covers office-to-PDF conversion. officeDownloadName turns an upload name into a download name,
// and fileUrl builds the file URL for LibreOffice's profile option. officeHandler stores the
// upload, creates a private office-<8 hex> directory, runs LibreOffice headless with a profile and
// an output directory inside it, and answers with the resulting PDF as an attachment. No
// conversion opens a document or adds history. Fake programs on PATH record arguments and fake
// failures, and the last test runs the real LibreOffice twice at once.
TEST(OfficeDownloadName, ReplacesTheDeclaredExtension) {
    // Only the last extension is replaced, in any case, and a name without one gets .pdf added. A
    // trailing dot counts as an empty extension, and any directory part, with either slash, is
    // dropped first, so the dot in v1.2 is ignored.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.docx", "report.pdf"},
        {"Budget.Final.xlsx", "Budget.Final.pdf"},
        {"README", "README.pdf"},
        {"slides.PPTX", "slides.pdf"},
        {"archive.tar.gz", "archive.tar.pdf"},
        {"notes.", "notes.pdf"},
        {"C:\\Users\\ana\\report.docx", "report.pdf"},
        {"v1.2/README", "README.pdf"},
    };
    for (const auto& [upload, download] : cases) EXPECT_EQ(officeDownloadName(upload), download) << upload;
}

TEST(OfficeFileUrl, EncodesEverythingButPlainCharacters) {
    // Letters, digits, -, _, ., ~ and / pass through unchanged.
    EXPECT_EQ(fileUrl("/tmp/plain-name_1.~/x"), "file:///tmp/plain-name_1.~/x");
    // Every other byte becomes %XX in uppercase hex, including each byte of a multi-byte UTF-8
    // character.
    EXPECT_EQ(fileUrl("/tmp/a b/#1 %/\xc3\xbc?&+"), "file:///tmp/a%20b/%231%20%25/%C3%BC%3F%26%2B");
    // A relative path is made absolute first, so only the prefix and the last segment are
    // predictable.
    const std::string relative = fileUrl("profile");
    EXPECT_TRUE(relative.starts_with("file:///")) << relative;
    EXPECT_TRUE(relative.ends_with("/profile")) << relative;
}

class Office : public testing::documents::DocumentTest {
protected:
    testing::documents::Called convert(const std::string& fileName, const std::string& content) {
        return call(officeHandler, "/local-api/office-to-pdf", formBody({{"file", fileName, content}}), formType());
    }

    // A fake LibreOffice under both names it may have: "libreoffice" is
    // looked for before "soffice", on every PATH entry.
    void fakeOffice(const std::string& body) {
        fake("libreoffice", body);
        fake("soffice", body);
    }

    // The conversion directories made so far.
    std::vector<std::string> conversionDirs() const { return workNames("office-"); }

    void expectNoDocument() {
        EXPECT_FALSE(ws.currentCopy().ok());
        EXPECT_FALSE(ws.canUndo());
    }
};

TEST_F(Office, ConversionThatMakesNoPdf) {
    struct Case {
        std::string soffice;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"exit 0", "LibreOffice did not create a PDF"},
        {"exit 3", "exit status 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soffice);
        // The fake writes each argument on its own line, so the exact command line can be
        // compared, and then exits as the case says.
        fakeOffice("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsLog("soffice") + "'\n" + c.soffice);
        // Directories that exist before the call are recorded, so the new conversion directory can
        // be found by difference.
        const std::vector<std::string> before = conversionDirs();

        const auto called = convert("report.docx", "PK not really a document");

        // Both a zero exit that leaves no PDF and a non-zero exit are answered with 501.
        ASSERT_EQ(called.reply.status, 501) << called.reply.headers.get("Content-Type").value_or("");
        EXPECT_EQ(called.reply.body, errorReply(c.message));
        std::vector<std::string> made;
        for (const std::string& name : conversionDirs()) {
            if (std::find(before.begin(), before.end(), name) == before.end()) made.push_back(name);
        }
        ASSERT_EQ(made.size(), 1u);
        EXPECT_TRUE(std::regex_match(made[0], std::regex("office-[0-9a-f]{8}"))) << made[0];
        const std::string dir = ws.join(made[0]);
        struct stat info {};
        ASSERT_EQ(::stat(dir.c_str(), &info), 0);
        // The conversion directory is created with mode 0700, readable only by its owner.
        EXPECT_EQ(info.st_mode & 0777, 0700u);

        const std::vector<std::string> uploads = workNames("upload-");
        ASSERT_FALSE(uploads.empty());
        std::string upload;
        for (const std::string& name : uploads) {
            // The stored upload keeps its name after an upload-<8 hex>- prefix, and its path is
            // LibreOffice's last argument.
            if (std::regex_match(name, std::regex("upload-[0-9a-f]{8}-report\\.docx"))) upload = ws.join(name);
        }
        // The profile lives inside the conversion directory, so each conversion gets a fresh
        // profile of its own.
        const std::vector<std::string> expected = {
            "-env:UserInstallation=" + fileUrl(dir + "/profile"),
            "--headless",
            "--convert-to",
            "pdf",
            "--outdir",
            dir,
            upload,
        };
        std::vector<std::string> args;
        std::istringstream lines(readFile(argsLog("soffice")));
        for (std::string line; std::getline(lines, line);) args.push_back(line);
        EXPECT_EQ(args, expected);
        // Uploads are removed so that the next case's search finds only its own upload.
        for (const std::string& name : uploads) std::filesystem::remove(ws.join(name));
    }
    expectNoDocument();
}

TEST_F(Office, ProfileUrlNamesTheConversionDirectory) {
    // The work directory's name holds characters a URL must escape.
    fakeOffice("printf '%s' \"$1\" > '" + argsLog("soffice") + "'");
    const Result<std::string> pdf = officeConvertFile(scratch / "in.odt", ws);
    ASSERT_FALSE(pdf.ok());
    const std::string scratchPath = scratch.path().string();
    // The expected URL embeds the raw scratch path, which works only if that path needs no
    // escaping itself.
    ASSERT_TRUE(std::regex_match(scratchPath, std::regex("[A-Za-z0-9/._-]+"))) << "unexpected TMPDIR";
    const std::vector<std::string> dirs = conversionDirs();
    ASSERT_EQ(dirs.size(), 1u);
    // Only the work directory's segment is percent-encoded.
    EXPECT_EQ(readFile(argsLog("soffice")), "-env:UserInstallation=file://" + scratchPath +
                                                "/work%20dir%20%231%20%C3%BC%25/" + dirs[0] + "/profile");
}

TEST_F(Office, RefusedUploadsAndMissingLibreOffice) {
    const auto notMultipart = call(officeHandler, "/local-api/office-to-pdf", "{}", "application/json");
    EXPECT_EQ(notMultipart.reply.status, 400);
    EXPECT_EQ(notMultipart.reply.body, errorReply("request Content-Type isn't multipart/form-data"));

    // A file sent under a field name other than file is refused with 400 and the multipart
    // parser's no-such-file message.
    const auto noFile = call(officeHandler, "/local-api/office-to-pdf",
                             formBody({{"other", "report.docx", "content"}}), formType());
    EXPECT_EQ(noFile.reply.status, 400);
    EXPECT_EQ(noFile.reply.body, errorReply("http: no such file"));

    // A missing LibreOffice is detected before any conversion directory is made, as the empty list
    // below shows.
    onlyScratchOnPath();
    const auto missing = convert("report.docx", "content");
    EXPECT_EQ(missing.reply.status, 501);
    EXPECT_EQ(missing.reply.body, errorReply("LibreOffice is not installed"));
    EXPECT_EQ(conversionDirs(), std::vector<std::string>{});
    expectNoDocument();
}

// Office documents made by LibreOffice itself from plain text and CSV, then
// converted at the same moment: each conversion must wait for its own PDF,
// not hand its job to the other LibreOffice and return empty-handed.
TEST_F(Office, TwoConversionsAtOnceWithoutADocument) {
    requireReal("soffice");
    const std::string soffice = realProgram("soffice");
    const std::string fixtures = scratch / "fixtures";
    std::filesystem::create_directories(fixtures);
    writeFile(fixtures + "/report.txt", "Quarterly numbers\n");
    writeFile(fixtures + "/Budget.Final.csv", "Item,Amount\nPaper,120\n");
    // The fixtures are made by the real LibreOffice with its own profile under scratch, apart from
    // the profiles the handler creates.
    for (const auto& [source, format] : {std::pair<std::string, std::string>{"report.txt", "docx"},
                                         std::pair<std::string, std::string>{"Budget.Final.csv", "xlsx"}}) {
        const tools::Output made = tools::runOutput(
            soffice, {"-env:UserInstallation=" + fileUrl(scratch / "fixture-profile"), "--headless", "--convert-to",
                      format, "--outdir", fixtures, fixtures + "/" + source});
        ASSERT_TRUE(made.status.ok()) << made.text;
    }
    const std::string docx = readFile(fixtures + "/report.docx");
    const std::string xlsx = readFile(fixtures + "/Budget.Final.xlsx");
    // Both formats are ZIP containers, which begin with PK.
    ASSERT_TRUE(docx.starts_with("PK") && xlsx.starts_with("PK")) << "LibreOffice made no fixtures";

    testing::documents::Called report, budget;
    // Each thread writes to a local captured by reference, and join makes those writes visible
    // before the checks below.
    std::thread first([&] { report = convert("report.docx", docx); });
    std::thread second([&] { budget = convert("Budget.Final.xlsx", xlsx); });
    first.join();
    second.join();

    struct Expected {
        const testing::documents::Called& called;
        std::string download;
        std::string text;
    };
    for (const Expected& e : {Expected{report, "report.pdf", "Quarterly numbers"},
                              Expected{budget, "Budget.Final.pdf", "Paper"}}) {
        SCOPED_TRACE(e.download);
        ASSERT_EQ(e.called.reply.status, 200) << e.called.reply.body;
        EXPECT_EQ(e.called.reply.headers.get("Content-Type"), "application/pdf");
        EXPECT_EQ(e.called.reply.headers.get("Content-Disposition"),
                  workspace::dispositionHeader("attachment", e.download));
        const std::string pdf = scratch / e.download;
        writeFile(pdf, e.called.reply.body);
        const auto texts = pageTexts(pdf);
        ASSERT_TRUE(texts && !texts->empty());
        EXPECT_NE(texts->front().find(e.text), std::string::npos) << texts->front();
    }

    const std::vector<std::string> dirs = conversionDirs();
    // Each conversion has its own directory holding exactly one PDF, so neither picked up the
    // other's output.
    ASSERT_EQ(dirs.size(), 2u);
    for (const std::string& dir : dirs) {
        std::vector<std::string> pdfs;
        for (const auto& entry : std::filesystem::directory_iterator(ws.join(dir))) {
            if (entry.path().extension() == ".pdf") pdfs.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(pdfs.size(), 1u) << dir;
    }
    expectNoDocument();
}

}  // namespace
}  // namespace vellumo::operations
