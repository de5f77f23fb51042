// Decided by the compiler's predefined macros, so it is right for every build
// without asking the running system.

#include "platform/system.h"

#if defined(_WIN32)
#define VELLUMO_OS "windows"
#elif defined(__APPLE__)
#define VELLUMO_OS "darwin"
#elif defined(__linux__)
#define VELLUMO_OS "linux"
#else
#error "unsupported operating system"
#endif

#if defined(__x86_64__) || defined(_M_X64)
#define VELLUMO_ARCH "amd64"
#elif defined(__aarch64__) || defined(_M_ARM64)
#define VELLUMO_ARCH "arm64"
#elif defined(__i386__) || defined(_M_IX86)
#define VELLUMO_ARCH "386"
#else
#error "unsupported processor"
#endif

namespace vellumo::platform {

std::string_view osArch() { return VELLUMO_OS "/" VELLUMO_ARCH; }

}  // namespace vellumo::platform
