#pragma once
// Page ranges as qpdf reads them after "--pages <file>". Client text reaches
// qpdf only in the form checked here: qpdf reads any argument beginning with
// "@" as a file of further arguments and one beginning with "-" as an
// option, and neither can pass this check.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vellumo::operations {

// The one qpdf argument for a range text. Every "," counts as white space
// and the text splits at runs of white space into fields ("3,1,2",
// "3 1 2" and "3, 1,2" all have the fields 3, 1 and 2); the fields, joined by
// ",", form the argument. qpdf takes only one range argument per file, so
// the fields cannot be passed separately.
//
// A text without fields gives "" (no range argument: every page). Otherwise
// the argument must be a list of items separated by ",", each a page or a
// range "a-b" of pages, where a page is a number, "r" and a number (counted
// from the end, r1 being the last page) or "z" (the last page); a range may
// count down. The whole list may end in ":odd" or ":even". Numbers have at
// most nine digits. This is a strict subset of what qpdf 11 accepts; pages
// beyond the document are left for qpdf to refuse. Anything else is the
// error "invalid page range".
Result<std::string> pageRangeArgument(std::string_view text);

// Whether `text` passes pageRangeArgument, for callers that must answer a
// bad range before they reach qpdfPages.
inline bool validRangeText(std::string_view text) { return pageRangeArgument(text).ok(); }

}  // namespace vellumo::operations
