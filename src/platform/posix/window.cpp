#include "platform/window.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/posix/window_launch.h"
#include "platform/process.h"

namespace vellumo::platform {
namespace posix {
namespace {

[[maybe_unused]] bool hasDisplay() {
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

std::optional<WindowLaunch> windowLaunch(const std::string& url) {
#if defined(__APPLE__)
    if (auto open = lookPath("open")) return WindowLaunch{*open, {url}};
    return std::nullopt;
#else
    // On a machine without a screen (a server, a test run) a browser could
    // only fail, or worse, start a text browser with nobody to see it.
    if (!hasDisplay()) return std::nullopt;
    // Browsers with an application-window mode, which shows the page
    // without tabs and address bar, come first.
    constexpr std::array<std::string_view, 4> appBrowsers = {"microsoft-edge", "google-chrome", "chromium",
                                                             "chromium-browser"};
    for (std::string_view name : appBrowsers) {
        if (auto path = lookPath(name))
            return WindowLaunch{*path, {"--app=" + url, "--start-maximized", "--no-first-run"}};
    }
    if (auto open = lookPath("xdg-open")) return WindowLaunch{*open, {url}};
    return std::nullopt;
#endif
}

}  // namespace posix

void openWindow(const std::string& url) {
    // At most one program, never waited for; a failed start is not reported:
    // the address printed at start-up still leads to the workspace.
    if (auto launch = posix::windowLaunch(url)) static_cast<void>(startDetached(launch->program, launch->args));
}

}  // namespace vellumo::platform
