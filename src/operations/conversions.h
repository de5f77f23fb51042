#pragma once
// Whole-document conversions of the current document by a heavier program:
// compression through Ghostscript, a text layer and PDF/A-2 through
// OCRmyPDF. Each success becomes the new current document (undoable); no
// failure changes the document or the undo history.

#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "platform/result.h"
#include "workspace/workspace.h"

namespace vellumo::operations {

// The Ghostscript quality preset of a compression level: "strong" gives
// "/screen", "light" "/printer", anything else (letter case counts)
// "/ebook".
std::string_view compressionPreset(std::string_view level);

// Rewrites the PDF at `in` to `out` through Ghostscript at the level's
// preset (a "%" in `out` reaches Ghostscript doubled, as its output-name
// syntax wants, so the file written is `out` itself). Fails with "Ghostscript is not installed. Run
// Install-Dependencies.ps1", or with the run's error.
Status compressFile(const std::string& in, const std::string& out, std::string_view level);

// JSON body {"level": text}; an unreadable body counts as one without keys.
// 409 without a document; 501 for every failure of Ghostscript, missing or
// failing.
void compressHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

// Adds a text layer where pages have none. No body is read. 409 without a
// document, 501 without OCRmyPDF, 500 when it fails.
void ocrHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

// Converts to PDF/A-2. No body is read. Statuses as ocrHandler.
void pdfaHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

}  // namespace vellumo::operations
