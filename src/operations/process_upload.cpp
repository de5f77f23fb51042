/*
 * Runs one tool on an uploaded file and sends the result back as a PDF download. processUpload
 * stores the upload, reserves an output path, and packs the action, both paths, the request and
 * the workspace into a Job for carryOut, which picks the tool by action name. qpdf runs that need
 * a password go through a job file; OCRmyPDF runs take the action's options followed by input and
 * output.
 */
#include "operations/process_upload.h"

#include <vector>

#include "http/content.h"
#include "http/form.h"
#include "json/reply.h"
#include "operations/conversions.h"
#include "operations/office.h"
#include "operations/qpdf_job.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"
#include "workspace/names.h"
#include "workspace/upload.h"

namespace vellumo::operations {
namespace {

// Holds references only; it is built as a temporary inside the carryOut call, so everything it
// names outlives it.
struct Job {
    std::string_view action;
    const std::string& in;
    const std::string& out;  // where the result goes, unless the step names its own
    const http::Request& request;
    const workspace::Workspace& ws;
};

Result<tools::Found> qpdf() {
    tools::Found found = tools::command(tools::qpdfCandidates);
    if (!found.found) return makeError("qpdf is not installed");
    return found;
}

// Passwords go in a private job file, never among the arguments.
Status qpdfWithPassword(const Job& job, bool encrypt) {
    const Result<tools::Found> program = qpdf();
    if (!program) return program.error();
    const std::string password = formValue(job.request, "password");
    // decryptJob cannot fail, so its object is wrapped in a Result to share a type with
    // encryptJob's, which fails for a password that is not UTF-8.
    Result<json::Object> options = encrypt ? encryptJob(password) : Result<json::Object>(decryptJob(password));
    if (!options) return options.error();
    return runQpdfJob(program->path, std::move(*options), job.in, job.out, job.ws);
}

Status ocrmypdf(const Job& job, std::vector<std::string> args) {
    const tools::Found program = tools::command(tools::ocrmypdfCandidates);
    if (!program.found) return makeError("OCRmyPDF is not installed");
    // Input and output go last, after the action's own options: for ocr the arguments are
    // --skip-text --deskew in out.
    args.push_back(job.in);
    args.push_back(job.out);
    return tools::run(program.path, args);
}

// The PDF the action made.
Result<std::string> carryOut(const Job& job) {
    Status done;
    if (job.action == "compress") {
        done = compressFile(job.in, job.out, formValue(job.request, "level"));
    } else if (job.action == "protect" || job.action == "unlock") {
        done = qpdfWithPassword(job, job.action == "protect");
    } else if (job.action == "repair") {
        const Result<tools::Found> program = qpdf();
        done = program ? tools::run(program->path, {job.in, job.out}) : Status(program.error());
    } else if (job.action == "ocr") {
        done = ocrmypdf(job, {"--skip-text", "--deskew"});
    } else if (job.action == "pdfa") {
        done = ocrmypdf(job, {"--skip-text", "--output-type", "pdfa-2"});
    } else if (job.action == "office_to_pdf") {
        // The Office converter chooses its own output path, so job.out is unused for this action.
        return officeConvertFile(job.in, job.ws);
    } else {
        // processUpload answers this with 501, the same as a tool failure.
        return makeError("Unsupported local action");
    }
    if (!done) return done.error();
    return job.out;
}

std::string downloadName(std::string_view action, std::string_view fileName) {
    // A converted Office document is a PDF now; its name says so.
    const std::string base =
        action == "office_to_pdf" ? officeDownloadName(fileName) : workspace::safeBaseName(fileName);
    // For "compress" and an upload named report.pdf, the name is "compress-" followed by
    // safeBaseName's form of report.pdf.
    return std::string(action) + "-" + base;
}

}  // namespace

std::string formValue(const http::Request& r, std::string_view field) {
    // A query value wins over the body; r.form is tested first because it may hold no parsed form.
    if (std::optional<std::string> query = r.queryValue(field)) return std::move(*query);
    if (r.form) {
        if (std::optional<std::string_view> value = r.form->value(field)) return std::string(*value);
    }
    return {};
}

void processUpload(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws, std::string_view action) {
    const Result<workspace::Upload> upload = workspace::uploadToTemp(r, ws, "file");
    if (!upload) return errOut(w, 400, upload.error());
    // Reserved before the action runs, even for office_to_pdf, which writes elsewhere.
    const std::string out = ws.newOut(action);

    const Result<std::string> pdf = carryOut(Job{action, upload->path, out, r, ws});
    if (!pdf) return errOut(w, 501, pdf.error());

    w.header().set("Content-Type", "application/pdf");
    w.header().set("Content-Disposition",
                   workspace::dispositionHeader("attachment", downloadName(action, upload->fileName)));
    http::serveFile(w, r, *pdf);
}

}  // namespace vellumo::operations
