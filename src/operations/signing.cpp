/*
 * Signs an uploaded PDF with an uploaded certificate, and reports on the signatures of an uploaded
 * PDF. Signing writes the bundled pyHanko script to the work directory and runs it with Python,
 * passing paths and form fields by position; verification runs the pyHanko command and returns its
 * report as JSON.
 */
#include "operations/signing.h"

#include <string>
#include <vector>

#include "http/content.h"
#include "json/reply.h"
#include "operations/process_upload.h"
#include "operations/sign_pdf_script.h"
#include "platform/private_file.h"
#include "platform/random_text.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"
#include "workspace/names.h"
#include "workspace/upload.h"

namespace vellumo::operations {

std::string_view signingScript() { return generated::signPdfScript; }

void certificateSign(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    // "pdf" is read before "certificate"; a failure of either ends with 400 before Python is
    // looked up.
    const Result<workspace::Upload> pdf = workspace::uploadToTemp(r, ws, "pdf");
    if (!pdf) return errOut(w, 400, pdf.error());
    const Result<workspace::Upload> certificate = workspace::uploadToTemp(r, ws, "certificate");
    if (!certificate) return errOut(w, 400, certificate.error());

    const tools::Found python = tools::command(tools::pythonCandidates);
    if (!python.found) return errOut(w, 501, "Python is not installed");

    // A script that could not be written shows up as the interpreter's
    // failure to open it, answered below like any other.
    const std::string script = ws.join("pyhanko-sign-" + platform::randomHex(4) + ".py");
    static_cast<void>(platform::writePrivateFile(script, signingScript()));
    const std::string out = ws.newOut("certificate-signed");

    // Positions are fixed: script, PDF, output, certificate, then name, reason, location and
    // contact, each an empty string when the form lacks it.
    const std::vector<std::string> args = {
        script,
        pdf->path,
        out,
        certificate->path,
        formValue(r, "name"),
        formValue(r, "reason"),
        formValue(r, "location"),
        formValue(r, "contact"),
    };
    // The certificate password goes to tools::run apart from the argument list. Any failure of the
    // run, including one from the script itself, is answered 501.
    if (Status ran = tools::run(python.path, args, formValue(r, "password")); !ran) {
        return errOut(w, 501, "certificate signing requires pyHanko: " + ran.error().message);
    }

    w.header().set("Content-Type", "application/pdf");
    w.header().set("Content-Disposition",
                   workspace::dispositionHeader("attachment", "signed-" + workspace::safeBaseName(pdf->fileName)));
    http::serveFile(w, r, out);
}

void verifySignature(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    const Result<workspace::Upload> upload = workspace::uploadToTemp(r, ws, "file");
    if (!upload) return errOut(w, 400, upload.error());

    const tools::Found pyhanko = tools::command(tools::pyhankoCandidates);
    if (!pyhanko.found) return errOut(w, 501, "pyHanko is not installed");

    // The validator ends with a non-zero code for a signature it judges
    // invalid; its report is then the answer, not an error.
    const tools::Output report = tools::runOutput(pyhanko.path, {"sign", "validate", "--pretty-print", upload->path});
    // A non-zero end that produced a report becomes 200 with "ok": false; only a failure with no
    // output at all is a 500.
    if (!report.status.ok() && report.text.empty()) return errOut(w, 500, report.status.error());
    jsonOut(w, 200, jmap{{"ok", report.status.ok()}, {"output", report.text}});
}

}  // namespace vellumo::operations
