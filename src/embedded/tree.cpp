/*
 * Answers lookups in a read-only file tree held as one span of files sorted by name, where
 * directories exist only through the paths of the files beneath them. Each query checks the path
 * with validPath, which also demands strict UTF-8, then binary-searches the span with lowerBound.
 * find wants an exact name, isDirectory wants any name that starts with the path plus a slash, and
 * list walks the contiguous run of such names to gather one entry per immediate child.
 */
#include "embedded/tree.h"

#include <algorithm>
#include <string>

namespace vellumo::embedded {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Lead bytes C0, C1 and F5 to FF reach the final else and fail, as do stray continuation
        // bytes 80 to BF.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            // Only the first continuation byte gets a narrowed range; E0 80, for example, would
            // start an overlong form and is refused.
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string fails instead of reading past it.
        if (s.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(s[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

// The first file whose name is not less than `key`.
const EmbeddedFile* lowerBound(std::span<const EmbeddedFile> files, std::string_view key) {
    // The search is only correct if the span is sorted by name; a miss yields files.data() +
    // files.size(), which callers test for.
    const auto found = std::lower_bound(files.begin(), files.end(), key,
                                        [](const EmbeddedFile& file, std::string_view k) { return file.name < k; });
    return files.data() + (found - files.begin());
}

}  // namespace

bool validPath(std::string_view path) {
    if (!validUtf8(path)) return false;
    if (path == ".") return true;
    // Each pass checks one element: "a//b" and "a/" fail on an empty element, and "" fails on the
    // first pass.
    for (;;) {
        const std::size_t slash = path.find('/');
        const std::string_view element = path.substr(0, slash);
        if (element.empty() || element == "." || element == "..") return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

const EmbeddedFile* Tree::find(std::string_view path) const {
    // The root is a directory, never a file.
    if (path == "." || !validPath(path)) return nullptr;
    const EmbeddedFile* found = lowerBound(files_, path);
    if (found == files_.data() + files_.size() || found->name != path) return nullptr;
    return found;
}

bool Tree::isDirectory(std::string_view path) const {
    if (path == ".") return true;
    if (!validPath(path)) return false;
    // The trailing slash keeps a file "ab" or "a.txt" from making "a" a directory; only names like
    // "a/x" match.
    const std::string prefix = std::string(path) + '/';
    const EmbeddedFile* first = lowerBound(files_, prefix);
    return first != files_.data() + files_.size() && first->name.starts_with(prefix);
}

std::optional<std::vector<DirEntry>> Tree::list(std::string_view path) const {
    if (!isDirectory(path)) return std::nullopt;
    // Under the root every name qualifies, so the empty prefix starts the walk at the first file.
    const std::string prefix = path == "." ? std::string() : std::string(path) + '/';
    std::vector<DirEntry> entries;
    const EmbeddedFile* end = files_.data() + files_.size();
    // Every name with the prefix lies in one run of the sorted list, and so
    // do the names of each subdirectory within it.
    for (const EmbeddedFile* file = lowerBound(files_, prefix); file != end && file->name.starts_with(prefix); ++file) {
        const std::string_view rest = file->name.substr(prefix.size());
        const std::size_t slash = rest.find('/');
        const DirEntry entry{rest.substr(0, slash), slash != std::string_view::npos};
        // The files of one subdirectory are adjacent, so comparing with the last entry is enough:
        // "d/a/x", "d/a/y" and "d/b" listed under "d" give a directory a and a file b.
        if (entry.directory && !entries.empty() && entries.back().directory && entries.back().name == entry.name)
            continue;
        entries.push_back(entry);
    }
    // "a" sorts before "a.txt", but "a/x" after it.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace vellumo::embedded
