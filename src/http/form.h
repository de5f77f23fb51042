#pragma once
// Multipart form bodies (file uploads). The whole body is read once into a
// Form: file content up to a memory budget stays in memory, the rest spills
// to temporary files of the system's temporary directory, removed when the
// Form is destroyed (that is, when the request ends).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/headers.h"
#include "http/request.h"
#include "platform/result.h"

namespace vellumo::http {

struct FormLimits {
    // Body bytes read at most; reading past them fails with
    // "http: request body too large".
    std::uint64_t maxBody = 512ull << 20;
    // File content held in memory per request; the rest spills to files.
    std::size_t maxMemory = 32u << 20;
};

class FormFile {
public:
    virtual ~FormFile() = default;
    const std::string& fieldName() const { return fieldName_; }
    // The declared file name, reduced to its last path element.
    const std::string& fileName() const { return fileName_; }
    const Headers& header() const { return header_; }
    std::uint64_t size() const { return size_; }
    // Streams the content from the start.
    virtual Result<std::unique_ptr<BodyReader>> open() const = 0;
    // Puts the content into a new file at `path` (created or truncated,
    // permission bits 0666 before the umask). A spilled part is moved there
    // when it can be, which spares copying a large upload a second time.
    virtual Status saveAs(const std::string& path) const = 0;

protected:
    std::string fieldName_;
    std::string fileName_;
    Headers header_;
    std::uint64_t size_ = 0;
};

class Form {
public:
    virtual ~Form() = default;
    // The first file part of `field`, or null.
    virtual const FormFile* file(std::string_view field) const = 0;
    // Every file part of `field`, in body order.
    virtual std::vector<const FormFile*> files(std::string_view field) const = 0;
    // The first plain (non-file) value of `field`.
    virtual std::optional<std::string_view> value(std::string_view field) const = 0;
};

// Reads the request body as a multipart/form-data form. The first call on a
// request parses it; later calls return the same form and ignore `limits`.
Result<const Form*> parseMultipartForm(Request& request, const FormLimits& limits);

}  // namespace vellumo::http
