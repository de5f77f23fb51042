// Vellumo Desktop: the local PDF workbench service.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "http/server.h"
#include "platform/system.h"
#include "platform/temp_dir.h"
#include "platform/window.h"
#include "service/constants.h"
#include "service/context.h"
#include "service/host_guard.h"
#include "service/routes.h"
#include "service/token.h"
#include "workspace/workspace.h"

namespace {

using namespace vellumo;

// Ends the process at once, leaving the work directory for whoever looks
// into what went wrong.
[[noreturn]] void fatal(const Error& error) {
    std::fprintf(stderr, "%s %s\n", platform::localTimestamp().c_str(), error.message.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

// Removes the work directory when main returns after an orderly stop.
struct WorkDirCleanup {
    std::string path;
    ~WorkDirCleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

int main() {
    auto workDir = platform::makeTempDir(service::workDirPrefix);
    if (!workDir) fatal(workDir.error());
    WorkDirCleanup cleanup{*workDir};

    workspace::Workspace workspace(*workDir);
    service::Context context{workspace, service::randToken(32), service::listenPort};
    http::Server server(service::hostGuard(context, [router = service::routes(context)](auto& w, auto& r) mutable {
        router.serve(w, r);
    }));

    // The only co-ordination with the server is the delay: by then it listens.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(450));
        platform::openWindow(std::string(service::workspaceURL));
    }).detach();

    std::printf("%.*s %.*s running on %.*s\n", int(service::productName.size()), service::productName.data(),
                int(service::productVersion.size()), service::productVersion.data(),
                int(service::workspaceURL.size()), service::workspaceURL.data());
    std::fflush(stdout);

    if (auto listening = server.listen(std::string(service::listenHost), service::listenPort); !listening)
        fatal(listening.error());
    if (auto served = server.serve(); served.error().message != http::serverClosed) fatal(served.error());
    return 0;
}
