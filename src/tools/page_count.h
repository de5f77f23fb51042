#pragma once
// Counting the pages of a PDF with whichever reader is installed.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vellumo::tools {

// Asks qpdf first and pdfinfo when qpdf is missing or fails on the file.
// "page count requires qpdf or pdfinfo" when neither gives an answer.
Result<std::int64_t> pageCount(const std::string& pdfPath);

// A decimal integer as Go's strconv.Atoi reads it (optional sign, digits,
// nothing else), with its error texts, e.g.
// `strconv.Atoi: parsing "abc": invalid syntax`.
Result<std::int64_t> parseInt(std::string_view text);

}  // namespace vellumo::tools
