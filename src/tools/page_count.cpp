#include "tools/page_count.h"

#include <cstdint>
#include <limits>

#include "platform/quote.h"
#include "platform/text.h"
#include "tools/command.h"
#include "tools/run.h"
#include "tools/tool_table.h"

namespace vellumo::tools {
namespace {

constexpr std::string_view noReader = "page count requires qpdf or pdfinfo";
Error syntaxError(std::string_view text) {
    return Error{"strconv.Atoi: parsing " + platform::quote(text) + ": invalid syntax"};
}

Error rangeError(std::string_view text) {
    return Error{"strconv.Atoi: parsing " + platform::quote(text) + ": value out of range"};
}

}  // namespace

Result<std::int64_t> parseInt(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty()) return syntaxError(text);

    // Digits are checked and accumulated in one pass, so a number that has
    // already overflowed is out of range even if junk follows, as in Go.
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t magnitude = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return syntaxError(text);
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) return rangeError(text);
        magnitude = magnitude * 10 + digit;
    }

    constexpr std::uint64_t maxPositive = std::numeric_limits<std::int64_t>::max();
    if (negative) {
        if (magnitude > maxPositive + 1) return rangeError(text);
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > maxPositive) return rangeError(text);
    return static_cast<std::int64_t>(magnitude);
}

Result<std::int64_t> pageCount(const std::string& pdfPath) {
    // qpdf's answer stands once it ran cleanly, even if unreadable: a reader
    // that succeeds but prints nonsense is a fault to report, not to hide.
    if (Found qpdf = command(qpdfCandidates); qpdf.found) {
        Output result = runOutput(qpdf.path, {"--show-npages", pdfPath});
        if (result.status.ok()) return parseInt(result.text);
    }
    if (Found pdfinfo = command(pdfinfoCandidates); pdfinfo.found) {
        Output result = runOutput(pdfinfo.path, {pdfPath});
        if (result.status.ok()) {
            std::string_view rest = result.text;
            constexpr std::string_view label = "Pages:";
            for (;;) {
                std::size_t newline = rest.find('\n');
                std::string_view line = platform::trimSpace(rest.substr(0, newline));
                if (line.starts_with(label)) return parseInt(platform::trimSpace(line.substr(label.size())));
                if (newline == std::string_view::npos) break;
                rest.remove_prefix(newline + 1);
            }
        }
    }
    return Error{std::string(noReader)};
}

}  // namespace vellumo::tools
