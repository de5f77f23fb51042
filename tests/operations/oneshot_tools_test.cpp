// One-shot compression, OCR, PDF/A and Office conversion with the real
// programs, the names the downloads get, and the replies for a request that
// cannot be read, a missing or failing tool and an unknown action.

#include <gtest/gtest.h>

#include <regex>

#include "oneshot_fixture.h"
#include "operations/office.h"
#include "operations/process_upload.h"

namespace vellumo::operations {
namespace {

using testing::readFile;
using testing::writeFile;
using testing::documents::FormPart;
using testing::documents::pageTexts;
using testing::documents::realProgram;
using testing::documents::textPdf;

using Runs = std::vector<std::vector<std::string>>;
using Texts = std::optional<std::vector<std::string>>;

// Adds helpers for finding the single output an action left in the workspace, for emptying the
// workspace between cases, and for faking LibreOffice under both of its program names.
class OneShotTools : public testing::oneshot::OneShotTest {
protected:
    // Gives the full path of the first workspace entry named after the action and a dash, and
    // fails the expectation unless there is exactly one such entry. With no entry it returns ""
    // instead of indexing an empty list, so the caller's comparison then fails.
    std::string onlyOutput(const std::string& action) const {
        const std::vector<std::string> outs = workNames(action + "-");
        EXPECT_EQ(outs.size(), 1u) << action;
        return outs.empty() ? "" : ws.join(outs[0]);
    }

    void clearWork() {
        // The empty prefix matches every name, so each case starts with an empty workspace and
        // onlyOutput and the "job-" checks see only what that case made.
        for (const std::string& name : workNames("")) std::filesystem::remove_all(ws.join(name));
    }

