#pragma once
// A program started in the background with its output captured, for tests
// of the service binary itself.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vellumo::testing {

class Child {
public:
    // Starts `program` with `args`; `env` entries ("NAME=value") are added to
    // this process's environment.
    Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Reads standard output until it holds a full line or `wait` passes.
    std::string readStdoutLine(std::chrono::milliseconds wait);
    // Waits for the exit; -1 if it did not exit within `wait` (then it is killed).
    int waitExit(std::chrono::milliseconds wait);
    std::string stderrText();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outBuf_;
    bool exited_ = false;
};

}  // namespace vellumo::testing
