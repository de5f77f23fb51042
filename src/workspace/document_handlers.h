#pragma once
// The routes that open, describe, show, download and undo the current
// document. The access-token gate is applied where they are registered.

#include "http/request.h"
#include "http/response.h"
#include "workspace/workspace.h"

namespace vellumo::workspace {

// {"can_undo", "loaded", "ok"} and, with a document, its "name", "pages" and
// "size" (0 for whatever cannot be read).
void infoHandler(http::ResponseWriter& w, http::Request& request, Workspace& workspace);

// Makes the upload of field "file" the document, dropping the undo history;
// 415 "Choose a PDF file" when its name does not end in ".pdf".
void openHandler(http::ResponseWriter& w, http::Request& request, Workspace& workspace);

// The current file, shown inline.
void documentHandler(http::ResponseWriter& w, http::Request& request, Workspace& workspace);

// The current file, as an attachment.
void downloadHandler(http::ResponseWriter& w, http::Request& request, Workspace& workspace);

// Goes back one step; 409 "Nothing to undo" when there is none.
void undoHandler(http::ResponseWriter& w, http::Request& request, Workspace& workspace);

}  // namespace vellumo::workspace
