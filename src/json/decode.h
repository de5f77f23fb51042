#pragma once
// Reads a JSON request body into an object the way the Go service it stands
// in for did (json.NewDecoder(body).Decode(&m) with m a map[string]any):
// the same results and the same error texts, since clients see them.
//
// Numbers are read as doubles. A top-level null reads as an empty object;
// any other value that is not an object is an error naming its kind.

#include <string_view>

#include "json/value.h"
#include "platform/result.h"

namespace vellumo::json {

// `text` starts with the first value of a stream, leading white space
// allowed, as a Scanner delimited it; anything after that value is ignored.
// Syntax is checked again, so text that was never scanned is safe to pass.
Result<jmap> decodeObject(std::string_view text);

// The first value of a whole stream held in memory: fails with "EOF" on an
// empty stream and "unexpected EOF" on one that ends inside the value.
Result<jmap> decodeFirstObject(std::string_view stream);

}  // namespace vellumo::json
