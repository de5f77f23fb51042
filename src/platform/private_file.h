#pragma once
// Files only their owner may read, for secrets handed to another program of
// ours (a password must never travel in a process's arguments, which every
// local user can list).

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vellumo::platform {

// Creates `path` readable and writable by its owner alone and writes `bytes`
// to it. Fails when anything already exists at `path` (a link included), so
// the file can never be one somebody else prepared. A failed write removes
// the file again. Errors read like "open <path>: file exists".
Status writePrivateFile(const std::string& path, std::string_view bytes);

}  // namespace vellumo::platform
