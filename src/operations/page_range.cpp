#include "operations/page_range.h"

#include <cstddef>

namespace vellumo::operations {

namespace {

constexpr std::size_t maxDigits = 9;  // qpdf keeps page numbers in an int

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the separator starting `text`: ",", ASCII white space or a
// Unicode White_Space character in UTF-8 (the workspace page may pass on a
// no-break space from pasted text); 0 when `text` does not start with one.
std::size_t separatorLength(std::string_view text) {
    constexpr std::string_view asciiSeparators = ", \t\n\v\f\r";
    if (asciiSeparators.find(text[0]) != std::string_view::npos) return 1;
    auto byte = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    if (byte(0) == 0xC2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (byte(0) == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
    if (byte(0) == 0xE2 && byte(1) == 0x80 &&
        ((byte(2) >= 0x80 && byte(2) <= 0x8A) || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF)) {
        return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
    }
    if (byte(0) == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (byte(0) == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Consumes one page: digits, "r" and digits, or "z".
bool takePage(std::string_view& rest) {
    if (rest.starts_with('z')) {
        rest.remove_prefix(1);
        return true;
    }
    if (rest.starts_with('r')) rest.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < rest.size() && isDigit(rest[digits])) ++digits;
    if (digits == 0 || digits > maxDigits) return false;
    rest.remove_prefix(digits);
    return true;
}

bool validArgument(std::string_view rest) {
    for (std::string_view modifier : {std::string_view(":odd"), std::string_view(":even")}) {
        if (rest.ends_with(modifier)) {
            rest.remove_suffix(modifier.size());
            break;
        }
    }
    for (;;) {
        if (!takePage(rest)) return false;
        if (rest.starts_with('-')) {
            rest.remove_prefix(1);
            if (!takePage(rest)) return false;
        }
        if (rest.empty()) return true;
        if (!rest.starts_with(',')) return false;
        rest.remove_prefix(1);
    }
}

}  // namespace

Result<std::string> pageRangeArgument(std::string_view text) {
    std::string argument;
    bool fieldOpen = false;
    while (!text.empty()) {
        if (std::size_t skip = separatorLength(text)) {
            text.remove_prefix(skip);
            fieldOpen = false;
            continue;
        }
        if (!fieldOpen && !argument.empty()) argument += ',';
        fieldOpen = true;
        argument += text[0];
        text.remove_prefix(1);
    }
    if (argument.empty() || validArgument(argument)) return argument;
    return Error{"invalid page range"};
}

}  // namespace vellumo::operations
