#pragma once
// Showing the workspace to the person at the machine.

#include <string>

namespace vellumo::platform {

// Opens `url` (the local workspace page) in a browser window: a browser's
// application window where one is installed (Microsoft Edge on Windows),
// else the default browser. Starts at most one program and returns at once;
// it never waits for the browser and reports nothing, since the page stays
// reachable at its address whatever happens here.
void openWindow(const std::string& url);

}  // namespace vellumo::platform
