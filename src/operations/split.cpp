/*
 * Handles the split request: the `ranges` query is cut into trimmed groups and every group is
 * checked first. The archive file is then created, qpdfPages cuts each non-empty group into a
 * fresh workspace output, and each result is collected as a ZipEntry named by its position.
 * writeZip packs them and the archive is served; any failure writes one error reply and ends the
 * request.
 */
#include "operations/split.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "http/content.h"
#include "json/reply.h"
#include "operations/page_range.h"
#include "operations/qpdf_edits.h"
#include "operations/zip_archive.h"
#include "platform/random_text.h"
#include "platform/text.h"

namespace vellumo::operations {
namespace {

// Returns views into `ranges`, so the caller's string must outlive them. Each ';' ends a group and
// every piece is trimmed: " 1-3 ; ;5" gives "1-3", "" and "5", and a trailing ';' adds an empty
// last group.
std::vector<std::string_view> splitGroups(std::string_view ranges) {
    std::vector<std::string_view> groups;
    for (;;) {
        const std::size_t end = ranges.find(';');
        groups.push_back(platform::trimSpace(ranges.substr(0, end)));
        if (end == std::string_view::npos) return groups;
        ranges.remove_prefix(end + 1);
    }
}

}  // namespace

// %02d pads only below 10, so 7 gives "part-07.pdf" and 100 gives "part-100.pdf"; 32 bytes hold
// the name for any int.
std::string splitPartName(int k) {
    char name[32];
    std::snprintf(name, sizeof name, "part-%02d.pdf", k);
    return name;
}

void splitHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    const Result<workspace::Copy> current = ws.currentCopy();
    if (!current) return errOut(w, 409, current.error());

    const std::string ranges = r.queryValue("ranges").value_or("");
    if (ranges.empty()) return errOut(w, 422, "Enter split ranges");
    const std::vector<std::string_view> groups = splitGroups(ranges);
    // Every group is checked before anything runs, so a typo in the last
    // group costs no qpdf run and leaves no files behind.
    for (std::string_view group : groups) {
        if (!validRangeText(group)) return errOut(w, 422, "invalid page range");
    }

    const std::string archive = ws.join("split-" + platform::randomHex(4) + ".zip");
    // Made before any qpdf run, so an unwritable work directory fails with nothing else produced.
    if (Status created = createArchiveFile(archive); !created) return errOut(w, 500, created.error());

    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // A skipped group keeps its position: "1;;3" yields part-01.pdf and part-03.pdf, with no
        // part-02.pdf.
        if (groups[i].empty()) continue;
        std::string out = ws.newOut("split");
        if (Status cut = qpdfPages(current->path, out, groups[i]); !cut) {
            // The parts made so far stay behind as a well-formed archive.
            (void)writeZip(archive, entries);
            return errOut(w, 500, cut.error());
        }
        entries.push_back({splitPartName(static_cast<int>(i + 1)), std::move(out)});
    }
    if (Status written = writeZip(archive, entries); !written) return errOut(w, 500, written.error());

    w.header().set("Content-Type", "application/zip");
    w.header().set("Content-Disposition", "attachment; filename=split-pdf.zip");
    http::serveFile(w, r, archive);
}

}  // namespace vellumo::operations
