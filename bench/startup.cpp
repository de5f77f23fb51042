// Start-up time to the first answered request, and resident memory once idle.
//   bench-startup <path to vellumo-desktop> [runs]
// Needs port 8765 free.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Connects to the loopback port 8765 and sends one GET /pair with Connection: close. It returns
// true only when the first read holds a "HTTP/1.1 200" status line. A refused connect, which
// happens while the server is not yet listening, gives false so the caller polls again.
bool answered() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8765);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const char request[] = "GET /pair HTTP/1.1\r\nHost: 127.0.0.1:8765\r\nConnection: close\r\n\r\n";
        if (::send(fd, request, sizeof request - 1, 0) > 0) {
            char buf[512];
            // More than 12 bytes must arrive in one recv, so a reply whose first read is 12 bytes
            // or fewer counts as not answered.
            ok = ::recv(fd, buf, sizeof buf, 0) > 12 && std::string(buf, 12) == "HTTP/1.1 200";
        }
    }
    ::close(fd);
    return ok;
}

// Reads the Linux /proc status file and parses the number after "VmRSS:", which is in kB. It
// returns -1 when no such line is found, for example once the process has gone.
long rssKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <vellumo-desktop> [runs]\n", argv[0]);
        return 2;
    }
    // The default is 20 runs.
    const int runs = argc > 2 ? std::atoi(argv[2]) : 20;
    std::vector<double> startMs;
    long rss = 0;
    for (int i = 0; i < runs; ++i) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stdout goes to /dev/null so its output does not mix with the results printed
        // here.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char* args[] = {argv[1], nullptr};
        pid_t pid;
        // Timing starts before the spawn, so each figure includes process creation as well as the
        // server's own start-up.
        const auto start = Clock::now();
        if (posix_spawn(&pid, argv[1], &actions, nullptr, args, environ) != 0) return 1;
        posix_spawn_file_actions_destroy(&actions);
        while (!answered()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        startMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Only the last run measures memory, after a one-second pause so the process has settled
        // idle after the requests it served.
        if (i == runs - 1) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            rss = rssKiB(pid);
        }
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    // After sorting, index size/2 is the median; for 20 runs that is element 10, the upper of the
    // two middle values.
    std::sort(startMs.begin(), startMs.end());
    std::printf("start-up to first answered request: median %.2f ms, best %.2f ms, worst %.2f ms (%d runs; goal < 20 ms)\n",
                startMs[startMs.size() / 2], startMs.front(), startMs.back(), runs);
    std::printf("idle resident memory after one request: %.2f MiB (goal < 8 MiB)\n", rss / 1024.0);
    return 0;
}
