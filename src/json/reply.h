#pragma once
// The one JSON form every reply of the local interface takes, and the reader
// of JSON request bodies.

#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "json/value.h"
#include "platform/result.h"

namespace vellumo {

// Writes `value` compactly with sorted keys and a line feed, marked not to be
// cached; headers set earlier (such as the cross-origin ones) stay.
void jsonOut(http::ResponseWriter& w, int status, const jmap& value);

// {"error": message, "ok": false}
void errOut(http::ResponseWriter& w, int status, std::string_view message);
inline void errOut(http::ResponseWriter& w, int status, const Error& error) { errOut(w, status, error.message); }

// Decodes the first JSON value of the body, reading at most 1 MiB of it, into
// an object. The value null gives an empty object.
Result<jmap> readJSON(http::Request& request);

}  // namespace vellumo
