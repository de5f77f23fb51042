#include "platform/window.h"

namespace vellumo::platform {

// Intentionally empty on POSIX for now; see the declaration.
void openWindow(const std::string&) {}

}  // namespace vellumo::platform