    // LibreOffice is looked for as "libreoffice" before "soffice".
    void fakeOffice(const std::string& body) {
        fake("libreoffice", body);
        // Both names get the same script, so the outcome does not depend on which name the lookup
        // finds.
        fake("soffice", body);
    }
};

TEST(ProcessActions, AreTheSevenRoutesInOrder) {
    // Pins both the members and the order of processActions. FailingToolsAnswer501WithTheRunsError
    // loops over this list, so any route added here is covered there too.
    const std::vector<std::string_view> actions(processActions.begin(), processActions.end());
    EXPECT_EQ(actions, (std::vector<std::string_view>{"compress", "protect", "unlock", "repair", "ocr", "pdfa",
                                                      "office_to_pdf"}));
}

TEST_F(OneShotTools, CompressWithEachLevel) {
    recordingRuns("gs");
    struct Case {
        std::string query;
        std::vector<FormPart> fields;
        std::string preset;
    };
    // Each case pairs a query and form fields with the Ghostscript preset expected. With no level
    // the preset is /ebook, and form "strong" gives /screen. Query "light" beats form "strong" and
    // gives /printer. "Strong" with a capital is not recognised and falls back to /ebook.
    const std::vector<Case> cases = {
        {"", {}, "/ebook"},
        {"", {{"level", std::nullopt, "strong"}}, "/screen"},
        {"?level=light", {{"level", std::nullopt, "strong"}}, "/printer"},
        {"", {{"level", std::nullopt, "Strong"}}, "/ebook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preset + c.query);
        clearWork();
        // Removing the argument log keeps the single expected run from being mixed with the
        // earlier cases' runs.
        std::filesystem::remove(argsLog("gs"));
        std::vector<FormPart> parts = c.fields;
        parts.push_back({"file", "big.pdf", textPdf({"Kept words"})});

        const auto called = process("compress", parts, c.query);

        // The download is named after the action, a dash and the upload's name.
        const std::string download = expectDownload(called, "compress-big.pdf");
        // The work directory's name holds a "%", which Ghostscript wants
        // doubled in its output name.
        std::string outputName = onlyOutput("compress");
        outputName = std::regex_replace(outputName, std::regex("%"), "%%");
        // The whole argument list is checked in order, with the output option before the stored
        // upload, which comes last.
        EXPECT_EQ(runsOf("gs"), (Runs{{"-sDEVICE=pdfwrite", "-dCompatibilityLevel=1.6", "-dPDFSETTINGS=" + c.preset,
                                       "-dNOPAUSE", "-dQUIET", "-dBATCH", "-sOutputFile=" + outputName,
                                       uploadOf("big.pdf")}}));
        EXPECT_EQ(pageTexts(download), Texts({"Kept words"}));
        expectNoDocument();
    }
}

// Real Ghostscript is needed to turn a text page into an image-only page before ocrmypdf, which is
// recorded, is run on it.
TEST_F(OneShotTools, OcrReadsTheWordsOfAScannedPage) {
    recordingRuns("ocrmypdf");
    requireReal("gs");
    // A page that is only a picture of its words.
    const std::string text = scratch / "text.pdf";
    const std::string scanned = scratch / "scanned.pdf";
    writeFile(text, textPdf({"Hello OCR"}));
    const tools::Output rendered =
        tools::runOutput(realProgram("gs"), {"-q", "-sDEVICE=pdfimage24", "-r200", "-o", scanned, text});
    ASSERT_TRUE(rendered.status.ok()) << rendered.text;
    // One page with empty text shows that the input has no text layer, so any words in the
    // download come from OCR.
    ASSERT_EQ(pageTexts(scanned), Texts({""}));

    const auto called = process("ocr", {{"file", "scan.pdf", readFile(scanned)}});

    const std::string download = expectDownload(called, "ocr-scan.pdf");
    // ocrmypdf gets --skip-text and --deskew, then the stored upload as input and the workspace
    // output as its last argument.
    EXPECT_EQ(runsOf("ocrmypdf"), (Runs{{"--skip-text", "--deskew", uploadOf("scan.pdf"), onlyOutput("ocr")}}));
    EXPECT_EQ(pageTexts(download), Texts({"Hello OCR"}));
    expectNoDocument();
}

TEST_F(OneShotTools, PdfaMarksTheDocumentAsPdfA2) {
    recordingRuns("ocrmypdf");
    requireReal("pdfinfo");

    const auto called = process("pdfa", {{"file", "letter.pdf", textPdf({"Archived"})}});

    const std::string download = expectDownload(called, "pdfa-letter.pdf");
    EXPECT_EQ(runsOf("ocrmypdf"),
              (Runs{{"--skip-text", "--output-type", "pdfa-2", uploadOf("letter.pdf"), onlyOutput("pdfa")}}));
    const tools::Output meta = tools::runOutput(realProgram("pdfinfo"), {"-meta", download});
    // pdfinfo -meta prints the document's XMP metadata, where PDF/A-2 conformance appears as
    // pdfaid:part="2".
    EXPECT_NE(meta.text.find("pdfaid:part=\"2\""), std::string::npos) << meta.text;
    EXPECT_EQ(pageTexts(download), Texts({"Archived"}));
}

TEST_F(OneShotTools, OfficeDocumentBecomesAPdfNamedAfterIt) {
    requireReal("soffice");
    // A plain text upload with a space in its name goes through the real converter.
    const auto called = process("office_to_pdf", {{"file", "meeting notes.txt", "Meeting notes\nItem one\n"}});

    // The upload's extension is replaced by .pdf in the download name, and the space is kept.
    const std::string download = expectDownload(called, "office_to_pdf-meeting notes.pdf");
    // The conversion runs in exactly one workspace directory whose name starts with "office-".
    const std::vector<std::string> dirs = workNames("office-");
    ASSERT_EQ(dirs.size(), 1u);
    // The PDF served is the one made in the conversion directory.
    const std::string upload = std::filesystem::path(uploadOf("meeting notes.txt")).stem().string();
    EXPECT_EQ(readFile(ws.join(dirs[0]) + "/" + upload + ".pdf"), called.reply.body);
    const Texts texts = pageTexts(download);
    ASSERT_TRUE(texts && texts->size() == 1u);
    EXPECT_NE(texts->front().find("Meeting notes"), std::string::npos) << texts->front();
    expectNoDocument();
}

TEST_F(OneShotTools, OfficeDownloadNames) {
    const std::string pdf = scratch / "converted.pdf";
    writeFile(pdf, textPdf({"Converted"}));
    // The fake scans its arguments for the value after --outdir and copies the prepared PDF there
    // as converted.pdf. That name does not match any upload's name, yet the download still carries
    // these bytes.
    fakeOffice("while [ $# -gt 0 ]; do [ \"$1\" = --outdir ] && dir=\"$2\"; shift; done\ncp '" + pdf +
               "' \"$dir/converted.pdf\"");
    // Only the last extension is dropped, so "Budget.Final.xlsx" becomes "Budget.Final.pdf". A
    // name with no extension, such as "README", gets .pdf appended.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"report.docx", "office_to_pdf-report.pdf"},
        {"README", "office_to_pdf-README.pdf"},
        {"Budget.Final.xlsx", "office_to_pdf-Budget.Final.pdf"},
    };
    for (const auto& [upload, download] : cases) {
        const auto called = process("office_to_pdf", {{"file", upload, "not really " + upload}});
        EXPECT_EQ(readFile(expectDownload(called, download)), readFile(pdf)) << upload;
    }
}

TEST_F(OneShotTools, MissingToolsAnswer501WithTheirMessage) {
    // With only the scratch directory on PATH no tool can be found. In the table below, only the
    // Ghostscript message carries the install hint.
    onlyScratchOnPath();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"compress", "Ghostscript is not installed. Run Install-Dependencies.ps1"},
        {"protect", "qpdf is not installed"},
        {"unlock", "qpdf is not installed"},
        {"repair", "qpdf is not installed"},
        {"ocr", "OCRmyPDF is not installed"},
        {"pdfa", "OCRmyPDF is not installed"},
        {"office_to_pdf", "LibreOffice is not installed"},
    };
    for (const auto& [action, message] : cases) {
        clearWork();
        // Every case sends a password field along with the file, so the actions that read one get
        // it.
        const auto called = process(action, {{"password", std::nullopt, "pw"}, {"file", "doc.pdf", textPdf({"P"})}});
        EXPECT_EQ(called.reply.status, 501) << action;
        EXPECT_EQ(called.reply.body, errorReply(message)) << action;
        // The upload was stored before the tool was looked for.
        EXPECT_FALSE(uploadOf("doc.pdf").empty()) << action;
        // When the tool is missing, no "job-" directory is made.
        EXPECT_EQ(workNames("job-"), std::vector<std::string>{}) << action;
    }
    expectNoDocument();
}

