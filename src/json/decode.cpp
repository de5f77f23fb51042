/*
 * Decodes JSON text into a jmap in two passes. First a Scanner checks the whole input; unless its
 * finish() reports Failed, a Builder rebuilds the value from the first consumed() bytes, trusting
 * that they are well formed. So the Builder skips syntax checks and can step over colons, commas
 * and literals by position. The Builder keeps open containers as Frames on its own stack and
 * attaches each finished one to its parent. Strings have their escapes resolved and bad UTF-8
 * replaced. Numbers are read as doubles, with overflow and underflow handled differently.
 */
#include "json/decode.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "json/encode.h"
#include "json/scanner.h"

namespace vellumo::json {

namespace {

constexpr char32_t replacementChar = 0xFFFD;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// This only finds where a number literal ends. The scanner has already checked its form, so any
// run of these bytes is taken as the whole literal.
bool isNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Encodes a code point as one to four bytes. For example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9. readEscape never passes a lone surrogate here.
void appendUtf8(std::string& out, char32_t r) {
    if (r < 0x80) {
        out += static_cast<char>(r);
    } else if (r < 0x800) {
        out += static_cast<char>(0xC0 | (r >> 6));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else if (r < 0x10000) {
        out += static_cast<char>(0xE0 | (r >> 12));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (r >> 18));
        out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (r & 0x3F));
    }
}

// -1 marks a byte that is not a hex digit, which makes escapedUnit give up.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a \uXXXX escape starting at `at`, if one is there.
std::optional<char32_t> escapedUnit(std::string_view text, std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    char32_t unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const int h = hexValue(text[i]);
        if (h < 0) return std::nullopt;
        unit = unit * 16 + static_cast<char32_t>(h);
    }
    return unit;
}

bool isSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

// A JSON number literal whose magnitude lies outside what a double holds:
// true for too large (Go reports it), false for too small (Go reads zero).
bool exceedsDoubleRange(std::string_view literal) {
    // This is only called after from_chars reported out of range on a literal the scanner
    // accepted, so the literal is not empty.
    std::size_t i = literal[0] == '-' ? 1 : 0;
    // Decimal exponent of the leading significant digit, before the
    // literal's own exponent is added.
    long long leading = 0;
    bool seenDigit = false;
    long long integerDigits = 0;
    while (i < literal.size() && literal[i] >= '0' && literal[i] <= '9') {
        if (literal[i] != '0' && !seenDigit) {
            seenDigit = true;
            // Leading zeros do not count, so "007" has one integer digit and a leading position of
            // 1.
            integerDigits = 0;
        }
        if (seenDigit) ++integerDigits;
        ++i;
    }
    leading = integerDigits;
    if (i < literal.size() && literal[i] == '.') {
        ++i;
        long long zeros = 0;
        while (i < literal.size() && literal[i] >= '0' && literal[i] <= '9') {
            if (!seenDigit) {
                if (literal[i] == '0') {
                    ++zeros;
                } else {
                    seenDigit = true;
                    // In "0.00012" three zeros come before the first significant digit, so leading
                    // becomes -3.
                    leading = -zeros;
                }
            }
            ++i;
        }
    }
    long long exponent = 0;
    bool negative = false;
    if (i < literal.size() && (literal[i] == 'e' || literal[i] == 'E')) {
        ++i;
        if (i < literal.size() && (literal[i] == '+' || literal[i] == '-')) {
            negative = literal[i] == '-';
            ++i;
        }
        for (; i < literal.size(); ++i) {
            // Once the exponent passes a billion it stops growing, so it cannot overflow. It is
            // already far beyond any double's range.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (literal[i] - '0');
        }
    }
    if (negative) exponent = -exponent;
    // A positive sum means the magnitude is at least one, so the failure was overflow. "123e306"
    // gives 3 + 306 = 309, which is too large. "0.00012e-400" gives -3 - 400, which reads as zero.
    return leading + exponent > 0;
}

// Builds the object from text already known to be one well-formed value.
// Containers under construction sit on an explicit stack rather than the
// call stack, so nesting depth costs heap, not stack.
class Builder {
public:
    explicit Builder(std::string_view text) : text_(text) {}

    Result<jmap> run() {
        skipSpace();
        // The text is known to hold one value, so its first byte tells its kind. A top-level null
        // gives an empty map, and every kind other than an object is a type error.
        switch (text_[pos_]) {
            case '{': break;
            case 'n': return jmap{};
            case '[': return typeError("array");
            case '"': return typeError("string");
            case 't':
            case 'f': return typeError("bool");
            default: return typeError("number");
        }
        ++pos_;
        // Each pass of the loop either closes the innermost container or reads one element into
        // it.
        stack_.emplace_back(true);
        for (;;) {
            skipSpace();
            Frame& top = stack_.back();
            const char c = text_[pos_];
            if (c == '}' || c == ']') {
                ++pos_;
                // pop_back on the next line leaves `top` dangling, so attach fetches the new
                // back() itself.
                Value done = top.isObject ? Value(std::move(top.object)) : Value(std::move(top.array));
                stack_.pop_back();
                // When the outermost frame closes, that object is the result. Any text after it is
                // never read.
                if (stack_.empty()) return std::move(*done.getIf<Object>());
                attach(std::move(done));
                continue;
            }
            // In well-formed text a comma appears only between elements, so skipping it is all it
            // needs.
            if (c == ',') {
                ++pos_;
                skipSpace();
            }
            if (top.isObject) {
                top.key = readString();
                skipSpace();
                // The scanner has checked that a colon follows the key, so it is stepped over
                // unread.
                ++pos_;  // the colon
                skipSpace();
            }
            const char first = text_[pos_];
            if (first == '{' || first == '[') {
                ++pos_;
                // emplace_back may reallocate the stack and invalidate `top`. The continue makes
                // the loop fetch it again. The new container joins its parent only when it closes.
                stack_.emplace_back(first == '{');
                continue;
            }
            std::optional<Value> scalar = readScalar();
            // Only a number too large for a double fails here.
            if (!scalar) return Error{error_};
            attach(std::move(*scalar));
        }
    }

private:
    struct Frame {
        explicit Frame(bool forObject) : isObject(forObject) {}
        bool isObject;
        Array array;
        Object object;
        // The key is kept in the frame because a member's value may be a nested container. Such a
        // value is only attached after many further passes of the loop.
        std::string key;  // of the member whose value is being read
    };

