// A fixed table rather than the system's mime.types, so a file is labelled
// the same on every machine the program runs on. These are the types that
// browsers agree on.

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "http/content.h"

namespace vellumo::http {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Sorted by extension, for binary search.
constexpr std::array mediaTypes = {
    Entry{".ai", "application/postscript"},
    Entry{".apk", "application/vnd.android.package-archive"},
    Entry{".apng", "image/apng"},
    Entry{".avif", "image/avif"},
    Entry{".bin", "application/octet-stream"},
    Entry{".bmp", "image/bmp"},
    Entry{".com", "application/octet-stream"},
    Entry{".css", "text/css; charset=utf-8"},
    Entry{".csv", "text/csv; charset=utf-8"},
    Entry{".doc", "application/msword"},
    Entry{".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    Entry{".ehtml", "text/html; charset=utf-8"},
    Entry{".eml", "message/rfc822"},
    Entry{".eps", "application/postscript"},
    Entry{".exe", "application/octet-stream"},
    Entry{".flac", "audio/flac"},
    Entry{".gif", "image/gif"},
    Entry{".gz", "application/gzip"},
    Entry{".htm", "text/html; charset=utf-8"},
    Entry{".html", "text/html; charset=utf-8"},
    Entry{".ico", "image/vnd.microsoft.icon"},
    Entry{".ics", "text/calendar; charset=utf-8"},
    Entry{".jfif", "image/jpeg"},
    Entry{".jpeg", "image/jpeg"},
    Entry{".jpg", "image/jpeg"},
    Entry{".js", "text/javascript; charset=utf-8"},
    Entry{".json", "application/json"},
    Entry{".m4a", "audio/mp4"},
    Entry{".mjs", "text/javascript; charset=utf-8"},
    Entry{".mp3", "audio/mpeg"},
    Entry{".mp4", "video/mp4"},
    Entry{".oga", "audio/ogg"},
    Entry{".ogg", "audio/ogg"},
    Entry{".ogv", "video/ogg"},
    Entry{".opus", "audio/ogg"},
    Entry{".pdf", "application/pdf"},
    Entry{".pjp", "image/jpeg"},
    Entry{".pjpeg", "image/jpeg"},
    Entry{".png", "image/png"},
    Entry{".ppt", "application/vnd.ms-powerpoint"},
    Entry{".pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    Entry{".ps", "application/postscript"},
    Entry{".rdf", "application/rdf+xml"},
    Entry{".rtf", "application/rtf"},
    Entry{".shtml", "text/html; charset=utf-8"},
    Entry{".svg", "image/svg+xml"},
    Entry{".text", "text/plain; charset=utf-8"},
    Entry{".tif", "image/tiff"},
    Entry{".tiff", "image/tiff"},
    Entry{".txt", "text/plain; charset=utf-8"},
    Entry{".vtt", "text/vtt; charset=utf-8"},
    Entry{".wasm", "application/wasm"},
    Entry{".wav", "audio/wav"},
    Entry{".webm", "audio/webm"},
    Entry{".webp", "image/webp"},
    Entry{".xbl", "text/xml; charset=utf-8"},
    Entry{".xbm", "image/x-xbitmap"},
    Entry{".xht", "application/xhtml+xml"},
    Entry{".xhtml", "application/xhtml+xml"},
    Entry{".xls", "application/vnd.ms-excel"},
    Entry{".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    Entry{".xml", "text/xml; charset=utf-8"},
    Entry{".xsl", "text/xml; charset=utf-8"},
    Entry{".zip", "application/zip"},
};

// Checked at compile time because mediaTypeByExtension binary-searches the table, so an entry
// added out of order fails the build instead of being silently missed.
static_assert(std::is_sorted(mediaTypes.begin(), mediaTypes.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

// Every extension in the table is short ASCII; anything longer cannot match.
constexpr std::size_t longestExtension = 8;

}  // namespace

// Looks up an extension given with its leading dot, such as ".PNG", by lowering it and
// binary-searching the table. The result is the table's type string, or an empty view when nothing
// matches, including for an empty extension or one without the dot.
std::string_view mediaTypeByExtension(std::string_view extension) {
    std::string lower;
    lower.reserve(extension.size());
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = extension[i];
        // Apart from the three-byte sequence below, only ASCII letters are lowered; other bytes
        // are kept as they are, so other non-ASCII text simply finds no entry.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (extension.substr(i, 3) == "\xE2\x84\xAA") {
            // The Kelvin sign is an upper-case K to Unicode and lowers to an
            // ASCII "k".
            c = 'k';
            // Together with the loop's own step this skips all three bytes of the sequence, which
            // then count as one character of the key.
            i += 2;
        }
        lower += c;
        // Stopping early bounds the work for arbitrarily long input, since a ninth character
        // already rules out every entry.
        if (lower.size() > longestExtension) return {};
    }
    // lower_bound finds the first entry not less than the key, and the key matches only if that
    // entry is exactly equal, so ".jp" lands on ".jpeg" and is rejected.
    auto it = std::lower_bound(mediaTypes.begin(), mediaTypes.end(), lower,
                               [](const Entry& e, const std::string& key) { return e.first < key; });
    // The end case covers keys that sort after ".zip", such as ".zzz".
    if (it == mediaTypes.end() || it->first != lower) return {};
    return it->second;
}

}  // namespace vellumo::http
