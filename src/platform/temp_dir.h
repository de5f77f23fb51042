#pragma once
// Scratch directories for work on documents.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vellumo::platform {

// The directory for temporary files: $TMPDIR when set and non-empty, else
// the system default.
std::string tempDir();

// Creates a new directory "<tempDir>/<prefix><random number>" readable only
// by us and returns its absolute path. `prefix` must not contain a path
// separator. Errors read like "mkdir <path>: <reason>".
Result<std::string> makeTempDir(std::string_view prefix);

}  // namespace vellumo::platform