    static Error typeError(std::string_view kind) {
        return Error{"json: cannot unmarshal " + std::string(kind) +
                     " into Go value of type map[string]interface {}"};
    }

    void skipSpace() {
        while (pos_ < text_.size() && isSpace(text_[pos_])) ++pos_;
    }

    void attach(Value value) {
        Frame& top = stack_.back();
        if (top.isObject) {
            // A repeated name keeps its last value.
            top.object.insert_or_assign(std::move(top.key), std::move(value));
        } else {
            top.array.push_back(std::move(value));
        }
    }

    std::optional<Value> readScalar() {
        switch (text_[pos_]) {
            case '"': return Value(readString());
            // The literals true, false and null are skipped by their length, on the scanner's word
            // that they are spelled out in full.
            case 't': pos_ += 4; return Value(true);
            case 'f': pos_ += 5; return Value(false);
            case 'n': pos_ += 4; return Value(nullptr);
            default: break;
        }
        const std::size_t start = pos_;
        while (pos_ < text_.size() && isNumberByte(text_[pos_])) ++pos_;
        const std::string_view literal = text_.substr(start, pos_ - start);
        double d = 0;
        const auto result = std::from_chars(literal.data(), literal.data() + literal.size(), d);
        // from_chars gives the same error for overflow and underflow and leaves d unchanged, so
        // exceedsDoubleRange tells them apart. For example, "1e400" fails, while "-1e-400" becomes
        // -0.0.
        if (result.ec == std::errc::result_out_of_range) {
            if (exceedsDoubleRange(literal)) {
                error_ = "json: cannot unmarshal number " + std::string(literal) +
                         " into Go value of type float64";
                return std::nullopt;
            }
            // An underflowing number keeps its sign as a signed zero.
            d = literal[0] == '-' ? -0.0 : 0.0;
        }
        return Value(d);
    }

    // The text of the string literal at pos_, with escapes resolved and each
    // byte that is not part of well-formed UTF-8 replaced by U+FFFD.
    std::string readString() {
        ++pos_;  // the opening quote
        std::string out;
        for (;;) {
            const std::size_t runStart = pos_;
            while (pos_ < text_.size()) {
                const auto b = static_cast<unsigned char>(text_[pos_]);
                // Plain ASCII bytes are copied a whole run at a time. Only quotes, backslashes and
                // bytes from 0x80 up need a closer look.
                if (b == '"' || b == '\\' || b >= 0x80) break;
                ++pos_;
            }
            out.append(text_.substr(runStart, pos_ - runStart));
            // At the end of the text, whatever has been read so far is returned.
            if (pos_ >= text_.size()) return out;
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c == '\\') {
                readEscape(out);
                continue;
            }
            // A length of zero means the byte does not start a well-formed sequence. That one byte
            // becomes U+FFFD, and the next byte is tried on its own.
            const std::size_t size = validRuneLength(text_.substr(pos_));
            if (size == 0) {
                appendUtf8(out, replacementChar);
                ++pos_;
            } else {
                out.append(text_.substr(pos_, size));
                pos_ += size;
            }
        }
    }

    void readEscape(std::string& out) {
        const char e = text_[pos_ + 1];
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                // A malformed escape still moves six bytes ahead and yields U+FFFD.
                char32_t unit = escapedUnit(text_, pos_).value_or(replacementChar);
                pos_ += 6;
                if (isSurrogate(unit)) {
                    // A high surrogate escape followed by a low one is one
                    // character; a surrogate on its own cannot be encoded.
                    const auto low = escapedUnit(text_, pos_);
                    if (unit <= 0xDBFF && low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        unit = 0x10000 + ((unit - 0xD800) << 10) + (*low - 0xDC00);
                        pos_ += 6;
                    } else {
                        // This covers a low surrogate first, or a high one not followed by a low
                        // escape. Any escape that follows is then read on its own.
                        unit = replacementChar;
                    }
                }
                appendUtf8(out, unit);
                return;
            }
            // The remaining escapes the scanner allows stand for themselves.
            default: out += e; break;  // " \ /
        }
        pos_ += 2;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::vector<Frame> stack_;
    std::string error_;
};

}  // namespace

Result<jmap> decodeObject(std::string_view text) {
    Scanner scanner;
    scanner.feed(text);
    // The scanner checks the whole input, but the Builder is given only the bytes the scanner
    // consumed.
    if (scanner.finish() == Scanner::State::Failed) return Error{scanner.error()};
    return Builder(text.substr(0, scanner.consumed())).run();
}

// The stream is decoded exactly as decodeObject would decode it.
Result<jmap> decodeFirstObject(std::string_view stream) { return decodeObject(stream); }

}  // namespace vellumo::json
