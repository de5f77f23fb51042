// Naming content: media types by file extension and by sniffing the bytes.

#include <gtest/gtest.h>

#include <string>

#include "http/content.h"

namespace vellumo::http {
namespace {

using namespace std::string_literals;

// Each row gives detectContentType raw bytes and expects the full type string, charset included.
// Rows with the s suffix keep their embedded zero bytes, which a plain literal would cut at the
// first zero. Empty data counts as text. "<htmlx>" shows that a tag name must end where the name
// ends, so a longer word falls back to text.
TEST(DetectContentType, RecognisesCommonFormats) {
    struct Case {
        std::string name;
        std::string data;
        std::string type;
    };
    // In the last two rows, 512 'a's put the zero at index 512, outside the window, so the data is
    // text. With 511 'a's the zero sits at index 511, inside the window, so the data is binary.
    const Case cases[] = {
        {"empty", "", "text/plain; charset=utf-8"},
        {"html", "<HtMl><bOdY>", "text/html; charset=utf-8"},
        {"html after white space", " \t\r\n\f<html>", "text/html; charset=utf-8"},
        {"doctype", "<!DOCTYPE HTML PUBLIC>", "text/html; charset=utf-8"},
        {"comment", "<!-- x -->", "text/html; charset=utf-8"},
        {"tag needs an end", "<htmlx>", "text/plain; charset=utf-8"},
        {"paragraph", "<p>hi", "text/html; charset=utf-8"},
        {"xml", "\n<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
        {"pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3", "application/pdf"},
        // A document signature must start the data.
        {"pdf after space", " %PDF-1.7", "text/plain; charset=utf-8"},
        {"postscript", "%!PS-Adobe-3.0", "application/postscript"},
        {"png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "image/png"},
        {"gif87", "GIF87a", "image/gif"},
        {"gif89", "GIF89a\x01\0"s, "image/gif"},
        {"jpeg", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
        {"bmp", "BM\x36\0\0\0"s, "image/bmp"},
        {"webp", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
        {"wave", "RIFF\x24\0\0\0WAVEfmt "s, "audio/wave"},
        {"icon", "\0\0\1\0\1\0"s, "image/x-icon"},
        {"zip", "PK\x03\x04\x14\0"s, "application/zip"},
        {"gzip", "\x1F\x8B\x08\0"s, "application/x-gzip"},
        {"mp4", "\0\0\0\x18" "ftypmp42\0\0\0\0isommp42"s, "video/mp4"},
        {"webm", "\x1A\x45\xDF\xA3\x9F"s, "video/webm"},
        {"woff2", "wOF2\0\1\0\0"s, "font/woff2"},
        {"wasm", "\0asm\1\0\0\0"s, "application/wasm"},
        {"utf-8 text", "na\xC3\xAFve caf\xC3\xA9\n", "text/plain; charset=utf-8"},
        {"utf-8 bom", "\xEF\xBB\xBFhello", "text/plain; charset=utf-8"},
        {"utf-16be bom", "\xFE\xFF\0h\0i"s, "text/plain; charset=utf-16be"},
        {"utf-16le bom", "\xFF\xFEh\0i\0"s, "text/plain; charset=utf-16le"},
        {"escape sequence is text", "\x1B[1mbold\x1B[0m", "text/plain; charset=utf-8"},
        {"binary", "hello\0world"s, "application/octet-stream"},
        {"control byte", "abc\x01", "application/octet-stream"},
        // Only the first 512 bytes count.
        {"binary after 512 bytes", std::string(512, 'a') + '\0', "text/plain; charset=utf-8"},
        {"binary within 512 bytes", std::string(511, 'a') + '\0', "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(detectContentType(c.data), c.type) << c.name;
}

// Extension lookup ignores case (".PDF" and ".Pdf" match) but otherwise needs an exact key with
// the leading dot. There is no trimming (".pdf "), no prefix match (".pdfx"), and a bare "pdf" or
// "." is not found. Every miss, including empty input, returns "" rather than a fallback type.
TEST(MediaTypeByExtension, UsesTheFixedTable) {
    struct Case {
        std::string extension;
        std::string type;
    };
    const Case cases[] = {
        {".pdf", "application/pdf"},
        {".PDF", "application/pdf"},
        {".Pdf", "application/pdf"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".wasm", "application/wasm"},
        {".webp", "image/webp"},
        {".avif", "image/avif"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".txt", "text/plain; charset=utf-8"},
        {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {".xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {".zip", "application/zip"},
        // Whatever the machine's own tables say, these stay unknown.
        {".tar", ""},
        {".odt", ""},
        {"pdf", ""},
        {".", ""},
        {"", ""},
        {".pdf ", ""},
        {".pdfx", ""},
        {".averyverylongextension", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(mediaTypeByExtension(c.extension), c.type) << c.extension;
}

}  // namespace
}  // namespace vellumo::http
