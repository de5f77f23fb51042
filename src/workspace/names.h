#pragma once
// Names that come from clients, and how reply headers write them.

#include <string>
#include <string_view>

namespace vellumo::workspace {

// The last path element of a client's file name ("/" and "\" both separate,
// a drive prefix such as "C:" is dropped); "document.pdf" when that is empty
// or ".". The result never leads out of a directory.
std::string safeBaseName(std::string_view name);

// `kind` ("inline" or "attachment") + "; filename=" + quotedForm(name).
std::string dispositionHeader(std::string_view kind, std::string_view name);

// The name between double quotes, printable characters as they are and
// everything else escaped.
std::string quotedForm(std::string_view name);

}  // namespace vellumo::workspace
