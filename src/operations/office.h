#pragma once
// Office documents (Word, Excel, PowerPoint, OpenDocument, ...) converted to
// PDF by LibreOffice and handed back as a download. The current document is
// neither needed nor touched.

#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "platform/result.h"
#include "workspace/workspace.h"

namespace vellumo::operations {

// Converts the file at `in` into a new directory "office-<8 hex>" of the work
// directory and returns the path of the PDF made there. LibreOffice runs
// with a profile of its own in that directory: otherwise it would hand the
// job to a LibreOffice already running (the user's, or a conversion started
// at the same moment) and return before the PDF exists. Fails with
// "LibreOffice is not installed", the run's error, or "LibreOffice did not
// create a PDF".
Result<std::string> officeConvertFile(const std::string& in, const workspace::Workspace& ws);

// The download name for an uploaded file name: its safe base name with the
// declared extension replaced by ".pdf" ("report.docx" gives "report.pdf",
// "README" gives "README.pdf").
std::string officeDownloadName(std::string_view fileName);

// A "file:" URL for the absolute form of `path`, every byte but unreserved
// ones, "/" and ":" percent-encoded.
std::string fileUrl(const std::string& path);

// Multipart form with the file part "file"; the PDF comes back as an
// attachment. 400 when the upload cannot be read, 501 for every failure of
// the conversion.
void officeHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

}  // namespace vellumo::operations
