/*
 * Turns Values and Objects into compact JSON text. appendEncodedFrom walks nested arrays and
 * objects with an explicit stack of Pending entries rather than recursion. It writes scalars
 * through appendInt, appendEncodedDouble and appendEncodedString, and writes object members in the
 * order the Object's iterators give. appendEncodedString uses validRuneLength to tell good UTF-8
 * from bad, and copies untouched bytes in whole runs.
 */
#include "json/encode.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <vector>

namespace vellumo::json {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

bool isContinuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// Bytes that go through unchanged: printable ASCII other than the quote, the
// backslash and the three characters that matter inside HTML.
bool isPlainAscii(unsigned char c) {
    // DEL (0x7F) counts as plain and is copied as is; only bytes below 0x20 and the five listed
    // characters reach the escape switch.
    return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void appendInt(std::string& out, std::int64_t n) {
    // The longest int64 text, the minimum with its sign, is 20 characters, so to_chars always fits
    // and its error is not checked.
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, result.ptr);
}

// One level of the encoder's work list: a container and how far into it the
// encoder has got.
struct Pending {
    // Each push sets exactly one of array and object; appendEncodedFrom tests array first and
    // otherwise treats the entry as an object.
    const Array* array = nullptr;
    Array::const_iterator arrayAt;
    const Object* object = nullptr;
    Object::const_iterator objectAt;
    // Cleared when the first element is written, so a comma goes before every later element.
    bool first = true;
};

}  // namespace

// The lead byte fixes the length. For lead bytes E0, ED, F0 and F4 the second byte's range is
// narrowed to rule out overlong forms, surrogates and code points past U+10FFFF; later bytes need
// only be continuation bytes. So E0 80 80 gives 0 because 80 is below A0, and C0, C1 and F5 to FF
// never start a sequence.
std::size_t validRuneLength(std::string_view text) {
    if (text.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(text[0]);
    if (b0 < 0x80) return 1;
    std::size_t size = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        size = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        size = 3;
        if (b0 == 0xE0) lo = 0xA0;  // shorter forms are overlong
        if (b0 == 0xED) hi = 0x9F;  // UTF-16 surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        size = 4;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text, such as E2 82 alone, gives 0 rather than reading
    // past the end.
    if (text.size() < size) return 0;
    const auto b1 = static_cast<unsigned char>(text[1]);
    if (b1 < lo || b1 > hi) return 0;
    for (std::size_t i = 2; i < size; ++i) {
        if (!isContinuation(static_cast<unsigned char>(text[i]))) return 0;
    }
    return size;
}

void appendEncodedString(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t start = 0;  // first byte not yet copied
    std::size_t i = 0;
    // Copies the pending plain run from start, then the replacement, and moves both i and start to
    // next.
    auto flushAndAppend = [&](std::string_view replacement, std::size_t next) {
        out.append(text.substr(start, i - start));
        out.append(replacement);
        i = next;
        start = next;
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (isPlainAscii(c)) {
                ++i;
                continue;
            }
            switch (c) {
                case '"': flushAndAppend("\\\"", i + 1); break;
                case '\\': flushAndAppend("\\\\", i + 1); break;
                case '\b': flushAndAppend("\\b", i + 1); break;
                case '\f': flushAndAppend("\\f", i + 1); break;
                case '\n': flushAndAppend("\\n", i + 1); break;
                case '\r': flushAndAppend("\\r", i + 1); break;
                case '\t': flushAndAppend("\\t", i + 1); break;
                default: {
                    const char escape[] = {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 0xF]};
                    flushAndAppend(std::string_view(escape, sizeof escape), i + 1);
                }
            }
            continue;
        }
        const std::size_t size = validRuneLength(text.substr(i));
        if (size == 0) {
            flushAndAppend("\\ufffd", i + 1);
            continue;
        }
        // U+2028 and U+2029 end a line in JavaScript source.
        if (size == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            const auto c2 = static_cast<unsigned char>(text[i + 2]);
            if (c2 == 0xA8) {
                flushAndAppend("\\u2028", i + 3);
                continue;
            }
            if (c2 == 0xA9) {
                flushAndAppend("\\u2029", i + 3);
                continue;
            }
        }
        i += size;
    }
    out.append(text.substr(start));
    out.push_back('"');
}

