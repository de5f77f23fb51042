/*
 * Reads a multipart body part by part into a MultipartForm of plain values and PartFile objects,
 * charging what stays in memory against a Budget. readForm drives readParts over a Reader, and
 * readParts sends each named part to readValue or readFileContent. File content stays in
 * MemoryContent blocks, or all of it moves to a temporary spill file once it outgrows the
 * remaining file budget. A PartFile then serves its content through open, which returns a
 * MemoryReader or FileReader, and through saveAs, which copies it or moves the spill file; a mutex
 * guards its location while it changes.
 */
#include "http/multipart_form.h"

#include <cctype>

#include <algorithm>
#include <limits>
#include <mutex>

#include "http/multipart_media_type.h"
#include "http/multipart_reader.h"
#include "platform/temp_file.h"

namespace vellumo::http::multipart {
namespace {

// File content held in memory is kept in blocks rather than one growing
// string: growing a string copies it and briefly needs twice the room.
class MemoryContent {
public:
    void append(std::string_view data) {
        while (!data.empty()) {
            if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
                const std::size_t previous = blocks_.empty() ? 0 : blocks_.back().capacity();
                // Each new block doubles the previous capacity, or matches the data when that is
                // larger, clamped to 4 KiB through 1 MiB. A first 100-byte append reserves 4096
                // and the next block 8192. A 3 MiB append after a full 1 MiB block fills three new
                // 1 MiB blocks.
                const std::size_t next = std::clamp(std::max(previous * 2, data.size()), minBlock, maxBlock);
                blocks_.emplace_back().reserve(next);
            }
            std::string& block = blocks_.back();
            const std::size_t take = std::min(data.size(), block.capacity() - block.size());
            block.append(data.substr(0, take));
            data.remove_prefix(take);
        }
    }
    const std::vector<std::string>& blocks() const { return blocks_; }

private:
    static constexpr std::size_t minBlock = 4096;
    static constexpr std::size_t maxBlock = 1 << 20;
    std::vector<std::string> blocks_;
};

// Plain values may use this much memory beyond maxMemory, so with the default 32 MiB the overall
// memory budget is 42 MiB.
constexpr std::int64_t valueReserve = 10 << 20;  // room for plain values on top of maxMemory
constexpr std::int64_t entryOverhead = 200;
constexpr std::int64_t fileHeaderOverhead = 100;
constexpr std::size_t copyBufferSize = 1 << 20;

Error tooLarge() { return Error{std::string(messageTooLarge)}; }

class MemoryReader final : public BodyReader {
public:
    explicit MemoryReader(std::shared_ptr<const MemoryContent> content) : content_(std::move(content)) {}
    Result<std::size_t> read(char* buffer, std::size_t size) override {
        const auto& blocks = content_->blocks();
        while (block_ < blocks.size() && offset_ == blocks[block_].size()) ++block_, offset_ = 0;
        if (block_ == blocks.size()) return std::size_t{0};
        // Copies from one block per call, so a read may return fewer bytes than asked even with
        // more content left.
        const std::size_t n = blocks[block_].copy(buffer, size, offset_);
        offset_ += n;
        return n;
    }

private:
    std::shared_ptr<const MemoryContent> content_;
    std::size_t block_ = 0;
    std::size_t offset_ = 0;
};

class FileReader final : public BodyReader {
public:
    explicit FileReader(platform::FileHandle file) : file_(std::move(file)) {}
    Result<std::size_t> read(char* buffer, std::size_t size) override { return file_.read(buffer, size); }

private:
    platform::FileHandle file_;
};

}  // namespace

