/*
 * Appends uploaded PDFs to the current document with qpdf. The current copy is checked before the
 * form is parsed, and the form before qpdf is looked up, so a request without a document gets 409
 * before its body is read. qpdf starts from an empty PDF. It takes every page of the current copy,
 * then of each stored part in form order. On success the output becomes current.
 */
#include "operations/merge.h"

#include <string>
#include <vector>

#include "http/form.h"
#include "json/reply.h"
#include "platform/random_text.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"
#include "workspace/names.h"

namespace vellumo::operations {
namespace {

// Twice the single-upload limit: a merge carries several documents at once.
constexpr http::FormLimits mergeLimits{1ull << 30, 32u << 20};

}  // namespace

void mergeHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    const Result<workspace::Copy> current = ws.currentCopy();
    if (!current) return errOut(w, 409, current.error());

    const Result<const http::Form*> form = http::parseMultipartForm(r, mergeLimits);
    if (!form) return errOut(w, 400, form.error());

    const tools::Found qpdf = tools::command(tools::qpdfCandidates);
    if (!qpdf.found) return errOut(w, 501, "qpdf is not installed");

    // "1-z" selects the first through the last page of the file before it; with no "files" parts,
    // the result holds only the current copy's pages.
    std::vector<std::string> args = {"--empty", "--pages", current->path, "1-z"};
    for (const http::FormFile* part : (*form)->files("files")) {
        // A part that cannot be read is the request's fault; one that cannot
        // be stored is ours.
        if (auto opened = part->open(); !opened) return errOut(w, 400, opened.error());
        // The random hex keeps two parts with the same file name from being stored on top of each
        // other.
        std::string stored =
            ws.join("merge-" + platform::randomHex(4) + "-" + workspace::safeBaseName(part->fileName()));
        if (Status saved = part->saveAs(stored); !saved) return errOut(w, 500, saved.error());
        args.push_back(std::move(stored));
        args.push_back("1-z");
    }
    const std::string out = ws.newOut("merged");
    // "--" ends the page list, so the next argument is read as the output file.
    args.push_back("--");
    args.push_back(out);

    if (Status ran = tools::run(qpdf.path, args); !ran) return errOut(w, 500, ran.error());
    ws.setCurrent(out, current->name, true);
    jsonOut(w, 200, jmap{{"ok", true}});
}

}  // namespace vellumo::operations
