#include "operations/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/file.h"

namespace vellumo::operations {
namespace {

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t zip64EndSignature = 0x06064b50;
constexpr std::size_t endSize = 22;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t localHeaderSize = 30;
constexpr std::uint16_t zip64ExtraId = 0x0001;

// The lower-case wording clients already know for the common causes; the
// system's own text, first letter lowered, for the rest.
std::string systemText(const std::error_code& error) {
    if (error == std::errc::no_such_file_or_directory) return "no such file or directory";
    if (error == std::errc::permission_denied) return "permission denied";
    if (error == std::errc::is_a_directory) return "is a directory";
    if (error == std::errc::no_space_on_device) return "no space left on device";
    std::string text = error.message();
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string errnoText(int error) {
    // A stream that failed without saying why still failed.
    return systemText(std::error_code(error != 0 ? error : EIO, std::generic_category()));
}

Status writeWholeFile(const std::string& path, std::string_view bytes) {
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return Error{"open " + path + ": " + errnoText(errno)};
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeError = errno;
    if (std::fclose(file) != 0 || !written) {
        return Error{"write " + path + ": " + errnoText(written ? errno : writeError)};
    }
    return {};
}

// ---- Reading one file into an entry ----

// The source of one entry. libzip opens it only while it writes the entry,
// so however many entries an archive has, one file is open at a time; and
// the error it records names the file, which libzip's own would not.
struct EntrySource {
    std::string path;
    std::optional<platform::File> file;
    std::uint64_t offset = 0;
    zip_error_t error;
    std::optional<std::string> failure;

    explicit EntrySource(std::string p) : path(std::move(p)) { zip_error_init(&error); }
    ~EntrySource() { zip_error_fini(&error); }
    EntrySource(const EntrySource&) = delete;
    EntrySource& operator=(const EntrySource&) = delete;

    zip_int64_t fail(const Error& cause, int code) {
        if (!failure) failure = cause.message;
        zip_error_set(&error, code, 0);
        return -1;
    }
};

zip_int64_t entryCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& source = *static_cast<EntrySource*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN: {
            Result<platform::File> opened = platform::File::open(source.path);
            if (!opened) return source.fail(opened.error(), ZIP_ER_OPEN);
            source.file.emplace(std::move(*opened));
            source.offset = 0;
            return 0;
        }
        case ZIP_SOURCE_READ: {
            Result<std::size_t> got =
                source.file->readAt(source.offset, static_cast<char*>(data), static_cast<std::size_t>(length));
            if (!got) return source.fail(got.error(), ZIP_ER_READ);
            source.offset += *got;
            return static_cast<zip_int64_t>(*got);
        }
        case ZIP_SOURCE_CLOSE:
            source.file.reset();
            return 0;
        case ZIP_SOURCE_STAT: {
            // The size tells libzip the entry needs no ZIP64 fields; no time
            // is given, the fields are cleared afterwards anyway.
            // libzip asks before it opens: a missing file is reported as
            // one that cannot be opened, as it would be a moment later.
            Result<platform::File> opened = platform::File::open(source.path);
            if (!opened) return source.fail(opened.error(), ZIP_ER_OPEN);
            Result<platform::FileInfo> info = opened->stat();
            if (!info) return source.fail(info.error(), ZIP_ER_OPEN);
            auto* stat = static_cast<zip_stat_t*>(data);
            zip_stat_init(stat);
            stat->size = info->size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source.error, data, length);
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// ---- Clearing the DOS date and time ----

std::uint16_t get16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t get32(const char* p) {
    return get16(p) | static_cast<std::uint32_t>(get16(p + 2)) << 16;
}

std::uint64_t get64(const char* p) { return get32(p) | static_cast<std::uint64_t>(get32(p + 4)) << 32; }

// A file read and patched in place at given offsets.
class Patcher {
public:
    explicit Patcher(const std::string& path) : path_(path) {
        errno = 0;
        file_.open(path, std::ios::in | std::ios::out | std::ios::binary);
        if (!file_) {
            error_ = Error{"open " + path + ": " + errnoText(errno)};
            return;
        }
        file_.seekg(0, std::ios::end);
        size_ = static_cast<std::uint64_t>(file_.tellg());
    }

    std::uint64_t size() const { return size_; }
    bool failed() const { return !error_.ok(); }
    Status status() const { return error_; }

    std::string readAt(std::uint64_t offset, std::uint64_t length) {
        if (failed()) return {};
        if (offset > size_ || length > size_ - offset) {
            malformed();
            return {};
        }
        std::string bytes(static_cast<std::size_t>(length), '\0');
        errno = 0;
        file_.seekg(static_cast<std::streamoff>(offset));
        file_.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file_) error_ = Error{"read " + path_ + ": " + errnoText(errno)};
        return bytes;
    }

    void writeAt(std::uint64_t offset, std::string_view bytes) {
        if (failed()) return;
        errno = 0;
        file_.seekp(static_cast<std::streamoff>(offset));
        file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file_) error_ = Error{"write " + path_ + ": " + errnoText(errno)};
    }

