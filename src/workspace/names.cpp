/*
 * Turns client-supplied file names into a bare last path element and writes them into
 * Content-Disposition values.
 */
#include "workspace/names.h"

#include <cstddef>

#include "platform/quote.h"

namespace vellumo::workspace {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string safeBaseName(std::string_view name) {
    while (!name.empty() && isSeparator(name.back())) name.remove_suffix(1);
    // Only the drive letter and colon are dropped: "C:\\dir\\a.pdf" becomes "\\dir\\a.pdf", and
    // the loop below leaves "a.pdf".
    if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') name.remove_prefix(2);
    for (std::size_t i = name.size(); i > 0; --i) {
        if (isSeparator(name[i - 1])) {
            name.remove_prefix(i);
            break;
        }
    }
    // Catches names that reduce to nothing, such as "/" or "C:".
    if (name.empty() || name == ".") return "document.pdf";
    return std::string(name);
}

std::string dispositionHeader(std::string_view kind, std::string_view name) {
    std::string value(kind);
    value += "; filename=";
    value += quotedForm(name);
    return value;
}

std::string quotedForm(std::string_view name) { return platform::quote(name); }

}  // namespace vellumo::workspace
