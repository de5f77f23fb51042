#pragma once
// What every program start on POSIX shares: owners for posix_spawn's two
// structures, and the signal reset every child gets.

#include <csignal>
#include <spawn.h>

namespace vellumo::platform::posix {

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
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

// Every signal back to its default and none blocked in the child: a server
// commonly ignores SIGPIPE, and an ignored signal would stay ignored there.
// Adds the flags that make posix_spawn apply this to `flags`.
inline int resetSignals(posix_spawnattr_t* attributes, short& flags) {
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    if (int error = posix_spawnattr_setsigdefault(attributes, &all)) return error;
    if (int error = posix_spawnattr_setsigmask(attributes, &none)) return error;
    flags |= POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    return 0;
}

}  // namespace vellumo::platform::posix