    void malformed() {
        if (!failed()) error_ = Error{"write " + path_ + ": zip: not a valid zip file"};
    }

    Status finish() {
        if (failed()) return error_;
        errno = 0;
        file_.close();
        if (file_.fail()) return Error{"write " + path_ + ": " + errnoText(errno)};
        return {};
    }

private:
    std::string path_;
    std::fstream file_;
    std::uint64_t size_ = 0;
    Status error_;
};

struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

std::optional<Directory> findDirectory(Patcher& file) {
    const std::uint64_t tailSize = std::min<std::uint64_t>(file.size(), endSize + 0xffff);
    const std::uint64_t tailStart = file.size() - tailSize;
    const std::string tail = file.readAt(tailStart, tailSize);
    if (file.failed() || tail.size() < endSize) return std::nullopt;
    // The end record is the last one whose comment reaches exactly to the
    // end of the file.
    for (std::size_t at = tail.size() - endSize + 1; at-- > 0;) {
        const char* end = tail.data() + at;
        if (get32(end) != endSignature || static_cast<std::size_t>(get16(end + 20)) != tail.size() - at - endSize) continue;
        Directory directory{get32(end + 16), get32(end + 12), get16(end + 10)};
        if (directory.entries != 0xffff && directory.size != 0xffffffff && directory.offset != 0xffffffff) {
            return directory;
        }
        const std::uint64_t endAt = tailStart + at;
        if (endAt < 20) return std::nullopt;
        const std::string locator = file.readAt(endAt - 20, 20);
        if (file.failed() || get32(locator.data()) != zip64LocatorSignature) return std::nullopt;
        const std::string end64 = file.readAt(get64(locator.data() + 8), 56);
        if (file.failed() || get32(end64.data()) != zip64EndSignature) return std::nullopt;
        return Directory{get64(end64.data() + 48), get64(end64.data() + 40), get64(end64.data() + 32)};
    }
    return std::nullopt;
}

// The local header offset of the central directory entry at `entry`, taken
// from its ZIP64 extra field when the 32-bit field is saturated.
std::optional<std::uint64_t> localOffset(std::string_view entry, std::uint16_t nameLength,
                                         std::uint16_t extraLength) {
    const std::uint32_t offset32 = get32(entry.data() + 42);
    if (offset32 != 0xffffffff) return offset32;
    std::string_view extra = entry.substr(centralHeaderSize + nameLength, extraLength);
    while (extra.size() >= 4) {
        const std::uint16_t id = get16(extra.data());
        const std::uint16_t size = get16(extra.data() + 2);
        if (static_cast<std::size_t>(size) > extra.size() - 4) return std::nullopt;
        if (id == zip64ExtraId) {
            std::size_t at = 4;
            if (get32(entry.data() + 24) == 0xffffffff) at += 8;
            if (get32(entry.data() + 20) == 0xffffffff) at += 8;
            if (at + 8 > 4u + size) return std::nullopt;
            return get64(extra.data() + at);
        }
        extra.remove_prefix(4u + size);
    }
    return std::nullopt;
}

// libzip always records a time (a zero one becomes a date in 1980), so the
// fields are cleared in the finished file: in each central directory entry
// and in the local header it points to.
Status clearTimes(const std::string& path) {
    Patcher file(path);
    if (file.failed()) return file.status();
    const std::optional<Directory> directory = findDirectory(file);
    if (!directory) {
        file.malformed();
        return file.status();
    }
    std::string central = file.readAt(directory->offset, directory->size);
    std::size_t at = 0;
    for (std::uint64_t i = 0; i < directory->entries && !file.failed(); ++i) {
        if (central.size() - at < centralHeaderSize || get32(central.data() + at) != centralHeaderSignature) {
            file.malformed();
            break;
        }
        const std::uint16_t nameLength = get16(central.data() + at + 28);
        const std::uint16_t extraLength = get16(central.data() + at + 30);
        const std::uint16_t commentLength = get16(central.data() + at + 32);
        const std::size_t entrySize = centralHeaderSize + nameLength + extraLength + commentLength;
        if (central.size() - at < entrySize) {
            file.malformed();
            break;
        }
        const std::string_view entry(central.data() + at, entrySize);
        const std::optional<std::uint64_t> local = localOffset(entry, nameLength, extraLength);
        const std::string header = local ? file.readAt(*local, localHeaderSize) : std::string();
        if (file.failed() || header.size() != localHeaderSize || get32(header.data()) != localHeaderSignature) {
            file.malformed();
            break;
        }
        file.writeAt(*local + 10, std::string(4, '\0'));
        std::fill_n(central.begin() + static_cast<std::ptrdiff_t>(at) + 12, 4, '\0');
        at += entrySize;
    }
    file.writeAt(directory->offset, central);
    return file.finish();
}

// ---- Writing ----

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

struct Attempt {
    Status status;
    // The entry whose file failed, when that is what stopped the write.
    std::optional<std::size_t> failedEntry;
};

Attempt writeEntries(const std::string& path, const std::vector<ZipEntry>& entries) {
    if (entries.empty()) {
        // libzip removes an archive left without entries; an empty archive
        // is just the end record.
        std::string end(endSize, '\0');
        end[0] = 'P', end[1] = 'K', end[2] = 5, end[3] = 6;
        return {writeWholeFile(path, end), std::nullopt};
    }

    int openError = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
    if (archive == nullptr) return {Error{"open " + path + ": " + zipErrorText(openError)}, std::nullopt};
    auto archiveError = [&] {
        Error error{"write " + path + ": " + zip_strerror(archive)};
        zip_discard(archive);
        return error;
    };

    // The sources must outlive the archive, which frees them on close.
    std::vector<std::unique_ptr<EntrySource>> sources;
    for (const ZipEntry& entry : entries) {
        sources.push_back(std::make_unique<EntrySource>(entry.path));
        zip_source_t* source = zip_source_function(archive, entryCallback, sources.back().get());
        if (source == nullptr) return {archiveError(), std::nullopt};
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(source);
            return {archiveError(), std::nullopt};
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
            return {archiveError(), std::nullopt};
        }
    }
    if (zip_close(archive) != 0) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (sources[i]->failure) {
                Error error{*sources[i]->failure};
                zip_discard(archive);
                return {error, i};
            }
        }
        return {archiveError(), std::nullopt};
    }
    return {clearTimes(path), std::nullopt};
}

}  // namespace

Status createArchiveFile(const std::string& path) { return writeWholeFile(path, {}); }

Status writeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    Attempt attempt = writeEntries(path, entries);
    if (attempt.failedEntry) {
        // Keep what could be written as a well-formed archive; the error
        // that matters is the first one.
        const std::vector<ZipEntry> before(entries.begin(),
                                           entries.begin() + static_cast<std::ptrdiff_t>(*attempt.failedEntry));
        (void)writeEntries(path, before);
    }
    return attempt.status;
}

}  // namespace vellumo::operations
