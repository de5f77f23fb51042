/*
 * Parses a header value such as a Content-Type or Content-Disposition into a lowered media type
 * and a map of parameters. parseMediaType checks the type, then repeatedly calls consumeParam,
 * which reads "; name = value" with the name lowered and the value a token or quoted string.
 * Parameters whose name has a '*' are grouped by the text before it. Once all parameters are read,
 * joinContinuations decodes or joins these groups into plain entries of the same map.
 */
#include "http/multipart_media_type.h"

#include <optional>
#include <utility>

#include "http/multipart_text.h"

namespace vellumo::http {
namespace {

using multipart::trimLeftSpace;
using multipart::trimSpace;

bool isTSpecial(char c) {
    switch (c) {
        case '(': case ')': case '<': case '>': case '@': case ',': case ';': case ':':
        case '\\': case '"': case '/': case '[': case ']': case '?': case '=':
            return true;
        default:
            return false;
    }
}

bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && !isTSpecial(c);
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A token at the start of `text` and what follows it; an empty token when
// `text` does not start with one.
std::pair<std::string_view, std::string_view> consumeToken(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isTokenChar(text[i])) ++i;
    return {text.substr(0, i), text.substr(i)};
}

// A token or a quoted string; on failure an empty value and `text` itself.
std::pair<std::string, std::string_view> consumeValue(std::string_view text) {
    if (text.empty()) return {};
    if (text[0] != '"') {
        auto [token, rest] = consumeToken(text);
        return {std::string(token), rest};
    }
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') return {std::move(value), text.substr(i + 1)};
        // Browsers in an old intranet mode send full Windows paths without
        // escaping the backslashes ("C:\dir\a.pdf"): a backslash is an
        // escape only before a character that needs one.
        if (c == '\\' && i + 1 < text.size() && isTSpecial(text[i + 1])) {
            // So a quoted a\"b reads as a"b, while C:\dir\a.pdf keeps its backslashes, since d and
            // a need no escape.
            value += text[++i];
            continue;
        }
        // A line break inside quotes fails the value, as does a missing closing quote.
        if (c == '\r' || c == '\n') return {std::string(), text};
        value += c;
    }
    return {std::string(), text};  // no closing quote
}

struct Param {
    std::string name;
    std::string value;
    std::string_view rest;
};

std::optional<Param> consumeParam(std::string_view text) {
    std::string_view rest = trimLeftSpace(text);
    if (!rest.starts_with(';')) return std::nullopt;
    rest = trimLeftSpace(rest.substr(1));
    auto [name, afterName] = consumeToken(rest);
    if (name.empty()) return std::nullopt;
    rest = trimLeftSpace(afterName);
    if (!rest.starts_with('=')) return std::nullopt;
    rest = trimLeftSpace(rest.substr(1));
    auto [value, afterValue] = consumeValue(rest);
    // Failure is told apart from a legitimately empty quoted value by whether anything was
    // consumed: "" consumes two characters and is kept.
    if (value.empty() && afterValue.size() == rest.size()) return std::nullopt;
    return Param{lower(name), std::move(value), afterValue};
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int unhex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

std::optional<std::string> percentUnescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // A '%' needs two hex digits after it, so "%4" or "%zz" makes the whole text invalid.
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return std::nullopt;
        out += static_cast<char>(unhex(text[i + 1]) << 4 | unhex(text[i + 2]));
        i += 3;
    }
    return out;
}

// An RFC 2231 value: charset'language'percent-encoded-text. Only the
// charsets that need no conversion are accepted.
std::optional<std::string> decodeExtended(std::string_view text) {
    // For example, utf-8'en'a%20b gives "a b"; the language between the quotes is ignored.
    const std::size_t charsetEnd = text.find('\'');
    if (charsetEnd == std::string_view::npos) return std::nullopt;
    const std::string charset = lower(text.substr(0, charsetEnd));
    const std::size_t languageEnd = text.find('\'', charsetEnd + 1);
    if (languageEnd == std::string_view::npos) return std::nullopt;
    if (charset != "us-ascii" && charset != "utf-8") return std::nullopt;
    return percentUnescape(text.substr(languageEnd + 1));
}

