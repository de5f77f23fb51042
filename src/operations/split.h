#pragma once
// Split: the current document cut into one PDF per page group the user
// lists, handed to the browser as one ZIP archive. The current document and
// the undo history stay as they were.

#include <string>

#include "http/request.h"
#include "http/response.h"
#include "workspace/workspace.h"

namespace vellumo::operations {

// The query parameter `ranges` lists page groups separated by ";", each a
// page-range text (page_range.h). Every non-empty group k (1-based, counted
// over the whole list, empty groups included) becomes the entry
// "part-%02d.pdf" of the archive "split-<8 hex>.zip" in the work directory,
// which is then served as the download "split-pdf.zip".
//
// 409 without a document, 422 "Enter split ranges" without groups and 422
// "invalid page range" when any group is refused (both before anything is
// created), 500 when a qpdf run or the archive fails; a failed split is never
// downloaded.
void splitHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

// The entry name of the k-th group: "part-01.pdf", ..., "part-100.pdf".
std::string splitPartName(int k);

}  // namespace vellumo::operations