TEST_F(OneShotTools, FailingToolsAnswer501WithTheRunsError) {
    // Each fake writes to stderr and exits 3, yet the reply carries only the exit status and not
    // the stderr text.
    for (const std::string name : {"gs", "qpdf", "ocrmypdf"}) fake(name, "echo 'tool trouble' >&2; exit 3");
    fakeOffice("exit 3");
    for (const std::string_view action : processActions) {
        const auto called = process(std::string(action), {{"file", "doc.pdf", textPdf({"P"})}});
        EXPECT_EQ(called.reply.status, 501) << action;
        EXPECT_EQ(called.reply.body, errorReply("exit status 3")) << action;
    }

    // A converter that succeeds but writes nothing is still answered with 501 and its own message.
    fakeOffice("exit 0");
    const auto noPdf = process("office_to_pdf", {{"file", "report.docx", "PK"}});
    EXPECT_EQ(noPdf.reply.status, 501);
    EXPECT_EQ(noPdf.reply.body, errorReply("LibreOffice did not create a PDF"));

    // Found, but it cannot be started.
    const std::string broken = bin + "/qpdf";
    std::filesystem::remove(broken);
    // The script names an interpreter that does not exist, so qpdf is found on PATH but cannot be
    // started.
    writeFile(broken, "#!" + (scratch / "no-such-interpreter") + "\n");
    std::filesystem::permissions(broken, std::filesystem::perms::owner_all);
    const auto unstartable = process("repair", {{"file", "doc.pdf", textPdf({"P"})}});
    EXPECT_EQ(unstartable.reply.status, 501);
    // The reply gives the path that failed to start, in the "fork/exec" form.
    EXPECT_EQ(unstartable.reply.body, errorReply("fork/exec " + broken + ": no such file or directory"));
    expectNoDocument();
}

TEST_F(OneShotTools, UnknownActionIsRefusedAfterTheUploadIsStored) {
    fake("qpdf", "exit 0");
    // Action names must match exactly, so the capitalised "Compress" and the empty name are both
    // refused.
    for (const std::string action : {"rotate", "Compress", ""}) {
        clearWork();
        const auto called = process(action, {{"file", "doc.pdf", textPdf({"P"})}});
        EXPECT_EQ(called.reply.status, 501) << action;
        EXPECT_EQ(called.reply.body, errorReply("Unsupported local action")) << action;
        EXPECT_FALSE(uploadOf("doc.pdf").empty()) << action;
    }
}

TEST_F(OneShotTools, UnreadableRequestsAnswer400) {
    fake("qpdf", "exit 0");
    // call is used directly with a JSON body so the request reaches processUpload without
    // multipart encoding.
    const auto notMultipart = call(
        [](http::ResponseWriter& w, http::Request& r, workspace::Workspace& space) {
            processUpload(w, r, space, "repair");
        },
        "/process/repair", "{}", "application/json");
    EXPECT_EQ(notMultipart.reply.status, 400);
    EXPECT_EQ(notMultipart.reply.body, errorReply("request Content-Type isn't multipart/form-data"));

    // The file is sent under "document" instead of "file", so the upload field is not found even
    // though a file is present.
    const auto noFile = process("repair", {{"document", "doc.pdf", textPdf({"P"})}, {"password", std::nullopt, "x"}});
    EXPECT_EQ(noFile.reply.status, 400);
    EXPECT_EQ(noFile.reply.body, errorReply("http: no such file"));
    // Unlike an unknown action, an unreadable request stores nothing in the workspace.
    EXPECT_EQ(workNames(""), std::vector<std::string>{});
}

}  // namespace
}  // namespace vellumo::operations
