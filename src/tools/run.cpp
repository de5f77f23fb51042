#include "tools/run.h"

#include "platform/process.h"
#include "platform/text.h"

namespace vellumo::tools {

Status run(const std::string& program, const std::vector<std::string>& args) {
    return platform::runProcess(program, args, platform::Output::PassThrough).status;
}

Output runOutput(const std::string& program, const std::vector<std::string>& args) {
    platform::ProcessResult result = platform::runProcess(program, args, platform::Output::Capture);
    return {std::string(platform::trimSpace(result.output)), std::move(result.status)};
}

}  // namespace vellumo::tools
