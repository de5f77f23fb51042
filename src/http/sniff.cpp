// Content sniffing as browsers do it (their table of signatures, in the
// order browsers check it), so a file without a telling name is labelled the
// way a browser would have guessed anyway.

#include <cstdint>
#include <string_view>

#include "http/content.h"

namespace vellumo::http {
namespace {

using namespace std::string_view_literals;

// Only the first 512 bytes are examined, so nothing after them can change the result.
constexpr std::size_t sniffLength = 512;

bool isWhiteSpace(unsigned char b) { return b == '\t' || b == '\n' || b == '\x0c' || b == '\r' || b == ' '; }

// Bytes that may end a tag name.
bool endsTag(unsigned char b) { return b == ' ' || b == '>'; }

// "<TAG" matched without regard to letter case after any leading white
// space, and followed by a byte that ends a tag name.
bool matchesHtml(std::string_view data, std::string_view tag) {
    // One byte beyond the tag is needed to end the tag name. So "<P" alone, at two bytes, never
    // matches.
    if (data.size() < tag.size() + 1) return false;
    for (std::size_t i = 0; i < tag.size(); ++i) {
        auto want = static_cast<unsigned char>(tag[i]);
        auto have = static_cast<unsigned char>(data[i]);
        // Clearing bit 0x20 folds a lowercase letter to uppercase; for example, 'd' (0x64) becomes
        // 'D' (0x44). It is applied only where the tag byte is a letter, so "<!--" and "<H1"
        // compare their other bytes exactly.
        if (want >= 'A' && want <= 'Z') have &= 0xDF;
        if (want != have) return false;
    }
    // "<BR>" fails the "<B" test because 'R' cannot end a tag name, and then matches "<BR".
    return endsTag(static_cast<unsigned char>(data[tag.size()]));
}

// Each data byte is ANDed with its mask byte before comparing. A mask byte of zero therefore
// accepts any byte there, and the pattern byte there must be zero. Data shorter than the pattern
// never matches.
bool matchesMasked(std::string_view data, std::string_view pattern, std::string_view mask) {
    if (data.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if ((static_cast<unsigned char>(data[i]) & static_cast<unsigned char>(mask[i])) !=
            static_cast<unsigned char>(pattern[i]))
            return false;
    }
    return true;
}

// The caller must supply at least four bytes; isMp4 checks for twelve first.
std::uint32_t bigEndian32(std::string_view data) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[3]));
}

// An ISO media file whose "ftyp" box names an mp4 brand, the major brand's
// version number aside.
bool isMp4(std::string_view data) {
    if (data.size() < 12) return false;
    // The first four bytes give the box size, read big-endian.
    const std::uint64_t boxSize = bigEndian32(data);
    // The box must fit inside the sniffed bytes and be a multiple of four. This keeps every
    // three-byte read below in range and on a four-byte boundary. A size of 24 checks offsets 8,
    // 16 and 20.
    if (data.size() < boxSize || boxSize % 4 != 0) return false;
    if (data.substr(4, 4) != "ftyp") return false;
    for (std::uint64_t at = 8; at < boxSize; at += 4) {
        // Offset 12 holds the version number, not a brand.
        if (at == 12) continue;
        // Only three bytes are compared, so any brand beginning with "mp4" counts.
        if (data.substr(at, 3) == "mp4") return true;
    }
    return false;
}

// No byte that never occurs in text.
bool looksLikeText(std::string_view data) {
    for (char ch : data) {
        auto b = static_cast<unsigned char>(ch);
        // Tab, newline, 0x0C, carriage return and 0x1B are still allowed, as is every byte from
        // space upward, including bytes from 0x80 up.
        if (b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F)) return false;
    }
    return true;
}

struct Exact {
    std::string_view signature;
    std::string_view type;
};

// A mask must be at least as long as its pattern, because matchesMasked indexes both by the
// pattern's positions.
struct Masked {
    std::string_view pattern;
    std::string_view mask;
    std::string_view type;
};

// Every tag is matched case-insensitively on the trimmed data and needs a space or ">" after it.
constexpr std::string_view htmlTags[] = {
    "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE",
    "<A",             "<STYLE", "<TITLE", "<B",    "<BODY",  "<BR",  "<P",   "<!--",
};

constexpr Exact documents[] = {
    {"%PDF-", "application/pdf"},
    {"%!PS-Adobe-", "application/postscript"},
};

