/*
 * Fixed values the service shares: product name and version, the loopback host and port it listens
 * on, the workspace address, and the work-directory prefix.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace vellumo::service {

inline constexpr std::string_view productName = "Vellumo Desktop";
inline constexpr std::string_view productVersion = "5.0.0";
inline constexpr std::string_view listenHost = "127.0.0.1";
inline constexpr std::uint16_t listenPort = 8765;
// This literal repeats listenHost and listenPort; nothing derives it from them.
inline constexpr std::string_view workspaceURL = "http://127.0.0.1:8765/desktop/";
inline constexpr std::string_view workDirPrefix = "vellumo-desktop-";

}  // namespace vellumo::service
