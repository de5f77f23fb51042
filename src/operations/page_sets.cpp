/*
 * Turns a client's page list into a chosen set of pages and acts on it with qpdf. Delete parses
 * the list with parsePageSet against the document's page count, flips the set to the pages to
 * keep, and turns those into runs with rangesFromKeep, which are joined and passed to qpdfPages;
 * the new file then becomes the current document. Extract never builds a set: it validates its
 * query text and hands it straight to qpdfPages as a qpdf range, returning the new PDF as a
 * download.
 */
#include "operations/page_sets.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "http/content.h"
#include "json/reply.h"
#include "operations/json_text.h"
#include "operations/page_range.h"
#include "operations/qpdf_edits.h"
#include "tools/page_count.h"

namespace vellumo::operations {

namespace {

// An inclusive run of pages numbered from 1; parseItem returns spans only with 1 <= first <= last
// <= pageCount.
struct Span {
    std::int64_t first;
    std::int64_t last;
};

Result<Span> parseItem(std::string_view item, std::int64_t pageCount) {
    std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
        Result<std::int64_t> page = tools::parseInt(item);
        if (!page || *page < 1 || *page > pageCount) return Error{"invalid page number"};
        return Span{*page, *page};
    }
    Result<std::int64_t> first = tools::parseInt(item.substr(0, dash));
    if (!first) return Error{"invalid page range"};
    std::string_view endText = item.substr(dash + 1);
    std::int64_t last = pageCount;
    // An empty end or "z" means the last page, so with 10 pages "3-" and "3-z" both give {3, 10}.
    if (!endText.empty() && endText != "z") {
        Result<std::int64_t> end = tools::parseInt(endText);
        if (!end) return Error{"invalid page range"};
        last = *end;
    }
    // A reversed range such as "5-2" fails here too; with pageCount 0 every item fails, since no
    // span fits.
    if (*first < 1 || last > pageCount || last < *first) return Error{"page range is outside the document"};
    return Span{*first, last};
}

}  // namespace

Result<PageSet> parsePageSet(std::string_view text, std::int64_t pageCount) {
    std::string compact;
    std::remove_copy(text.begin(), text.end(), std::back_inserter(compact), ' ');
    if (compact.empty()) return Error{"page list is empty"};
    // A negative count is read as an empty document, which keeps the vector size below from
    // wrapping.
    pageCount = std::max<std::int64_t>(pageCount, 0);

    // Ranges are marked as +1 at their start and -1 past their end and
    // summed once at the end, so a long list of wide ranges costs no more
    // than one pass over the document.
    std::vector<std::int64_t> marks(static_cast<std::size_t>(pageCount) + 1, 0);
    std::string_view rest = compact;
    for (;;) {
        std::size_t comma = rest.find(',');
        Result<Span> span = parseItem(rest.substr(0, comma), pageCount);
        if (!span) return span.error();
        // parseItem's bounds keep both indices inside marks: first - 1 is at least 0 and last is
        // at most pageCount, the extra slot. With 6 pages, "2-4,3-5" leaves marks as
        // {0,1,1,0,-1,-1,0}.
        ++marks[static_cast<std::size_t>(span->first - 1)];
        --marks[static_cast<std::size_t>(span->last)];
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    PageSet chosen(static_cast<std::size_t>(pageCount));
    std::int64_t depth = 0;
    // The running sums of that example are 0,1,2,2,1,0, so pages 2 to 5 are chosen; overlapping
    // items count once because only depth > 0 matters. The extra slot of marks is never summed.
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        depth += marks[i];
        chosen[i] = depth > 0;
    }
    return chosen;
}

std::vector<std::string> rangesFromKeep(const PageSet& keep, std::int64_t pageCount) {
    // Pages past the end of keep count as not kept, so a set shorter than pageCount is read as if
    // padded with false.
    auto kept = [&keep](std::int64_t page) {
        return page >= 1 && static_cast<std::uint64_t>(page) <= keep.size() && keep[static_cast<std::size_t>(page - 1)];
    };
    std::vector<std::string> ranges;
    for (std::int64_t a = 1; a <= pageCount; ++a) {
        if (!kept(a)) continue;
        std::int64_t b = a;
        while (b + 1 <= pageCount && kept(b + 1)) ++b;
        // A single page, even the last, is written as its number; only a run of two or more
        // reaching pageCount uses "-z". For 6 pages and keep {F,T,T,F,T,T} the result is "2-3",
        // "5-z".
        if (a == b) {
            ranges.push_back(std::to_string(a));
        } else if (b == pageCount) {
            ranges.push_back(std::to_string(a) + "-z");
        } else {
            ranges.push_back(std::to_string(a) + "-" + std::to_string(b));
        }
        a = b;
    }
    return ranges;
}

void deleteHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    Result<workspace::Copy> current = ws.currentCopy();
    if (!current) return errOut(w, 409, current.error());
    Result<jmap> body = readJSON(r);
    if (!body) return errOut(w, 400, body.error());
    Result<std::int64_t> pageCount = tools::pageCount(current->path);
    if (!pageCount) return errOut(w, 501, pageCount.error());

    auto pages = body->find("pages");
    std::optional<std::string> text = pages != body->end() ? jsonText(&pages->second) : std::nullopt;
    if (!text) return errOut(w, 422, "invalid page number");
    Result<PageSet> chosen = parsePageSet(*text, *pageCount);
    if (!chosen) return errOut(w, 422, chosen.error());
    // The parsed set is the pages to delete; flipping makes it the pages to keep.
    chosen->flip();
    std::vector<std::string> ranges = rangesFromKeep(*chosen, *pageCount);
    if (ranges.empty()) return errOut(w, 422, "Cannot delete every page");

    std::string rangeText;
    // pageRangeArgument reads white space as a separator, so "1-2 5-z" reaches qpdf as "1-2,5-z".
    for (const std::string& range : ranges) rangeText += (rangeText.empty() ? "" : " ") + range;
    std::string out = ws.newOut("deleted");
    if (Status written = qpdfPages(current->path, out, rangeText); !written) return errOut(w, 500, written.error());
    ws.setCurrent(out, current->name, true);
    jsonOut(w, 200, jmap{{"ok", true}});
}

void extractHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws) {
    Result<workspace::Copy> current = ws.currentCopy();
    if (!current) return errOut(w, 409, current.error());
    std::string pages = r.queryValue("pages").value_or("");
    // Checking here answers a bad text with 422; left to qpdfPages the same failure would come
    // back as 500. Pages beyond the document still pass and fail inside qpdf.
    if (!validRangeText(pages)) return errOut(w, 422, "invalid page range");
    std::string out = ws.newOut("extracted");
    if (Status written = qpdfPages(current->path, out, pages); !written) return errOut(w, 500, written.error());

    w.header().set("Content-Type", "application/pdf");
    w.header().set("Content-Disposition", "attachment; filename=extracted-pages.pdf");
    http::serveFile(w, r, out);
}

}  // namespace vellumo::operations
