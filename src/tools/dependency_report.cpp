/*
 * Looks up every tool in reportedTools on each call, so the report reflects PATH at that moment.
 * Each tool adds exactly one pair, which is why the reserve matches the table size.
 */
#include "tools/dependency_report.h"

#include "tools/command.h"
#include "tools/tool_table.h"

namespace vellumo::tools {

std::vector<std::pair<std::string, bool>> dependencyReport() {
    std::vector<std::pair<std::string, bool>> report;
    report.reserve(reportedTools.size());
    for (const Tool& tool : reportedTools) report.emplace_back(tool.key, command(tool.candidates).found);
    return report;
}

}  // namespace vellumo::tools