// A file part: its content in memory, or in a spill file this part owns
// until it is destroyed or saveAs moves the file elsewhere.
class PartFile final : public FormFile {
public:
    PartFile(std::string field, std::string fileName, Headers header) {
        fieldName_ = std::move(field);
        fileName_ = std::move(fileName);
        header_ = std::move(header);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    // Removes the spill file only while the part still owns it; after saveAs has moved it, the
    // file at the new path stays.
    ~PartFile() override {
        if (owned_) (void)platform::removeFile(path_);
    }

    bool inMemory() const { return memory_ != nullptr; }

    void setSize(std::uint64_t size) { size_ = size; }

    MemoryContent& memory() {
        if (!memory_) memory_ = std::make_shared<MemoryContent>();
        return *memory_;
    }

    // From here on the content is in the file at `path`, which this part
    // removes when it goes. Gives back what was held in memory so far.
    std::shared_ptr<MemoryContent> spilledTo(std::string path) {
        path_ = std::move(path);
        owned_ = true;
        return std::exchange(memory_, nullptr);
    }

    Result<std::unique_ptr<BodyReader>> open() const override {
        std::lock_guard lock(mutex_);
        return openLocked();
    }

    Status saveAs(const std::string& path) const override {
        std::lock_guard lock(mutex_);
        // The content already lives there (an earlier saveAs moved it).
        if (!memory_ && !owned_ && path == path_) return {};
        Result<platform::CreatedFile> created = platform::createFile(path);
        if (!created) return created.error();

        // The spill file is moved only when the content lives in a spill file this part still owns
        // and createFile reports the target as fresh.
        if (!memory_ && owned_ && created->fresh) {
            Result<bool> moved = platform::moveOnto(path_, created->file);
            // A true result means the file at `path` now holds the content, so the part reads from
            // there and stops removing it; false falls back to copying.
            if (!moved || *moved) {
                path_ = path;
                owned_ = false;
                (void)created->file.close();
                return moved ? Status{} : Status{moved.error()};
            }
            created = platform::createFile(path);  // copying after all
            if (!created) return created.error();
        }
        return copyTo(created->file);
    }

private:
    // Writes the in-memory blocks in order, or streams the spill file through a 1 MiB buffer. The
    // status of closing the output is the result, so an error that only shows on close still fails
    // the save.
    Status copyTo(platform::FileHandle& out) const {
        if (memory_) {
            for (const std::string& block : memory_->blocks())
                if (Status written = out.write(block); !written) return written;
            return out.close();
        }
        Result<platform::FileHandle> in = platform::openFile(path_);
        if (!in) return in.error();
        std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(copyBufferSize);
        for (;;) {
            Result<std::size_t> got = in->read(buffer.get(), copyBufferSize);
            if (!got) return got.error();
            if (*got == 0) break;
            if (Status written = out.write({buffer.get(), *got}); !written) return written;
        }
        return out.close();
    }

    Result<std::unique_ptr<BodyReader>> openLocked() const {
        if (memory_) return std::unique_ptr<BodyReader>(std::make_unique<MemoryReader>(memory_));
        Result<platform::FileHandle> file = platform::openFile(path_);
        if (!file) return file.error();
        return std::unique_ptr<BodyReader>(std::make_unique<FileReader>(std::move(*file)));
    }

    std::shared_ptr<MemoryContent> memory_;
    // Guards path_ and owned_, which the const saveAs changes, so open never sees a half-updated
    // location.
    mutable std::mutex mutex_;
    mutable std::string path_;
    mutable bool owned_ = false;
};

MultipartForm::MultipartForm() = default;
MultipartForm::~MultipartForm() = default;

// Lookups scan in body order, so the first part of a field wins.
const FormFile* MultipartForm::file(std::string_view field) const {
    for (const auto& file : files_)
        if (file->fieldName() == field) return file.get();
    return nullptr;
}

std::vector<const FormFile*> MultipartForm::files(std::string_view field) const {
    std::vector<const FormFile*> out;
    for (const auto& file : files_)
        if (file->fieldName() == field) out.push_back(file.get());
    return out;
}

std::optional<std::string_view> MultipartForm::value(std::string_view field) const {
    for (const auto& [name, value] : values_)
        if (name == field) return std::string_view(value);
    return std::nullopt;
}

std::vector<const FormFile*> MultipartForm::allFiles() const {
    std::vector<const FormFile*> out;
    for (const auto& file : files_) out.push_back(file.get());
    return out;
}

std::uint64_t MultipartForm::memoryBytes() const {
    std::uint64_t total = 0;
    for (const auto& file : files_)
        if (file->inMemory()) total += file->size();
    return total;
}

void MultipartForm::addValue(std::string field, std::string value) {
    values_.emplace_back(std::move(field), std::move(value));
}

void MultipartForm::addFile(std::unique_ptr<PartFile> file) { files_.push_back(std::move(file)); }

std::string baseName(std::string_view path) {
    // Uploads come from every kind of system: "\" separates as much as "/",
    // and a drive such as "C:" is no part of the name.
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    if (path.empty()) return ".";
    while (!path.empty() && separator(path.back())) path.remove_suffix(1);
    // A leading drive letter is dropped before the last separator is searched: C:\dir\a.pdf
    // becomes \dir\a.pdf and then a.pdf.
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        path.remove_prefix(2);
    for (std::size_t i = path.size(); i > 0; --i) {
        if (separator(path[i - 1])) {
            path.remove_prefix(i);
            break;
        }
    }
    // Reached when nothing but separators, and perhaps a drive, remains, as for "/".
    if (path.empty()) return "/";
    return std::string(path);
}

namespace {

struct Budget {
    std::int64_t fileMemory;  // file content that may still stay in memory
    std::int64_t memory;      // everything held in memory: values, names, headers, file content
};

// The content of a plain value, refused once it outgrows the budget.
Result<std::string> readValue(Reader& reader, Budget& budget) {
    // Reading at most one byte past what is left tells a value that fits from one that does not.
    // With 5 bytes left, a 5-byte value leaves 0, while a longer one stops at 6 bytes and drives
    // the budget to -1.
    const std::uint64_t cap = static_cast<std::uint64_t>(budget.memory) + 1;
    std::string value;
    while (value.size() < cap) {
        const std::uint64_t room = std::min<std::uint64_t>(cap - value.size(), std::numeric_limits<std::size_t>::max());
        Result<std::string_view> chunk = reader.read(static_cast<std::size_t>(room));
        if (!chunk) return chunk.error();
        if (chunk->empty()) break;
        value += *chunk;
    }
    budget.memory -= static_cast<std::int64_t>(value.size());
    if (budget.memory < 0) return tooLarge();
    return value;
}

// The content of a file part: in memory while the whole of it fits what is
// left of the file budget, otherwise all of it in a spill file.
Status readFileContent(Reader& reader, PartFile& file, Budget& budget, const std::string& spillDir) {
    std::uint64_t size = 0;
    platform::FileHandle spill;
    for (;;) {
        Result<std::string_view> chunk = reader.read(std::numeric_limits<std::size_t>::max());
        if (!chunk) return chunk.error();
        if (chunk->empty()) break;
        // Spills as soon as the running size would pass what is left of the file budget. With 10
        // left, chunks of 6 and 6 give 12 > 10 at the second chunk.
        if (!spill.isOpen() && size + chunk->size() > static_cast<std::uint64_t>(budget.fileMemory)) {
            Result<platform::FileHandle> created = platform::createTempFile(spillDir, "multipart-");
            if (!created) return created.error();
            spill = std::move(*created);
            // Owned (and removed on failure) from its first byte on.
            const std::shared_ptr<MemoryContent> held = file.spilledTo(spill.path());
            // Memory held so far is written first, keeping the spill file's bytes in content
            // order.
            if (held)
                for (const std::string& block : held->blocks())
                if (Status written = spill.write(block); !written) return written;
        }
        if (spill.isOpen()) {
            if (Status written = spill.write(*chunk); !written) return written;
        } else {
            file.memory().append(*chunk);
        }
        size += chunk->size();
    }
    // Only content kept in memory is charged to both budgets; a spilled file costs neither.
    file.setSize(size);
    if (spill.isOpen()) return spill.close();
    if (!file.inMemory()) file.memory();  // an empty file is an empty memory part
    budget.fileMemory -= static_cast<std::int64_t>(size);
    budget.memory -= static_cast<std::int64_t>(size);
    return {};
}

Result<std::shared_ptr<MultipartForm>> readParts(Reader& reader, const FormOptions& options) {
    constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
    // maxMemory is clamped below the int64 maximum so the budget arithmetic stays in int64. The
    // overall budget adds valueReserve unless that would overflow, in which case it saturates.
    const std::int64_t maxMemory =
        static_cast<std::int64_t>(std::min<std::uint64_t>(options.maxMemory, int64Max - 1));
    Budget budget{maxMemory, maxMemory > int64Max - valueReserve ? int64Max : maxMemory + valueReserve};
    int partsLeft = options.maxParts;
    std::int64_t headerLinesLeft = options.maxHeaderLines;

    auto form = std::make_shared<MultipartForm>();
    PartHeader header;
    for (;;) {
        Result<bool> next = reader.nextPart(header, budget.memory, headerLinesLeft);
        if (!next) return next.error();
        if (!*next) break;
        // Every part counts toward maxParts, even one skipped below, so with the default 1000 the
        // 1001st part fails.
        if (partsLeft <= 0) return tooLarge();
        --partsLeft;

        // Parts that are not named form fields are skipped, as are parts
        // whose Content-Disposition cannot be read.
        Result<MediaType> disposition = parseMediaType(header.fields.get("Content-Disposition").value_or(""));
        if (!disposition || disposition->type != "form-data") continue;
        const auto name = disposition->params.find("name");
        if (name == disposition->params.end() || name->second.empty()) continue;
        const auto declared = disposition->params.find("filename");
        const std::string fileName =
            declared == disposition->params.end() || declared->second.empty() ? "" : baseName(declared->second);

        // The field name and a fixed per-entry cost are charged before the content is read, so
        // many small parts still exhaust the budget.
        budget.memory -= static_cast<std::int64_t>(name->second.size()) + entryOverhead;
        if (budget.memory < 0) return tooLarge();

        if (fileName.empty()) {
            Result<std::string> value = readValue(reader, budget);
            if (!value) return value.error();
            form->addValue(name->second, std::move(*value));
            continue;
        }

        // A file part also pays for its header, which is kept with the file, plus two fixed costs.
        budget.memory -= header.cost + entryOverhead + fileHeaderOverhead;
        if (budget.memory < 0) return tooLarge();
        auto file = std::make_unique<PartFile>(name->second, fileName, std::move(header.fields));
        // On failure the unique_ptr destroys the part here, and its destructor removes any spill
        // file it already owns.
        if (Status read = readFileContent(reader, *file, budget, options.spillDir); !read) return read.error();
        form->addFile(std::move(file));
    }
    return form;
}

}  // namespace

Result<std::shared_ptr<MultipartForm>> readForm(BodyReader& body, std::string_view boundary,
                                                const FormOptions& options) {
    Reader reader(body, boundary, options.buffering);
    Result<std::shared_ptr<MultipartForm>> form = readParts(reader, options);
    // When parsing fails and the body itself failed, the body's error wins; a LimitedBody cut-off,
    // for example, reports "http: request body too large".
    if (std::optional<Error> cut = reader.bodyFailure(); !form && cut) return *cut;
    return form;
}

}  // namespace vellumo::http::multipart
