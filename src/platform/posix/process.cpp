// Children are started with posix_spawn rather than fork: the service may be
// large, and glibc's posix_spawn uses a vfork-style clone that copies nothing.

#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/posix/go_text.h"
#include "platform/posix/spawn.h"

extern char** environ;

namespace vellumo::platform {
namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

Error startError(const std::string& program, int error) {
    return Error{"fork/exec " + program + ": " + posix::errnoText(error)};
}

int resetSignals(posix_spawnattr_t* attributes) {
    short flags = 0;
    if (int error = posix::resetSignals(attributes, flags)) return error;
    return posix_spawnattr_setflags(attributes, flags);
}

int setUpDescriptors(posix_spawn_file_actions_t* actions, int inputFd, int outputFd) {
    if (inputFd >= 0) {
        if (int error = posix_spawn_file_actions_adddup2(actions, inputFd, STDIN_FILENO)) return error;
    } else if (int error = posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) {
        return error;
    }
    if (outputFd >= 0) {
        if (int error = posix_spawn_file_actions_adddup2(actions, outputFd, STDOUT_FILENO)) return error;
        if (int error = posix_spawn_file_actions_adddup2(actions, outputFd, STDERR_FILENO)) return error;
    }
    // Everything above 2 goes, whatever its close-on-exec flag says: a
    // descriptor opened elsewhere without it must not reach the child.
    return posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
}

// Writing to a pipe whose reader has gone raises SIGPIPE, which by default
// ends the whole service. While this lives the signal is held back for the
// calling thread only; one raised by our own write is taken back before
// the previous mask returns, so it is never delivered.
class PipeSignalHeld {
public:
    PipeSignalHeld() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        pendingBefore_ = sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
    }
    ~PipeSignalHeld() {
        if (raised_ && !pendingBefore_) {
            const timespec now{};
            while (::sigtimedwait(&pipeSignal_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;
    void raised() { raised_ = true; }

private:
    sigset_t pipeSignal_;
    sigset_t previous_;
    bool pendingBefore_ = false;
    bool raised_ = false;
};

// Feeds `input` to the child through `inputEnd` while reading what it prints
// from `outputEnd` (either may be closed already), until both are done.
// Doing one after the other could deadlock: a child blocked writing to a
// full output pipe stops reading its input, and we would wait on a full
// input pipe.
void exchange(Descriptor& inputEnd, std::string_view input, Descriptor& outputEnd, std::string& output) {
    PipeSignalHeld held;
    if (input.empty()) inputEnd.reset();
    char buffer[16384];
    while (inputEnd.get() >= 0 || outputEnd.get() >= 0) {
        pollfd fds[2];
        nfds_t count = 0;
        if (inputEnd.get() >= 0) fds[count++] = {inputEnd.get(), POLLOUT, 0};
        if (outputEnd.get() >= 0) fds[count++] = {outputEnd.get(), POLLIN, 0};
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            // Closing our ends lets the child finish with end of file or
            // a broken pipe; its exit status then tells the story.
            break;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inputEnd.get()) {
                ssize_t n = ::write(inputEnd.get(), input.data(), std::min<std::size_t>(input.size(), 65536));
                if (n > 0) {
                    input.remove_prefix(static_cast<std::size_t>(n));
                    if (input.empty()) inputEnd.reset();
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // The child closed its input: the rest is not wanted.
                    if (errno == EPIPE) held.raised();
                    inputEnd.reset();
                }
            } else {
                ssize_t n = ::read(outputEnd.get(), buffer, sizeof buffer);
                if (n > 0) {
                    output.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    outputEnd.reset();
                }
            }
        }
    }
    inputEnd.reset();
    outputEnd.reset();
}

std::string readAll(int fd) {
    std::string out;
    char buffer[16384];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            out.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            return out;
        }
    }
}

Status exitStatus(int status) {
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return {};
        return Error{"exit status " + std::to_string(WEXITSTATUS(status))};
    }
    std::string text;
    if (WIFSIGNALED(status)) {
        text = "signal: " + posix::signalText(WTERMSIG(status));
        if (WCOREDUMP(status)) text += " (core dumped)";
    } else {
        text = "unknown wait status " + std::to_string(status);
    }
    return Error{std::move(text)};
}

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args, Output mode) {
    return runProcess(program, args, ProcessOptions{mode, std::nullopt});
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // Close-on-exec on every end so a child started by another thread in
    // the meantime cannot hold one open and delay an end of file.
    const bool capture = options.output == Output::Capture;
    int outputEnds[2] = {-1, -1};
    if (capture && ::pipe2(outputEnds, O_CLOEXEC) != 0) {
        return {{}, Error{"pipe2: " + posix::errnoText(errno)}};
    }
    Descriptor outputRead(outputEnds[0]);
    Descriptor outputWrite(outputEnds[1]);

    int inputEnds[2] = {-1, -1};
    if (options.input && ::pipe2(inputEnds, O_CLOEXEC) != 0) {
        return {{}, Error{"pipe2: " + posix::errnoText(errno)}};
    }
    Descriptor inputRead(inputEnds[0]);
    Descriptor inputWrite(inputEnds[1]);
    // Only our end is non-blocking (the child's is a description of its
    // own): a write must never wait for room the child may not make.
    if (inputWrite.get() >= 0 && ::fcntl(inputWrite.get(), F_SETFL, O_NONBLOCK) != 0) {
        return {{}, Error{"fcntl: " + posix::errnoText(errno)}};
    }

    posix::SpawnActions actions;
    posix::SpawnAttributes attributes;
    if (int error = setUpDescriptors(actions.get(), inputRead.get(), outputWrite.get())) {
        return {{}, startError(program, error)};
    }
    if (int error = resetSignals(attributes.get())) return {{}, startError(program, error)};

    pid_t pid = 0;
    int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    outputWrite.reset();
    inputRead.reset();
    if (error != 0) return {{}, startError(program, error)};

    // Read to the end first, then wait: a child blocked on a full pipe would
    // otherwise never exit.
    ProcessResult result;
    if (options.input) {
        exchange(inputWrite, *options.input, outputRead, result.output);
    } else if (capture) {
        result.output = readAll(outputRead.get());
    }

    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0) {
        result.status = Error{"wait: " + posix::errnoText(errno)};
        return result;
    }
    result.status = exitStatus(status);
    return result;
}

}  // namespace vellumo::platform
