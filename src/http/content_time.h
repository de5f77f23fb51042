#pragma once
// Reading the dates clients send in conditional requests.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vellumo::http {

// The second, counted from 1970-01-01 UTC, that an HTTP date names. All
// three forms HTTP allows are read: "Sun, 06 Nov 1994 08:49:37 GMT",
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". Names are
// matched without regard to letter case, runs of spaces count as one, and a
// fraction of a second is accepted and dropped. Any zone name in the second
// form is read as UTC. Nothing when the text is none of these.
std::optional<std::int64_t> parseHttpTime(std::string_view text);

}  // namespace vellumo::http
