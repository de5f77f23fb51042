#pragma once
// One-shot processing for the website's tool pages: one uploaded file, one
// tool run on it, the resulting PDF straight back as a download. The
// current document and its undo history are neither needed nor touched; the
// upload and the result stay in the work directory. The access-token gate
// is applied where the routes are registered.

#include <array>
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "workspace/workspace.h"

namespace vellumo::operations {

// The actions, in the order their "/process/<action>" routes are registered.
inline constexpr std::array<std::string_view, 7> processActions = {
    "compress", "protect", "unlock", "repair", "ocr", "pdfa", "office_to_pdf",
};

// Multipart form: the file part "file"; the text fields "password"
// (protect, unlock) and "level" (compress). Writes exactly one reply: the
// PDF as an attachment named "<action>-<uploaded name>" (Office documents:
// the uploaded name with ".pdf" in place of its extension), 400 when the
// upload cannot be read, 501 with the reason for every failure after it:
// a missing or failing tool, or an action outside processActions
// ("Unsupported local action"). An empty password is not refused.
void processUpload(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws, std::string_view action);

// A text field of the request as a browser form sends it: the first value
// under that name, values in the URL query before those of the multipart
// body read earlier; empty when there is none.
std::string formValue(const http::Request& r, std::string_view field);

}  // namespace vellumo::operations
