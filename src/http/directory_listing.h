#pragma once
// The plain page that lists a directory without an index.html, as common
// static-file servers write it.

#include <span>
#include <string>

#include "http/response.h"

namespace vellumo::http {

// Writes the listing of `names`, already sorted, directories ending in "/".
void writeDirectoryListing(ResponseWriter& w, std::span<const std::string> names);

}  // namespace vellumo::http
