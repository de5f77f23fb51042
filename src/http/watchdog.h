#pragma once
// Enforces connection deadlines from one thread. A connection thread blocked
// in a read or write cannot watch the clock itself; shutting its socket down
// from here ends the blocked call at once.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "http/socket.h"

namespace vellumo::http {

using Clock = std::chrono::steady_clock;

class Watchdog {
public:
    class Entry {
    public:
        explicit Entry(Socket& socket) : socket_(socket) {}
        void setDeadline(Clock::time_point when) { deadline_.store(when.time_since_epoch().count()); }
        // True once the watchdog has shut the socket down.
        bool expired() const { return expired_.load(); }

    private:
        friend class Watchdog;
        Socket& socket_;
        std::atomic<Clock::rep> deadline_{Clock::time_point::max().time_since_epoch().count()};
        std::atomic<bool> expired_{false};
    };

    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void add(Entry& entry);
    void remove(Entry& entry);
    // Shuts every watched socket down now, and any added later at once.
    void expireAll();

private:
    void loop();
    static void expire(Entry& entry);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::unordered_set<Entry*> entries_;
    bool stopping_ = false;
    bool expiring_ = false;
    std::thread thread_;
};

}  // namespace vellumo::http
