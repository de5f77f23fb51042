// Children are started with posix_spawn rather than fork: the service may be
// large, and glibc's posix_spawn uses a vfork-style clone that copies nothing.

#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/go_text.h"

extern char** environ;

namespace vellumo::platform {
namespace {

class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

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

// The child must not inherit our signal dispositions: a server commonly
// ignores SIGPIPE, and an ignored signal would stay ignored in the child.
int resetSignals(posix_spawnattr_t* attributes) {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    if (int error = posix_spawnattr_setsigdefault(attributes, &all)) return error;
    if (int error = posix_spawnattr_setsigmask(attributes, &none)) return error;
    return posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

int setUpDescriptors(posix_spawn_file_actions_t* actions, int outputFd) {
    if (int error = posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) {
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
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // Close-on-exec on both ends so a child started by another thread in the
    // meantime cannot hold the write end and delay our end of file.
    int ends[2] = {-1, -1};
    if (mode == Output::Capture && ::pipe2(ends, O_CLOEXEC) != 0) {
        return {{}, Error{"pipe2: " + posix::errnoText(errno)}};
    }
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);

    FileActions actions;
    SpawnAttributes attributes;
    if (int error = setUpDescriptors(actions.get(), writeEnd.get())) return {{}, startError(program, error)};
    if (int error = resetSignals(attributes.get())) return {{}, startError(program, error)};

    pid_t pid = 0;
    int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    writeEnd.reset();
    if (error != 0) return {{}, startError(program, error)};

    // Read to the end first, then wait: a child blocked on a full pipe would
    // otherwise never exit.
    ProcessResult result;
    if (mode == Output::Capture) result.output = readAll(readEnd.get());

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
