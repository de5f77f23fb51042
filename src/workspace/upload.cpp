#include "workspace/upload.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "http/form.h"
#include "platform/random_text.h"
#include "workspace/names.h"

namespace vellumo::workspace {
namespace {

constexpr http::FormLimits uploadLimits{512ull << 20, 32u << 20};

// The lower-case wording clients already know for the common causes; the
// system's own text, first letter lowered, for the rest.
std::string fileSystemText(const std::error_code& error) {
    if (error == std::errc::no_such_file_or_directory) return "no such file or directory";
    if (error == std::errc::permission_denied) return "permission denied";
    if (error == std::errc::not_a_directory) return "not a directory";
    if (error == std::errc::too_many_symbolic_link_levels) return "too many levels of symbolic links";
    if (error == std::errc::filename_too_long) return "file name too long";
    std::string text = error.message();
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

Result<Upload> uploadToTemp(http::Request& request, const Workspace& workspace, std::string_view field) {
    Result<const http::Form*> form = http::parseMultipartForm(request, uploadLimits);
    if (!form) return form.error();
    const http::FormFile* part = (*form)->file(field);
    if (part == nullptr) return makeError("http: no such file");

    std::string path = workspace.join("upload-" + platform::randomHex(4) + "-" + safeBaseName(part->fileName()));
    if (Status saved = part->saveAs(path); !saved) return saved.error();
    return Upload{std::move(path), part->fileName()};
}

Result<std::uint64_t> fileInfo(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) return makeError("stat " + path + ": " + fileSystemText(error));
    // Only regular files have a size worth reporting; the work directory
    // holds nothing else that could become a document.
    if (!std::filesystem::is_regular_file(status)) return std::uint64_t{0};
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return makeError("stat " + path + ": " + fileSystemText(error));
    return static_cast<std::uint64_t>(size);
}

}  // namespace vellumo::workspace
