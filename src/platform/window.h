#pragma once
// Showing the workspace to the person at the machine.

#include <string>

namespace vellumo::platform {

// Opens `url` (the local workspace page) in a browser window. On POSIX this
// deliberately does nothing yet; the page stays reachable at its address.
void openWindow(const std::string& url);

}  // namespace vellumo::platform
