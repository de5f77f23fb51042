/*
 * Tries the candidate names in order and returns the first that the PATH lookup resolves;
 * otherwise it returns a default Found with an empty path and found false.
 */
#include "tools/command.h"

#include "platform/process.h"

namespace vellumo::tools {

Found command(const std::vector<std::string>& candidates) {
    for (const std::string& name : candidates) {
        if (std::optional<std::string> path = platform::lookPath(name)) return {std::move(*path), true};
    }
    return {};
}

}  // namespace vellumo::tools
