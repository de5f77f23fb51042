#pragma once
// The transport the server's pieces share. Kept to this one header so that
// nothing else in the tree needs Asio's headers.

#include <boost/asio/ip/tcp.hpp>

namespace vellumo::http {

using Socket = boost::asio::ip::tcp::socket;

}  // namespace vellumo::http
