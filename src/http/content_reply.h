#pragma once
// Pieces of the static-file responder shared by serving content and serving
// a directory.

#include <string_view>

#include "http/content.h"

namespace vellumo::http {

// An error reply for a request that was to be answered with content: the
// caching headers set for the content do not describe the error.
void serveError(ResponseWriter& w, std::string_view text, int code);

// Sets Last-Modified when the time is known.
void setLastModified(ResponseWriter& w, ModTime modTime);

// Whether a GET or HEAD carries an If-Modified-Since that `modTime` is not
// newer than.
bool unmodifiedSince(const Request& r, ModTime modTime);

// The 304 reply, without the headers that describe a body.
void writeNotModified(ResponseWriter& w);

}  // namespace vellumo::http
