// Feeds arbitrary bytes through the multipart form reader with a small
// memory budget. The first byte gives the boundary's length, the second the
// size of the pieces the body arrives in; the boundary follows, then the
// body. Checks: the same body read in other pieces gives the same form or
// the same error; file content in memory stays within the budget; every
// file reads back as its size says; no spill file outlives its form.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "http/multipart_form.h"
#include "platform/temp_dir.h"

namespace {

namespace http = vellumo::http;
namespace multipart = vellumo::http::multipart;

constexpr std::size_t budget = 64;

void require(bool condition) {
    if (!condition) std::abort();
}

class PieceBody final : public http::BodyReader {
public:
    PieceBody(std::string_view text, std::size_t step) : text_(text), step_(step) {}
    vellumo::Result<std::size_t> read(char* buffer, std::size_t size) override {
        const std::size_t n = std::min({size, step_, text_.size() - at_});
        text_.copy(buffer, n, at_);
        at_ += n;
        return n;
    }

private:
    std::string_view text_;
    std::size_t step_;
    std::size_t at_ = 0;
};

// A directory of its own for spill files, removed when the fuzzer exits.
class SpillDir {
public:
    SpillDir() {
        auto made = vellumo::platform::makeTempDir("fuzz-multipart-");
        require(made.ok());
        path_ = *made;
    }
    ~SpillDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& spillDir() {
    static const SpillDir dir;
    return dir.path();
}

bool spillDirEmpty() { return std::filesystem::is_empty(spillDir()); }

std::string contentOf(const http::FormFile& file) {
    auto reader = file.open();
    require(reader.ok());
    std::string out;
    char buffer[4096];
    for (;;) {
        auto got = (*reader)->read(buffer, sizeof buffer);
        require(got.ok());
        if (*got == 0) return out;
        out.append(buffer, *got);
    }
}

// The form as text, errors included, for comparing two readings.
std::string describe(std::string_view boundary, std::string_view body, std::size_t step,
                     multipart::Buffering buffering) {
    PieceBody reader(body, step);
    multipart::FormOptions options;
    options.maxMemory = budget;
    options.spillDir = spillDir();
    options.buffering = buffering;
    auto form = multipart::readForm(reader, boundary, options);
    if (!form.ok()) {
        require(spillDirEmpty());
        return "error: " + form.error().message;
    }
    require((*form)->memoryBytes() <= budget);
    std::string out;
    for (const auto& [name, value] : (*form)->values()) out += "value " + name + "=" + value + "\n";
    for (const http::FormFile* file : (*form)->allFiles()) {
        const std::string content = contentOf(*file);
        require(content.size() == file->size());
        require(!file->fileName().empty());
        require(file->fileName() == "/" || file->fileName().find('/') == std::string::npos);
        require((*form)->file(file->fieldName()) != nullptr);
        out += "file " + file->fieldName() + " " + file->fileName() + "=" + content + "\n";
    }
    form->reset();
    require(spillDirEmpty());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t boundaryLength = static_cast<unsigned char>(input[0]) % 32;
    const std::size_t step = 1 + static_cast<unsigned char>(input[1]) % 64;
    if (input.size() < 2 + boundaryLength) return 0;
    const std::string_view boundary = input.substr(2, boundaryLength);
    const std::string_view body = input.substr(2 + boundaryLength);

    // Read in small pieces into the smallest buffer (inputs are short), and
    // all at once.
    require(describe(boundary, body, step, {.size = 0, .refill = 1}) == describe(boundary, body, body.size() + 1, {}));
    return 0;
}
