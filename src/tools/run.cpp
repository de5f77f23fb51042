/*
 * Wraps platform::runProcess in four ways. run lets the program write to our own output and
 * returns only the status. runOutput captures stdout and stderr and returns them trimmed, with the
 * status. The overloads that take `input` pass it through ProcessOptions together with the output
 * mode.
 */
#include "tools/run.h"

#include "platform/process.h"
#include "platform/text.h"

namespace vellumo::tools {
namespace {

// The result is taken by value so its status can be moved out; the output text is trimmed into a
// new string.
Output trimmed(platform::ProcessResult result) {
    return {std::string(platform::trimSpace(result.output)), std::move(result.status)};
}

}  // namespace

Status run(const std::string& program, const std::vector<std::string>& args) {
    return platform::runProcess(program, args, platform::Output::PassThrough).status;
}

Status run(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    return platform::runProcess(program, args, platform::ProcessOptions{platform::Output::PassThrough, input}).status;
}

Output runOutput(const std::string& program, const std::vector<std::string>& args) {
    return trimmed(platform::runProcess(program, args, platform::Output::Capture));
}

Output runOutput(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
    return trimmed(platform::runProcess(program, args, platform::ProcessOptions{platform::Output::Capture, input}));
}

}  // namespace vellumo::tools
