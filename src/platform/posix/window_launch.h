#pragma once
// Which program shows the workspace in a window on this system, decided
// apart from starting it so the choice can be checked on its own.

#include <optional>
#include <string>
#include <vector>

namespace vellumo::platform::posix {

struct WindowLaunch {
    std::string program;  // a full path, found on PATH
    std::vector<std::string> args;
};

// On Linux and other X11/Wayland systems: the first of microsoft-edge,
// google-chrome, chromium and chromium-browser on PATH, as an application
// window ("--app=<url>", "--start-maximized", "--no-first-run"); else
// xdg-open with the address; nothing without a display to show it on. On
// macOS: open with the address. Nothing when no such program is found.
std::optional<WindowLaunch> windowLaunch(const std::string& url);

}  // namespace vellumo::platform::posix
