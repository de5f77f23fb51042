// Starting a program that outlives our interest in it, such as the browser
// that shows the workspace. posix_spawn rather than a double fork: the child
// stays ours to reap, which one thread does while it waits for the end.

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/posix/go_text.h"
#include "platform/posix/spawn.h"
#include "platform/process.h"

extern char** environ;

namespace vellumo::platform {
namespace {

int setUpDescriptors(posix_spawn_file_actions_t* actions) {
    if (int error = posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0)) return error;
    // A browser chatters on its standard error; our log is not the place.
    if (int error = posix_spawn_file_actions_addopen(actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0)) return error;
    if (int error = posix_spawn_file_actions_adddup2(actions, STDOUT_FILENO, STDERR_FILENO)) return error;
    // Our listening socket and open documents must not live on in a
    // long-lived child, whatever their close-on-exec flags say.
    return posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
}

int setUpAttributes(posix_spawnattr_t* attributes) {
    short flags = 0;
    if (int error = posix::resetSignals(attributes, flags)) return error;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#else
    // Without a new session, a process group of its own still keeps the
    // terminal's Ctrl-C away from it.
    flags |= POSIX_SPAWN_SETPGROUP;
    if (int error = posix_spawnattr_setpgroup(attributes, 0)) return error;
#endif
    return posix_spawnattr_setflags(attributes, flags);
}

void reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

Status startDetached(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    auto startError = [&program](int error) {
        return Error{"fork/exec " + program + ": " + posix::errnoText(error)};
    };
    posix::SpawnActions actions;
    posix::SpawnAttributes attributes;
    if (int error = setUpDescriptors(actions.get())) return startError(error);
    if (int error = setUpAttributes(attributes.get())) return startError(error);

    pid_t pid = 0;
    if (int error = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ))
        return startError(error);

    try {
        std::thread(reap, pid).detach();
    } catch (const std::system_error&) {
        // Without a thread the child stays a zombie until we exit; it has
        // started all the same.
    }
    return {};
}

}  // namespace vellumo::platform
