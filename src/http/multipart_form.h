#pragma once
// Reading a whole multipart/form-data body into a Form, with the platform's
// limits and budgets (Go's multipart.Reader.ReadForm): plain values count
// against maxMemory plus 10 MiB, file content against maxMemory; a file
// that does not fit what is left of maxMemory goes, all of it, to a spill
// file of its own, removed when the form is destroyed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/form.h"
#include "http/multipart_reader.h"
#include "http/request.h"
#include "platform/result.h"

namespace vellumo::http::multipart {

struct FormOptions {
    std::size_t maxMemory = 32u << 20;  // file content kept in memory
    std::string spillDir;               // where the other file content goes
    int maxParts = 1000;
    std::int64_t maxHeaderLines = 10000;  // over all part headers together
    Buffering buffering;
};

class PartFile;

class MultipartForm final : public Form {
public:
    MultipartForm();
    ~MultipartForm() override;

    const FormFile* file(std::string_view field) const override;
    std::vector<const FormFile*> files(std::string_view field) const override;
    std::optional<std::string_view> value(std::string_view field) const override;

    // Everything read, in body order.
    const std::vector<std::pair<std::string, std::string>>& values() const { return values_; }
    std::vector<const FormFile*> allFiles() const;
    // File content held in memory, in bytes.
    std::uint64_t memoryBytes() const;

    void addValue(std::string field, std::string value);
    void addFile(std::unique_ptr<PartFile> file);

private:
    std::vector<std::pair<std::string, std::string>> values_;
    std::vector<std::unique_ptr<PartFile>> files_;
};

// Reads the parts of `body` up to the closing boundary. On failure nothing
// is left on disk. When the body itself fails (a read error, a size limit)
// where the parser needs more of it, that failure is the error: not the
// platform's wording around it ("multipart: NextPart: ..."), nor what the
// parser made of the cut-off text.
Result<std::shared_ptr<MultipartForm>> readForm(BodyReader& body, std::string_view boundary,
                                                const FormOptions& options);

// The last element of a declared file name, as Go's filepath.Base has it on
// this system: "../../x.pdf" gives "x.pdf", "a/" gives "a", "/" stays "/".
std::string baseName(std::string_view path);

}  // namespace vellumo::http::multipart
