#pragma once

#include "http/handler.h"
#include "http/server.h"
#include "http/socket.h"
#include "http/watchdog.h"

namespace vellumo::http {

// Reads requests from one connection and answers each in turn, until the
// client leaves, a deadline passes or a reply ends the connection.
void serveConnection(Socket& socket, Watchdog::Entry& deadline, const Handler& handler,
                     const ServerLimits& limits);

}  // namespace vellumo::http
