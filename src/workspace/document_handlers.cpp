/*
 * Serves the workspace routes for info, open, show, download and undo. Each handler reads or
 * changes the single Workspace it is given. The document is read through currentCopy, which
 * returns the current path and name. open and undo change the document, and the two serving routes
 * share serveCurrent, which differs only in the Content-Disposition kind.
 */
#include "workspace/document_handlers.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "http/content.h"
#include "json/reply.h"
#include "tools/page_count.h"
#include "workspace/names.h"
#include "workspace/upload.h"

namespace vellumo::workspace {
namespace {

// Only the name decides: the content is not examined before an operation
// needs it.
bool hasPdfName(std::string_view name) {
    // The test ignores case, so "Report.PDF" passes while "a.pdfx" and names shorter than four
    // characters fail.
    constexpr std::string_view suffix = ".pdf";
    if (name.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char want, char got) {
                          return want == std::tolower(static_cast<unsigned char>(got));
                      });
}

void serveCurrent(http::ResponseWriter& w, http::Request& request, const Workspace& workspace,
                  std::string_view kind) {
    // With no document open, this is a 404 carrying the workspace's "Open a PDF first".
    Result<Copy> copy = workspace.currentCopy();
    if (!copy) {
        errOut(w, 404, copy.error());
        return;
    }
    w.header().set("Content-Type", "application/pdf");
    // The stored name goes through safeBaseName again before it is placed in the header.
    w.header().set("Content-Disposition", dispositionHeader(kind, safeBaseName(copy->name)));
    // The same URL serves a different file after every edit or undo, so the reply must not be
    // cached.
    w.header().set("Cache-Control", "no-store");
    http::serveFile(w, request, copy->path);
}

}  // namespace

void infoHandler(http::ResponseWriter& w, http::Request&, Workspace& workspace) {
    Result<Copy> copy = workspace.currentCopy();
    if (!copy) {
        // Without a document the reply is still a 200 with "loaded" false, not an error.
        jsonOut(w, 200, jmap{{"can_undo", workspace.canUndo()}, {"loaded", false}, {"ok", true}});
        return;
    }
    // The file is read without the lock; the history is looked at again
    // afterwards, so the answer may mix two moments of the state.
    Result<std::int64_t> pages = tools::pageCount(copy->path);
    Result<std::uint64_t> size = fileInfo(copy->path);
    const bool canUndo = workspace.canUndo();
    jsonOut(w, 200,
            jmap{{"can_undo", canUndo},
                 {"loaded", true},
                 {"name", copy->name},
                 {"ok", true},
                 {"pages", pages ? *pages : std::int64_t{0}},
                 {"size", size ? *size : std::uint64_t{0}}});
}

void openHandler(http::ResponseWriter& w, http::Request& request, Workspace& workspace) {
    // Any upload failure, such as a missing "file" field or a body over the limit, becomes a 400
    // carrying the error text.
    Result<Upload> upload = uploadToTemp(request, workspace, "file");
    if (!upload) {
        errOut(w, 400, upload.error());
        return;
    }
    if (!hasPdfName(upload->fileName)) {
        errOut(w, 415, "Choose a PDF file");
        return;
    }
    // Replaces the document and clears the undo history.
    workspace.open(upload->path, safeBaseName(upload->fileName));
    jsonOut(w, 200, jmap{{"ok", true}});
}

void documentHandler(http::ResponseWriter& w, http::Request& request, Workspace& workspace) {
    serveCurrent(w, request, workspace, "inline");
}

void downloadHandler(http::ResponseWriter& w, http::Request& request, Workspace& workspace) {
    serveCurrent(w, request, workspace, "attachment");
}

void undoHandler(http::ResponseWriter& w, http::Request&, Workspace& workspace) {
    if (!workspace.undo()) {
        errOut(w, 409, "Nothing to undo");
        return;
    }
    jsonOut(w, 200, jmap{{"ok", true}});
}

}  // namespace vellumo::workspace
