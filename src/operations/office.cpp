/*
 * Converts an uploaded office file to PDF with LibreOffice and serves the PDF as a download.
 * officeHandler stores the upload, then officeConvertFile runs LibreOffice headless into a fresh
 * directory. The profile path LibreOffice gets there is a file URL built by fileUrl.
 * officeDownloadName turns the upload's name into the download's name; the current document is
 * never read.
 */
#include "operations/office.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "http/content.h"
#include "json/reply.h"
#include "platform/random_text.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"
#include "workspace/names.h"
#include "workspace/upload.h"

namespace vellumo::operations {
namespace {

namespace fs = std::filesystem;

// Letters, digits and "-._~", the set RFC 3986 leaves unescaped; fileUrl percent-encodes every
// other byte except "/" and ":".
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The names in `dir` that end in ".pdf", in byte order.
std::vector<std::string> pdfNames(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // Any listing error ends the loop quietly; a directory that was never made yields no names,
    // which the caller reports as no PDF created.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.ends_with(".pdf")) names.push_back(std::move(name));
    }
    // Sorting makes names.front() the same whatever order the directory lists entries in.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string fileUrl(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    // When absolute() fails, the path as given is used; generic_string uses "/" separators, so
    // "C:\w\p" becomes "C:/w/p".
    std::string generic = (error ? fs::path(path) : absolute).generic_string();
    // A Windows path starts with its drive ("C:/..."); the URL path still
    // starts with "/".
    if (!generic.starts_with('/')) generic.insert(0, 1, '/');

    static constexpr char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : generic) {
        if (unreserved(c) || c == '/' || c == ':') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The high nibble comes first, in upper case: space (0x20) becomes "%20".
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

Result<std::string> officeConvertFile(const std::string& in, const workspace::Workspace& ws) {
    const tools::Found office = tools::command(tools::libreofficeCandidates);
    if (!office.found) return makeError("LibreOffice is not installed");

    // Each conversion has a directory of its own, so simultaneous ones never
    // see each other's output. Not being able to make it shows up below as
    // a missing PDF.
    const std::string dir = ws.join("office-" + platform::randomHex(4));
    std::error_code ignored;
    fs::create_directory(dir, ignored);
    // Replaces whatever permissions the directory got with read, write and search for the owner
    // alone.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ignored);

    const Status ran = tools::run(office.path, {
                                                   "-env:UserInstallation=" + fileUrl(dir + "/profile"),
                                                   "--headless",
                                                   "--convert-to",
                                                   "pdf",
                                                   "--outdir",
                                                   dir,
                                                   in,
                                               });
    if (!ran) return ran.error();

    const std::vector<std::string> names = pdfNames(dir);
    if (names.empty()) return makeError("LibreOffice did not create a PDF");
    // With more than one PDF in the directory, the first in byte order is returned.
    return (fs::path(dir) / names.front()).string();
}

std::string officeDownloadName(std::string_view fileName) {
    std::string name = workspace::safeBaseName(fileName);
    std::string_view extension;
    const std::size_t dot = fileName.rfind('.');
    const std::size_t separator = fileName.find_last_of("/\\");
    // A dot only marks an extension after the last "/" or "\", so "a.b/README" has none.
    if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)) {
        extension = fileName.substr(dot);
    }
    // The extension is cut only when the safe name still ends with it; otherwise ".pdf" goes after
    // the whole name. An empty extension always matches and removes nothing.
    if (name.ends_with(extension)) name.resize(name.size() - extension.size());
    return name + ".pdf";
}

void officeHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    const Result<workspace::Upload> upload = workspace::uploadToTemp(r, ws, "file");
    if (!upload) return errOut(w, 400, upload.error());

    const Result<std::string> pdf = officeConvertFile(upload->path, ws);
    // Every conversion failure, whether LibreOffice is missing, the run fails or no PDF appears,
    // is a 501.
    if (!pdf) return errOut(w, 501, pdf.error());

    // Both headers are set before serveFile writes the file.
    w.header().set("Content-Type", "application/pdf");
    w.header().set("Content-Disposition",
                   workspace::dispositionHeader("attachment", officeDownloadName(upload->fileName)));
    http::serveFile(w, r, *pdf);
}

}  // namespace vellumo::operations
