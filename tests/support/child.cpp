/*
 * Runs a program in the background with its stdout and stderr on pipes. Its environment is the
 * test process's environment, with each variable named in `env` replaced by the given entry.
 * readStdoutLine keeps stdout bytes in outBuf_ between calls, so text after a newline is kept for
 * the next line. waitExit polls for the exit and records it in exited_. If the exit was never
 * seen, the destructor sends SIGKILL and reaps the child before closing the pipes.
 */
#include "support/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace vellumo::testing {

Child::Child(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps all four pipe ends out of the child. The dup2 actions still give it fds 1
    // and 2, because dup2 does not carry the close-on-exec flag over to the new descriptor.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // argStore owns the strings for as long as argv points into them, and argv[0] is the program
    // itself.
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    // Compares names including the '=', so "PATH=/x" replaces "PATH=/usr/bin" but leaves
    // "PATHEXT=..." alone.
    auto overridden = [&env](std::string_view entry) {
        for (const auto& e : env)
            if (entry.substr(0, entry.find('=') + 1) == std::string_view(e).substr(0, e.find('=') + 1)) return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (!overridden(*e)) envStore.emplace_back(*e);
    envStore.insert(envStore.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    // posix_spawn, unlike posix_spawnp, does not search PATH, so `program` must be a path to the
    // binary.
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    out_ = outPipe[0];
    err_ = errPipe[0];
    if (rc != 0) throw std::runtime_error("spawn " + program);
}

Child::~Child() {
    if (!exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
}

std::string Child::readStdoutLine(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Each poll waits only for the time left before the deadline. The loop stops on timeout,
    // end-of-file or a read error, in which case the partial line, without a newline, or an empty
    // string is returned.
    while (outBuf_.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[4096];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) break;
        outBuf_.append(buf, static_cast<std::size_t>(n));
    }
    const auto eol = outBuf_.find('\n');
    // A complete line keeps its trailing '\n'.
    std::string line = outBuf_.substr(0, eol == std::string::npos ? outBuf_.size() : eol + 1);
    outBuf_.erase(0, line.size());
    return line;
}

int Child::waitExit(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            exited_ = true;
            // A normal exit returns its code, and death by signal returns 128 plus the signal,
            // e.g. 137 for SIGKILL.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // After the deadline it returns -1 and leaves the child running. Otherwise it checks again
        // every 10 ms.
        if (std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string Child::stderrText() {
    std::string text;
    char buf[4096];
    pollfd p{err_, POLLIN, 0};
    // A zero poll timeout drains only what is already in the pipe; it never waits for more output.
    while (::poll(&p, 1, 0) > 0) {
        const ssize_t n = ::read(err_, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace vellumo::testing
