#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "http/request.h"
#include "platform/result.h"
#include "workspace/workspace.h"

namespace vellumo::workspace {

struct Upload {
    std::string path;      // the stored file in the work directory
    std::string fileName;  // the name the client declared, reduced to its last path element
};

// Stores the first file part of `field` (request body at most 512 MiB) as
// "upload-<8 hex>-<safe name>" in the work directory.
Result<Upload> uploadToTemp(http::Request& request, const Workspace& workspace, std::string_view field);

// The size of a file in bytes.
Result<std::uint64_t> fileInfo(const std::string& path);

}  // namespace vellumo::workspace
