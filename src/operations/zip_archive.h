#pragma once
// ZIP archives of files from the work directory, written the same way every
// time: Deflate entries in the given order, and no modification time (the
// DOS date and time fields are zero), so an archive says nothing about when
// the service made it.

#include <string>
#include <vector>

#include "platform/result.h"

namespace vellumo::operations {

struct ZipEntry {
    std::string name;  // the name inside the archive
    std::string path;  // the file whose bytes the entry holds
};

// Creates the file at `path`, or empties an existing one (permission bits
// 0666 before the umask), so that an archive that cannot be written is
// reported before any work is done for it. Errors read like
// "open <path>: permission denied".
Status createArchiveFile(const std::string& path);

// Writes an archive holding `entries` to `path`, replacing what is there.
// The files are read while the archive is written, one at a time. When one
// of them cannot be opened or read, the archive is written again with the
// entries before it and the error names that file ("open <file>: <reason>");
// an archive that could not be finished for another reason is left as it
// was and the error names the archive.
Status writeZip(const std::string& path, const std::vector<ZipEntry>& entries);

}  // namespace vellumo::operations
