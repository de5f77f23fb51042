#pragma once
// Merge: uploaded PDFs appended, in upload order, to the end of the current
// document; the combined file becomes the new current document (undoable).

#include "http/request.h"
#include "http/response.h"
#include "workspace/workspace.h"

namespace vellumo::operations {

// A multipart form whose file parts "files" are the PDFs to append (body up
// to 1 GiB, 32 MiB of it kept in memory). Each part is stored in the work
// directory as "merge-<8 hex>-<safe name>" and qpdf joins the current copy
// and the stored parts into a "merged" working copy.
//
// 409 without a document, 400 for a body that is not a readable form or a
// part that cannot be opened, 501 without qpdf (after the body is read), 500
// when a part cannot be stored or qpdf fails.
void mergeHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

}  // namespace vellumo::operations
