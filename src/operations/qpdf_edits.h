#pragma once
// Edits made by running qpdf once on the current working copy: rotate,
// reorder, repair, protect and unlock. Each success writes a new working
// copy, makes it current and puts the previous one on the undo history; no
// failure changes the document or the history. The access-token gate is
// applied where the routes are registered.

#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "platform/result.h"
#include "workspace/workspace.h"

namespace vellumo::operations {

// The shared body of the five edits; `operation` is "rotate", "reorder",
// "repair", "protect" or "unlock" and names the new working copy. Writes
// exactly one reply: 200 {"ok": true}, or 409 without a document, 400 for an
// unreadable body or a bad angle, 501 without qpdf, 422 for a bad page range
// or password, 500 when qpdf fails.
void mutateQPDF(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws, std::string_view operation);

// {"angle": number}: turns every page by the angle, truncated toward zero.
void rotateHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);
// {"pages": text}: the new page order as a page-range text (see page_range.h).
void reorderHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);
// Any JSON object: qpdf rewrites the document as it reads it.
void repairHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);
// {"password": text}: AES-256 encryption with the text as user and owner
// password.
void protectHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);
// {"password": text}: removes the encryption; the text may be empty.
void unlockHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

// Writes the pages `rangeText` selects from the PDF at `in` to `out`, in that
// order; a text without fields selects every page. Fails with "invalid page
// range" when validRangeText(rangeText) is false, before anything runs (a
// caller that answers that with 422 checks first), with "qpdf is not
// installed. Run Install-Dependencies.ps1" without qpdf, and with qpdf's
// error otherwise.
Status qpdfPages(const std::string& in, const std::string& out, std::string_view rangeText);

}  // namespace vellumo::operations
