#include <ctime>

#include "platform/system.h"

namespace vellumo::platform {

std::string localTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r, unlike localtime, keeps no shared buffer between threads.
    if (::localtime_r(&now, &local) == nullptr) return "0000/00/00 00:00:00";
    char text[32];
    std::size_t length = std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &local);
    return std::string(text, length);
}

}  // namespace vellumo::platform
