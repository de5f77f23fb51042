#pragma once
// Media type values as Content-Type and Content-Disposition carry them:
// "multipart/form-data; boundary=x", "form-data; name=\"a\"; filename=b.pdf".
// Parsed the way Go's mime.ParseMediaType reads them, so that a body is
// understood exactly as the platform understands it, with its error texts.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vellumo::http {

struct MediaType {
    std::string type;  // lower case, surrounding white space removed
    // Parameter names in lower case, values as sent (quotes and escapes
    // removed, RFC 2231 continuations and encodings joined and decoded).
    std::map<std::string, std::string, std::less<>> params;
};

// Fails with "mime: no media type", "mime: expected slash after first token",
// "mime: expected token after slash", "mime: unexpected content after media
// subtype", "mime: invalid media parameter" or "mime: duplicate parameter
// name".
Result<MediaType> parseMediaType(std::string_view value);

}  // namespace vellumo::http
