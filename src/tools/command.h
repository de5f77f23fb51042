#pragma once
// Locating an installed tool.

#include <string>
#include <vector>

namespace vellumo::tools {

struct Found {
    std::string path;  // full path; empty when not found
    bool found = false;
};

// The full path of the first of `candidates` found on PATH. Searched afresh
// on every call, so a tool installed while the service runs is found next
// time.
Found command(const std::vector<std::string>& candidates);

}  // namespace vellumo::tools
