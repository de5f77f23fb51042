#pragma once
// Running a located tool.

#include <string>
#include <vector>

#include "platform/result.h"

namespace vellumo::tools {

// Runs `program` with its output going to our own standard output and error.
Status run(const std::string& program, const std::vector<std::string>& args);

struct Output {
    std::string text;  // standard output and error together, white space trimmed
    Status status;
};

// Runs `program` and collects what it prints. The text is returned even when
// the run fails, as it usually says why.
Output runOutput(const std::string& program, const std::vector<std::string>& args);

}  // namespace vellumo::tools
