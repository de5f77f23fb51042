#pragma once
// Running a located tool.

#include <string>
#include <vector>

#include "platform/result.h"

namespace vellumo::tools {

// Runs `program` with its output going to our own standard output and error.
Status run(const std::string& program, const std::vector<std::string>& args);

// The same with `input` written to the program's standard input, which then
// ends. For secrets such as passwords: the argument list is visible to every
// local user, standard input is not.
Status run(const std::string& program, const std::vector<std::string>& args, const std::string& input);

struct Output {
    std::string text;  // standard output and error together, white space trimmed
    Status status;
};

// Runs `program` and collects what it prints. The text is returned even when
// the run fails, as it usually says why.
Output runOutput(const std::string& program, const std::vector<std::string>& args);

// The same with `input` written to the program's standard input.
Output runOutput(const std::string& program, const std::vector<std::string>& args, const std::string& input);

}  // namespace vellumo::tools
