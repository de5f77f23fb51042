#pragma once
// Which of the external tools are installed, for clients to show.

#include <string>
#include <utility>
#include <vector>

namespace vellumo::tools {

// Each reported tool's key, in table order, with whether it is installed now.
std::vector<std::pair<std::string, bool>> dependencyReport();

}  // namespace vellumo::tools