// The scientific form from to_chars gives the shortest round-trip digits and the decimal exponent;
// the digits are then either kept in that form or spread into plain notation. For 1234.5 the text
// 1.2345e+03 gives digits 12345 and exponent 3, so four digits go before the point.
void appendEncodedDouble(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    // The fewest significant digits that read back as the same double, in
    // exponent form; to_chars's plain form is no use, as for large whole
    // numbers it prints every digit of the exact value rather than padding
    // the shortest digits with zeros.
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    if (result.ec != std::errc{}) {  // cannot happen with a buffer this size
        out.append("null");
        return;
    }
    const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative) mantissa.remove_prefix(1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits.push_back(c);
    }
    int exponent = 0;
    std::string_view expText = text.substr(e + 1);
    const bool negativeExponent = expText[0] == '-';
    // to_chars always writes the exponent sign, so expText[0] is + or - and the rest are digits.
    for (char c : expText.substr(1)) exponent = exponent * 10 + (c - '0');
    if (negativeExponent) exponent = -exponent;

    const double magnitude = std::fabs(d);
    // Zero is kept out of exponent form although it is below 1e-6; -0.0 takes the plain path and
    // prints as -0.
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        // As strconv's 'e' form, but a negative exponent loses the leading
        // zero ("1e-07" becomes "1e-7").
        out.append(text.substr(0, e + 1));
        out.push_back(expText[0]);
        const std::string_view expDigits = expText.substr(1);
        // Only a two-digit negative exponent with a leading zero shrinks; 1e+21 and 1.5e-10 are
        // copied as they are.
        if (negativeExponent && expDigits.size() == 2 && expDigits[0] == '0') {
            out.append(expDigits.substr(1));
        } else {
            out.append(expDigits);
        }
        return;
    }
    if (negative) out.push_back('-');
    // The value is below 1 here: for 0.00123 the exponent is -3, so two zeros follow 0. before the
    // digits 123.
    if (exponent < 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(digits);
        return;
    }
    // Exponent k puts k+1 digits before the point, padded with zeros when fewer digits exist: 1e20
    // becomes 1 followed by twenty zeros.
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= integerDigits) {
        out.append(digits);
        out.append(integerDigits - digits.size(), '0');
    } else {
        out.append(digits, 0, integerDigits);
        out.push_back('.');
        out.append(digits, integerDigits, std::string::npos);
    }
}

namespace {

// Writes `value`, or when it is null the object `root`. Encoding iteratively
// keeps deep values off the stack.
void appendEncodedFrom(std::string& out, const Value* value, const Object* root) {
    // Each pass writes the value in next, pushing it if it is a container. It then moves the
    // innermost open container on by one element, closing and popping it when done, or else
    // writing the comma and any key and setting next. For [1,[]] the passes write [, 1, ,[, ] and
    // ].
    std::vector<Pending> stack;
    const Value* next = value;
    if (root != nullptr) {
        out.push_back('{');
        Pending p;
        p.object = root;
        p.objectAt = root->begin();
        stack.push_back(p);
    }
    for (;;) {
        if (next != nullptr) {
            const Value& current = *next;
            next = nullptr;
            if (current.isNull()) {
                out.append("null");
            } else if (const bool* b = current.getIf<bool>()) {
                out.append(*b ? "true" : "false");
            } else if (const auto* n = current.getIf<std::int64_t>()) {
                appendInt(out, *n);
            } else if (const auto* d = current.getIf<double>()) {
                appendEncodedDouble(out, *d);
            } else if (const auto* s = current.getIf<std::string>()) {
                appendEncodedString(out, *s);
            } else if (const auto* a = current.getIf<Array>()) {
                out.push_back('[');
                Pending p;
                p.array = a;
                p.arrayAt = a->begin();
                stack.push_back(p);
            } else if (const auto* o = current.getIf<Object>()) {
                out.push_back('{');
                Pending p;
                p.object = o;
                p.objectAt = o->begin();
                stack.push_back(p);
            }
        }
        if (stack.empty()) return;
        // Taken afresh each pass, since a push on the previous pass may have moved the vector's
        // storage.
        Pending& top = stack.back();
        if (top.array != nullptr) {
            if (top.arrayAt == top.array->end()) {
                out.push_back(']');
                stack.pop_back();
                continue;
            }
            if (!top.first) out.push_back(',');
            top.first = false;
            // The element is written at the top of the next pass, after the iterator has already
            // moved on.
            next = &*top.arrayAt;
            ++top.arrayAt;
        } else {
            if (top.objectAt == top.object->end()) {
                out.push_back('}');
                stack.pop_back();
                continue;
            }
            if (!top.first) out.push_back(',');
            top.first = false;
            appendEncodedString(out, top.objectAt->first);
            out.push_back(':');
            next = &top.objectAt->second;
            ++top.objectAt;
        }
    }
}

}  // namespace

void appendEncoded(std::string& out, const Value& value) { appendEncodedFrom(out, &value, nullptr); }

void appendEncoded(std::string& out, const Object& object) { appendEncodedFrom(out, nullptr, &object); }

std::string encode(const Value& value) {
    std::string out;
    appendEncoded(out, value);
    return out;
}

std::string encode(const Object& object) {
    std::string out;
    appendEncoded(out, object);
    return out;
}

}  // namespace vellumo::json
