/*
 * Runs whole-document conversions: Ghostscript compression, and two OCRmyPDF jobs that share one
 * runner. Each handler first takes the current copy, answering 409 when there is none. It then
 * finds the tool and writes into a fresh path from newOut. Only after the tool succeeds does it
 * call setCurrent with the current copy's name, so every failure return leaves the current
 * document as it was. compressFile works on paths alone, apart from any request.
 */
#include "operations/conversions.h"

#include <vector>

#include "json/reply.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"

namespace vellumo::operations {
namespace {

// What differs between the OCR and PDF/A runs: the prefix of the output name, the 501 reply text,
// and the options placed before the input and output paths.
struct OcrmypdfJob {
    std::string_view prefix;
    std::string_view missing;  // the reply when OCRmyPDF is not installed
    std::vector<std::string> options;
};

void runOcrmypdf(http::ResponseWriter& w, workspace::Workspace& ws, const OcrmypdfJob& job) {
    const Result<workspace::Copy> current = ws.currentCopy();
    if (!current) return errOut(w, 409, current.error());

    const tools::Found ocrmypdf = tools::command(tools::ocrmypdfCandidates);
    if (!ocrmypdf.found) return errOut(w, 501, job.missing);

    const std::string out = ws.newOut(job.prefix);
    // Copied because the job is shared and const; OCRmyPDF takes its options first, then the input
    // path, then the output path.
    std::vector<std::string> args = job.options;
    args.push_back(current->path);
    args.push_back(out);
    // A failed run is a 500 here, unlike compression, which answers 501 for any failure.
    if (Status ran = tools::run(ocrmypdf.path, args); !ran) return errOut(w, 500, ran.error());
    ws.setCurrent(out, current->name, true);
    jsonOut(w, 200, jmap{{"ok", true}});
}

// Ghostscript reads its output name as a format ("%d" numbers pages), so a
// "%" of the path itself must be written "%%".
std::string outputFileName(const std::string& path) {
    std::string escaped;
    for (char c : path) {
        // Example: "a%b.pdf" becomes "a%%b.pdf", which Ghostscript reads back as "a%b.pdf".
        if (c == '%') escaped += '%';
        escaped += c;
    }
    return escaped;
}

}  // namespace

std::string_view compressionPreset(std::string_view level) {
    if (level == "strong") return "/screen";
    if (level == "light") return "/printer";
    return "/ebook";
}

Status compressFile(const std::string& in, const std::string& out, std::string_view level) {
    const tools::Found gs = tools::command(tools::ghostscriptCandidates);
    // The tool is looked up on every call; when it is missing, nothing is run and no output file
    // is written.
    if (!gs.found) return makeError("Ghostscript is not installed. Run Install-Dependencies.ps1");
    // The input path goes last, after all options, and the output name goes through outputFileName
    // so that the file written is `out` itself.
    return tools::run(gs.path, {
                                   "-sDEVICE=pdfwrite",
                                   "-dCompatibilityLevel=1.6",
                                   "-dPDFSETTINGS=" + std::string(compressionPreset(level)),
                                   "-dNOPAUSE",
                                   "-dQUIET",
                                   "-dBATCH",
                                   "-sOutputFile=" + outputFileName(out),
                                   in,
                               });
}

void compressHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    const Result<workspace::Copy> current = ws.currentCopy();
    if (!current) return errOut(w, 409, current.error());

    // The level is optional, so a body that cannot be read just has none.
    const Result<jmap> body = readJSON(r);
    // The level stays empty when the body is unreadable, has no "level", or holds a non-string
    // such as {"level": 2}; empty gives "/ebook".
    std::string level;
    if (body) {
        if (auto found = body->find("level"); found != body->end() && found->second.isString()) {
            level = found->second.asString();
        }
    }

    const std::string out = ws.newOut("compressed");
    // Both a missing Ghostscript and a failed run arrive here as one error, so both become 501.
    if (Status compressed = compressFile(current->path, out, level); !compressed) {
        return errOut(w, 501, compressed.error());
    }
    // Kept even when it came out larger: the user asked for this preset.
    ws.setCurrent(out, current->name, true);
    jsonOut(w, 200, jmap{{"ok", true}});
}

void ocrHandler(http::ResponseWriter& w, http::Request&, workspace::Workspace& ws) {
    runOcrmypdf(w, ws, {"ocr", "OCRmyPDF is not installed. Run Install-Dependencies.ps1", {"--skip-text", "--deskew"}});
}

void pdfaHandler(http::ResponseWriter& w, http::Request&, workspace::Workspace& ws) {
    runOcrmypdf(w, ws,
                {"pdfa", "OCRmyPDF is required for validated PDF/A output", {"--skip-text", "--output-type", "pdfa-2"}});
}

}  // namespace vellumo::operations
