#pragma once
// Chosen sets of pages of the current document: delete removes them (an
// undoable edit), extract downloads them as a new PDF. The access-token
// gate is applied where the routes are registered.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"
#include "http/response.h"
#include "platform/result.h"
#include "workspace/workspace.h"

namespace vellumo::operations {

// A set of pages of a document of N pages: set[p - 1] says whether page p
// belongs to it.
using PageSet = std::vector<bool>;

// Reads a page list such as "1-3, 5, 8-z" for a document of `pageCount`
// pages. Spaces are dropped wherever they stand; other white space makes
// its item invalid. Items are separated by "," and each is a page number
// (optional "+", leading zeros allowed) or a range START-END split at its
// first "-", where END may be signed, "z" or empty (both meaning the last
// page). The first bad item decides the error: "page list is empty",
// "invalid page number", "invalid page range" or "page range is outside the
// document" (also for a reversed range).
Result<PageSet> parsePageSet(std::string_view text, std::int64_t pageCount);

// The kept pages as qpdf range texts, one per run
// of consecutive pages, ascending: "7" for one page, "4-z" for a run to the
// last page, "4-6" otherwise. Empty when nothing is kept.
std::vector<std::string> rangesFromKeep(const PageSet& keep, std::int64_t pageCount);

// {"pages": text}: removes the listed pages; 422 with the parser's message,
// or "Cannot delete every page".
void deleteHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

// ?pages=text: the selected pages as the download extracted-pages.pdf; the
// text is a qpdf page-range text (see page_range.h), all pages when absent.
void extractHandler(http::ResponseWriter& w, http::Request& r, workspace::Workspace& ws);

}  // namespace vellumo::operations