bool checkType(std::string_view type) {
    auto [major, rest] = consumeToken(type);
    if (major.empty()) return false;
    // A bare major type with no slash, such as "text", is accepted.
    if (rest.empty()) return true;
    return rest.starts_with('/') && !consumeToken(rest.substr(1)).first.empty() &&
           consumeToken(rest.substr(1)).second.empty();
}

// Called only after checkType has failed, so it names the first thing wrong; the final case covers
// text after a valid subtype, as in "text/html x".
Error typeError(std::string_view type) {
    auto [major, rest] = consumeToken(type);
    if (major.empty()) return Error{"mime: no media type"};
    if (!rest.starts_with('/')) return Error{"mime: expected slash after first token"};
    auto [minor, after] = consumeToken(rest.substr(1));
    if (minor.empty()) return Error{"mime: expected token after slash"};
    return Error{"mime: unexpected content after media subtype"};
}

using ParamMap = std::map<std::string, std::string, std::less<>>;

// Joins "name*0", "name*1*", ... and decodes "name*" into plain "name".
void joinContinuations(const std::map<std::string, ParamMap, std::less<>>& continuations, ParamMap& params) {
    for (const auto& [name, pieces] : continuations) {
        // An extended "name*" value takes precedence over the numbered pieces and overwrites any
        // plain name= value; if it cannot be decoded, the map is left as it was.
        if (auto single = pieces.find(name + "*"); single != pieces.end()) {
            if (auto decoded = decodeExtended(single->second)) params[name] = std::move(*decoded);
            continue;
        }
        std::string joined;
        bool valid = false;
        // Pieces are taken from *0 upward, and the first missing number ends the value. So title*0
        // and title*2 without title*1 give only the *0 piece, and a lone title*1 gives nothing.
        for (int n = 0;; ++n) {
            const std::string simple = name + "*" + std::to_string(n);
            if (auto piece = pieces.find(simple); piece != pieces.end()) {
                valid = true;
                joined += piece->second;
                continue;
            }
            auto encoded = pieces.find(simple + "*");
            if (encoded == pieces.end()) break;
            valid = true;
            // Only the first encoded piece carries the charset'language' prefix; later encoded
            // pieces are plain percent-encoding, and a piece that fails to decode adds nothing.
            if (n == 0) {
                if (auto decoded = decodeExtended(encoded->second)) joined += *decoded;
            } else {
                joined += percentUnescape(encoded->second).value_or("");
            }
        }
        if (valid) params[name] = std::move(joined);
    }
}

}  // namespace

Result<MediaType> parseMediaType(std::string_view value) {
    // The type ends at the first ';' and is lowered and trimmed before checking, so " Text/HTML "
    // becomes "text/html".
    const std::string_view base = value.substr(0, value.find(';'));
    MediaType out;
    out.type = std::string(trimSpace(lower(base)));
    if (!checkType(out.type)) return typeError(out.type);

    std::map<std::string, ParamMap, std::less<>> continuations;
    std::string_view rest = value.substr(base.size());
    while (!rest.empty()) {
        rest = trimLeftSpace(rest);
        if (rest.empty()) break;
        std::optional<Param> param = consumeParam(rest);
        if (!param) {
            if (trimSpace(rest) == ";") break;  // a trailing semicolon is harmless
            return Error{"mime: invalid media parameter"};
        }
        ParamMap* into = &out.params;
        // A name with '*' goes to the continuation group named by the text before it, so title*0
        // and title*1* both go under title.
        if (const std::size_t star = param->name.find('*'); star != std::string::npos)
            into = &continuations[param->name.substr(0, star)];
        // Repeating a parameter with the same value is tolerated, but a different value fails the
        // whole parse.
        if (auto known = into->find(param->name); known != into->end() && known->second != param->value)
            return Error{"mime: duplicate parameter name"};
        (*into)[param->name] = std::move(param->value);
        rest = param->rest;
    }
    joinContinuations(continuations, out.params);
    return out;
}

}  // namespace vellumo::http
