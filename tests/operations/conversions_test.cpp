// Compression, OCR and PDF/A: the presets and options handed to Ghostscript
// and OCRmyPDF, what the real programs make of a document, and the replies
// when they are missing or fail.

#include "operations/conversions.h"

#include <gtest/gtest.h>

#include <regex>

#include "conversions_fixtures.h"

namespace vellumo::operations {
namespace {

using Handler = void (*)(http::ResponseWriter&, http::Request&, workspace::Workspace&);
using testing::readFile;
using testing::writeFile;
using testing::documents::pageTexts;
using testing::documents::realProgram;
using testing::documents::textPdf;

// Drives the compress, OCR and PDF/A handlers through the fixture's call helper and checks three
// things: the exact argument lists that the recording wrappers log for gs and ocrmypdf, the files
// that the real programs produce, and the status and text of each reply when a program is absent
// or exits non-zero. A successful run swaps the current copy for a new file in the work directory
// and adds one undo step. A refusal or failure must leave both the path and the history untouched,
// which expectUnchanged checks. openScannedDocument builds an image-only page so that OCR has text
// to find.
class Conversions : public testing::documents::DocumentTest {
protected:
    // Everything stays as it was: same document, no history.
    void expectUnchanged(const std::string& original) {
        // Paths are compared, so a failed handler that swapped in any new file, even an identical
        // one, fails here.
        EXPECT_EQ(currentPath(), original);
        // Catches a failure that still pushed a history entry before giving up.
        EXPECT_FALSE(ws.canUndo());
    }