constexpr Masked byteOrderMarks[] = {
    {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16be"},
    {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16le"},
    {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, "text/plain; charset=utf-8"},
};

constexpr Exact images[] = {
    {"\x00\x00\x01\x00"sv, "image/x-icon"},
    {"\x00\x00\x02\x00"sv, "image/x-icon"},
    {"BM", "image/bmp"},
    {"GIF87a", "image/gif"},
    {"GIF89a", "image/gif"},
};

// The zero mask bytes at offsets four to seven accept any values there.
constexpr Masked webp{"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv,
                      "image/webp"};

constexpr Exact moreImages[] = {
    {"\x89PNG\x0D\x0A\x1A\x0A", "image/png"},
    {"\xFF\xD8\xFF", "image/jpeg"},
};

constexpr Masked audioVideo[] = {
    {"FORM\x00\x00\x00\x00"
     "AIFF"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"},
    {"ID3", "\xFF\xFF\xFF", "audio/mpeg"},
    {"OggS\x00"sv, "\xFF\xFF\xFF\xFF\xFF"sv, "application/ogg"},
    {"MThd\x00\x00\x00\x06"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "audio/midi"},
    {"RIFF\x00\x00\x00\x00"
     "AVI "sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"},
    {"RIFF\x00\x00\x00\x00"
     "WAVE"sv,
     "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"},
};

// 34 bytes of anything, then "LP".
constexpr Masked embeddedOpenType{
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00LP"sv,
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\xFF\xFF"sv,
    "application/vnd.ms-fontobject"};

constexpr Exact fontsAndArchives[] = {
    {"\x00\x01\x00\x00"sv, "font/ttf"},
    {"OTTO", "font/otf"},
    {"ttcf", "font/collection"},
    {"wOFF", "font/woff"},
    {"wOF2", "font/woff2"},
    {"\x1F\x8B\x08", "application/x-gzip"},
    {"PK\x03\x04", "application/zip"},
    // RAR as RAR Labs defines its signatures (1.5 to 4.0, then 5 and later).
    {"Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"},
    {"Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"},
    {"\x00\x61\x73\x6D"sv, "application/wasm"},
};

// This returns the type of the first row that matches, so table order settles overlaps. An empty
// view means no row matched, which callers test with empty().
template <std::size_t N>
std::string_view firstExact(std::string_view data, const Exact (&table)[N]) {
    for (const Exact& e : table)
        if (data.starts_with(e.signature)) return e.type;
    return {};
}

template <std::size_t N>
std::string_view firstMasked(std::string_view data, const Masked (&table)[N]) {
    for (const Masked& m : table)
        if (matchesMasked(data, m.pattern, m.mask)) return m.type;
    return {};
}

}  // namespace

std::string_view detectContentType(std::string_view data) {
    if (data.size() > sniffLength) data = data.substr(0, sniffLength);
    std::size_t firstNonSpace = 0;
    while (firstNonSpace < data.size() && isWhiteSpace(static_cast<unsigned char>(data[firstNonSpace])))
        ++firstNonSpace;
    // Only the HTML, XML and text checks use the trimmed data. Binary signatures are tested on the
    // raw data, so leading white space keeps them from matching.
    const std::string_view trimmed = data.substr(firstNonSpace);

    for (std::string_view tag : htmlTags)
        if (matchesHtml(trimmed, tag)) return "text/html; charset=utf-8";
    // A mask of all 0xFF bytes makes this an exact, case-sensitive prefix test.
    if (matchesMasked(trimmed, "<?xml", "\xFF\xFF\xFF\xFF\xFF")) return "text/xml; charset=utf-8";
    if (auto t = firstExact(data, documents); !t.empty()) return t;
    if (auto t = firstMasked(data, byteOrderMarks); !t.empty()) return t;
    if (auto t = firstExact(data, images); !t.empty()) return t;
    if (matchesMasked(data, webp.pattern, webp.mask)) return webp.type;
    if (auto t = firstExact(data, moreImages); !t.empty()) return t;
    if (auto t = firstMasked(data, audioVideo); !t.empty()) return t;
    if (isMp4(data)) return "video/mp4";
    if (data.starts_with("\x1A\x45\xDF\xA3")) return "video/webm";
    if (matchesMasked(data, embeddedOpenType.pattern, embeddedOpenType.mask)) return embeddedOpenType.type;
    if (auto t = firstExact(data, fontsAndArchives); !t.empty()) return t;
    // This is reached only when no signature matched. Empty or all-white-space input has no byte
    // to reject, so it comes out as plain text.
    if (looksLikeText(trimmed)) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

}  // namespace vellumo::http
