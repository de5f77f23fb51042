#include "http/watchdog.h"

namespace vellumo::http {

namespace {
// How late a deadline may be noticed. Deadlines are seconds long, so a
// twentieth of a second is precise enough and costs nothing measurable.
constexpr auto tick = std::chrono::milliseconds(50);
}  // namespace

Watchdog::Watchdog() : thread_([this] { loop(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void Watchdog::add(Entry& entry) {
    {
        std::lock_guard lock(mutex_);
        entries_.insert(&entry);
        if (expiring_) expire(entry);
    }
    wake_.notify_all();
}

void Watchdog::remove(Entry& entry) {
    std::lock_guard lock(mutex_);
    entries_.erase(&entry);
}

void Watchdog::expireAll() {
    std::lock_guard lock(mutex_);
    expiring_ = true;
    for (Entry* entry : entries_) expire(*entry);
}

void Watchdog::expire(Entry& entry) {
    if (entry.expired_.exchange(true)) return;
    boost::system::error_code ignored;
    // shutdown, not close: the descriptor stays valid for the thread that is
    // blocked on it, and its read or write returns at once.
    entry.socket_.shutdown(Socket::shutdown_both, ignored);
}

void Watchdog::loop() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (entries_.empty()) {
            // Nothing to watch: sleep until a connection arrives, so an idle
            // service does not wake up at all.
            wake_.wait(lock, [this] { return stopping_ || !entries_.empty(); });
            continue;
        }
        const auto now = Clock::now().time_since_epoch().count();
        for (Entry* entry : entries_)
            if (entry->deadline_.load() <= now) expire(*entry);
        wake_.wait_for(lock, tick);
    }
}

}  // namespace vellumo::http