    // A document whose only page is a picture of `text`, drawn by the real
    // Ghostscript: nothing a text extractor can read until OCR has run.
    std::string openScannedDocument(const std::string& text) {
        // The page is 300 by 120 points with 36-point Helvetica Bold text. The text is spliced
        // into the PostScript string unescaped, so callers must avoid parentheses and backslashes.
        const std::string script = scratch / "page.ps";
        writeFile(script, "%!PS\n<< /PageSize [300 120] >> setpagedevice\n"
                          "/Helvetica-Bold findfont 36 scalefont setfont\n20 50 moveto (" +
                              text + ") show\nshowpage\n");
        const std::string path = ws.join("upload-scan.pdf");
        // pdfimage24 rasterises the page into an image-only PDF at 150 dpi, so the result has no
        // text layer. The output path's % signs are doubled because Ghostscript treats its -o
        // argument as a format template.
        const tools::Output made =
            tools::runOutput(realProgram("gs"), {"-q", "-sDEVICE=pdfimage24", "-r150", "-o",
                                                 std::regex_replace(path, std::regex("%"), "%%"), script});
        EXPECT_TRUE(made.status.ok()) << made.text;
        ws.open(path, "scan.pdf");
        return path;
    }
};

// Only the level field chooses the Ghostscript preset. Every input is accepted and answers 200;
// nothing here is refused.
TEST_F(Conversions, CompressionLevelPicksThePreset) {
    recording("gs");
    openDocument({"Quarterly report"});
    struct Case {
        std::string body;
        std::string preset;
    };
    // Only the exact lowercase strings strong and light pick another preset. A differently cased
    // value, a number, null, a missing key, an empty body and malformed JSON all fall back to
    // /ebook.
    const std::vector<Case> cases = {
        {R"({"level": "strong"})", "/screen"},
        {R"({"level": "light"})", "/printer"},
        {R"({"level": "recommended"})", "/ebook"},
        {R"({"level": "Strong"})", "/ebook"},
        {R"({"level": 1})", "/ebook"},
        {R"({"level": null})", "/ebook"},
        {"{}", "/ebook"},
        {"", "/ebook"},
        {"{not json", "/ebook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The log is cleared for each case so that runsOf sees only this call's single gs run.
        std::filesystem::remove(argsLog("gs"));
        // Each case compresses the previous case's output, so this path is the file produced by
        // the last iteration.
        const std::string in = currentPath();

        const auto called = call(compressHandler, "/local-api/compress", c.body);

        ASSERT_EQ(called.reply.status, 200) << called.reply.body;
        EXPECT_EQ(called.reply.body, okReply());
        const std::string out = currentPath();
        EXPECT_TRUE(out.starts_with(workDir + "/compressed-")) << out;
        const std::vector<std::vector<std::string>> expected = {{
            "-sDEVICE=pdfwrite",
            "-dCompatibilityLevel=1.6",
            "-dPDFSETTINGS=" + c.preset,
            "-dNOPAUSE",
            "-dQUIET",
            "-dBATCH",
            // The work directory's "%" written the way Ghostscript reads it.
            "-sOutputFile=" + std::regex_replace(out, std::regex("%"), "%%"),
            in,
        }};
        EXPECT_EQ(runsOf("gs"), expected);
        // The real Ghostscript rewrote the document; its text survives.
        EXPECT_EQ(pageTexts(out), std::vector<std::string>{"Quarterly report"});
        // The display name stays the uploaded one even though the file on disk is now a
        // compressed- file.
        EXPECT_EQ(ws.currentCopy()->name, "doc.pdf");
    }
    // The nine cases made nine undo steps. Undoing every one must land on the original upload,
    // which proves that each compression was pushed separately.
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_TRUE(ws.undo());
    EXPECT_EQ(currentPath(), ws.join("upload-doc.pdf"));
}

// A file that is not a PDF makes gs exit with status 1. The handler reports this as 501, the same
// status as a missing gs, whereas the OCR handlers answer 500 for a program failure.
TEST_F(Conversions, EveryGhostscriptFailureIs501) {
    requireReal("gs");
    const std::string broken = ws.join("upload-broken.pdf");
    writeFile(broken, "not a PDF at all\n");
    ws.open(broken, "broken.pdf");

    const auto failed = call(compressHandler, "/local-api/compress", R"({"level": "light"})");
    EXPECT_EQ(failed.reply.status, 501);
    EXPECT_EQ(failed.reply.body, errorReply("exit status 1"));
    expectUnchanged(broken);

    // With only the scratch bin on PATH, gs is looked up at request time and not found, while the
    // document stays open.
    onlyScratchOnPath();
    const auto missing = call(compressHandler, "/local-api/compress", "{}");
    EXPECT_EQ(missing.reply.status, 501);
    EXPECT_EQ(missing.reply.body, errorReply("Ghostscript is not installed. Run Install-Dependencies.ps1"));
    expectUnchanged(broken);
}

// compressFile checks for gs before touching its input, so the in.pdf that does not exist is never
// the reported problem.
TEST_F(Conversions, CompressFileReportsMissingGhostscript) {
    onlyScratchOnPath();
    const Status status = compressFile(scratch / "in.pdf", scratch / "out.pdf", "strong");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "Ghostscript is not installed. Run Install-Dependencies.ps1");
}

// Every handler answers 409 before reading the body, so bodyRead stays at 0 for all three.
TEST_F(Conversions, NeedADocument) {
    for (Handler handler : {compressHandler, ocrHandler, pdfaHandler}) {
        const auto called = call(handler, "/local-api/x", "{}");
        EXPECT_EQ(called.reply.status, 409);
        EXPECT_EQ(called.reply.body, errorReply("Open a PDF first"));
        EXPECT_EQ(called.bodyRead, 0u);
    }
}

TEST_F(Conversions, MissingOcrmypdf) {
    const std::string original = openDocument({"Alpha"});
    onlyScratchOnPath();
    const auto ocr = call(ocrHandler, "/local-api/ocr", "{}");
    EXPECT_EQ(ocr.reply.status, 501);
    EXPECT_EQ(ocr.reply.body, errorReply("OCRmyPDF is not installed. Run Install-Dependencies.ps1"));
    // The PDF/A handler has its own message because its output comes from OCRmyPDF's
    // --output-type, not from Ghostscript.
    const auto pdfa = call(pdfaHandler, "/local-api/pdfa", "{}");
    EXPECT_EQ(pdfa.reply.status, 501);
    EXPECT_EQ(pdfa.reply.body, errorReply("OCRmyPDF is required for validated PDF/A output"));
    expectUnchanged(original);
}

// An OCRmyPDF failure is answered with 500, and its exit status for unreadable input becomes the
// message text.
TEST_F(Conversions, FailingOcrmypdfIs500) {
    requireReal("ocrmypdf");
    const std::string broken = ws.join("upload-broken.pdf");
    writeFile(broken, "not a PDF at all\n");
    ws.open(broken, "broken.pdf");
    for (Handler handler : {ocrHandler, pdfaHandler}) {
        const auto called = call(handler, "/local-api/x", "{}");
        EXPECT_EQ(called.reply.status, 500);
        EXPECT_EQ(called.reply.body, errorReply("exit status 2"));
        expectUnchanged(broken);
    }
}

TEST_F(Conversions, OcrAddsATextLayer) {
    requireReal("gs");
    recording("ocrmypdf");
    const std::string scan = openScannedDocument("HELLO OCR 42");
    // Before OCR the single page yields an empty string, so any text found afterwards must come
    // from OCR.
    ASSERT_EQ(pageTexts(scan), std::vector<std::string>{""});

    const auto called = call(ocrHandler, "/local-api/ocr");

    ASSERT_EQ(called.reply.status, 200) << called.reply.body;
    EXPECT_EQ(called.reply.body, okReply());
    const std::string out = currentPath();
    EXPECT_TRUE(out.starts_with(workDir + "/ocr-")) << out;
    // --skip-text leaves pages that already carry text alone, and --deskew straightens the scanned
    // page before recognition.
    EXPECT_EQ(runsOf("ocrmypdf"),
              (std::vector<std::vector<std::string>>{{"--skip-text", "--deskew", scan, out}}));
    const auto texts = pageTexts(out);
    ASSERT_TRUE(texts && texts->size() == 1);
    // A substring check is used because recognition may change spacing or miss the digits.
    EXPECT_NE(texts->front().find("HELLO OCR"), std::string::npos) << texts->front();
    EXPECT_EQ(ws.currentCopy()->name, "scan.pdf");
    ASSERT_TRUE(ws.undo());
    EXPECT_EQ(currentPath(), scan);
}

// PDF/A output runs OCRmyPDF with --output-type pdfa-2 and writes a pdfa- file as a new undoable
// copy.
TEST_F(Conversions, PdfaClaimsPdfA2) {
    requireReal("qpdf");
    recording("ocrmypdf");
    // A page with text: --skip-text leaves it alone, so no OCR runs.
    const std::string original = openDocument({"Archive copy"});

    const auto called = call(pdfaHandler, "/local-api/pdfa");

    ASSERT_EQ(called.reply.status, 200) << called.reply.body;
    const std::string out = currentPath();
    EXPECT_TRUE(out.starts_with(workDir + "/pdfa-")) << out;
    EXPECT_EQ(runsOf("ocrmypdf"),
              (std::vector<std::vector<std::string>>{{"--skip-text", "--output-type", "pdfa-2", original, out}}));
    // The XMP metadata, uncompressed by qpdf, names part 2 of PDF/A.
    const std::string plain = scratch / "plain.pdf";
    // --qdf with object streams disabled writes every object in readable form, so the XMP packet
    // can be searched as plain text.
    const tools::Output expanded =
        tools::runOutput(realProgram("qpdf"), {"--qdf", "--object-streams=disable", out, plain});
    ASSERT_TRUE(expanded.status.ok()) << expanded.text;
    const std::string text = readFile(plain);
    // XMP may record the part number either as an attribute or as an element, so either form
    // passes.
    EXPECT_TRUE(text.find("pdfaid:part=\"2\"") != std::string::npos ||
                text.find("<pdfaid:part>2</pdfaid:part>") != std::string::npos);
    EXPECT_EQ(pageTexts(out), std::vector<std::string>{"Archive copy"});
    EXPECT_TRUE(ws.canUndo());
}

}  // namespace
}  // namespace vellumo::operations
