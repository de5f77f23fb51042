/*
 * Checks JSON syntax one byte at a time and finds where the first top-level value ends, so a
 * caller can stop reading there. feed passes each byte to step, which dispatches on step_, the
 * kind of byte expected next, and keeps parseState_ as a stack of the arrays and objects still
 * open. The Op that step returns tells feed whether the value has ended or failed. finish is
 * called at end of input to end a trailing number or literal, or else to record an EOF error. Once
 * the state leaves More it stays put: feed skips later bytes and finish returns it unchanged.
 */
#include "json/scanner.h"

namespace vellumo::json {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::string quoteChar(unsigned char c) {
    switch (c) {
        case '\'': return "'\\''";
        case '"': return "'\"'";
        case '\\': return "'\\\\'";
        case '\a': return "'\\a'";
        case '\b': return "'\\b'";
        case '\f': return "'\\f'";
        case '\n': return "'\\n'";
        case '\r': return "'\\r'";
        case '\t': return "'\\t'";
        case '\v': return "'\\v'";
        default: break;
    }
    std::string out = "'";
    if (c < 0x20 || c == 0x7F) {
        out += "\\x";
        out += hexDigits[c >> 4];
        out += hexDigits[c & 0xF];
    } else if (c < 0x7F) {
        out += static_cast<char>(c);
    } else if (c <= 0xA0 || c == 0xAD) {
        // Latin-1 controls, the no-break space and the soft hyphen are not
        // printable to strconv.
        out += "\\u00";
        out += hexDigits[c >> 4];
        out += hexDigits[c & 0xF];
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    out += '\'';
    return out;
}

Scanner::State Scanner::feed(std::string_view bytes) {
    for (char ch : bytes) {
        if (state_ != State::More) break;
        const auto c = static_cast<unsigned char>(ch);
        // Marked before stepping, so finish can tell input of nothing but white space (EOF) from
        // input cut off inside a value (unexpected EOF).
        if (!isSpace(c)) sawNonSpace_ = true;
        ++offset_;
        const Op op = step(c);
        // consumed_ leaves out the byte that showed the value was over: for a top-level 12
        // followed by a space, the space returns End and consumed_ is 2.
        if (op == Op::End) {
            // The value ended before this byte. Go's scanner may have noted
            // an error about the byte, but the decoder never reports it.
            consumed_ = offset_ - 1;
            state_ = State::Complete;
        } else if ((op == Op::EndObject || op == Op::EndArray) && parseState_.empty()) {
            consumed_ = offset_;
            state_ = State::Complete;
        } else if (op == Op::Error) {
            state_ = State::Failed;
        }
    }
    return state_;
}

Scanner::State Scanner::finish() {
    if (state_ != State::More) return state_;
    // A space ends a top-level number or literal, as in Go's readValue.
    if (step(' ') == Op::End) {
        consumed_ = offset_;
        state_ = State::Complete;
        return state_;
    }
    // step(' ') can fail as well, for example after 1e, but its message is overwritten here, so a
    // body of 1e reports unexpected EOF.
    error_ = sawNonSpace_ ? "unexpected EOF" : "EOF";
    state_ = State::Failed;
    return state_;
}

Scanner::Op Scanner::fail(unsigned char c, std::string_view context) {
    // Setting step_ to Error makes every later byte fail too; messages read like invalid character
    // 'x' looking for beginning of value.
    step_ = Step::Error;
    error_ = "invalid character ";
    error_ += quoteChar(c);
    error_ += ' ';
    error_ += context;
    return Op::Error;
}

Scanner::Op Scanner::push(unsigned char c, Parse parse, Op success) {
    parseState_.push_back(parse);
    // The new level is pushed before the check, so maxDepth open containers are allowed and one
    // more fails; the caller has already set step_, which fail then replaces.
    if (parseState_.size() <= maxDepth) return success;
    return fail(c, "exceeded max depth");
}

void Scanner::pop() {
    parseState_.pop_back();
    if (parseState_.empty()) {
        // With no container left, the next byte can only end the top-level value; otherwise a
        // comma or a closer is expected.
        step_ = Step::EndTop;
    } else {
        step_ = Step::EndValue;
    }
}

Scanner::Op Scanner::stepBeginValue(unsigned char c) {
    if (isSpace(c)) return Op::SkipSpace;
    switch (c) {
        case '{':
            step_ = Step::BeginStringOrEmpty;
            return push(c, Parse::ObjectKey, Op::BeginObject);
        case '[':
            step_ = Step::BeginValueOrEmpty;
            return push(c, Parse::ArrayValue, Op::BeginArray);
        case '"': step_ = Step::InString; return Op::BeginLiteral;
        case '-': step_ = Step::Neg; return Op::BeginLiteral;
        // A leading 0 moves to Zero, which takes no further digits: at top level 01 reads as a
        // complete 0 with consumed_ 1, while [01] fails after array element.
        case '0': step_ = Step::Zero; return Op::BeginLiteral;
        case 't': step_ = Step::T; return Op::BeginLiteral;
        case 'f': step_ = Step::F; return Op::BeginLiteral;
        case 'n': step_ = Step::N; return Op::BeginLiteral;
        default: break;
    }
    if (c >= '1' && c <= '9') {
        step_ = Step::One;
        return Op::BeginLiteral;
    }
    return fail(c, "looking for beginning of value");
}

Scanner::Op Scanner::stepBeginString(unsigned char c) {
    if (isSpace(c)) return Op::SkipSpace;
    if (c == '"') {
        step_ = Step::InString;
        return Op::BeginLiteral;
    }
    return fail(c, "looking for beginning of object key string");
}

Scanner::Op Scanner::stepEndValue(unsigned char c) {
    // The top-level value has ended, and whatever byte follows, even a space, ends it.
    if (parseState_.empty()) {
        step_ = Step::EndTop;
        return stepEndTop(c);
    }
    if (isSpace(c)) {
        step_ = Step::EndValue;
        return Op::SkipSpace;
    }
    switch (parseState_.back()) {
        case Parse::ObjectKey:
            if (c == ':') {
                parseState_.back() = Parse::ObjectValue;
                step_ = Step::BeginValue;
                return Op::ObjectKey;
            }
            return fail(c, "after object key");
        case Parse::ObjectValue:
            if (c == ',') {
                parseState_.back() = Parse::ObjectKey;
                step_ = Step::BeginString;
                return Op::ObjectValue;
            }
            if (c == '}') {
                pop();
                return Op::EndObject;
            }
            return fail(c, "after object key:value pair");
        case Parse::ArrayValue:
            if (c == ',') {
                step_ = Step::BeginValue;
                return Op::ArrayValue;
            }
            if (c == ']') {
                pop();
                return Op::EndArray;
            }
            return fail(c, "after array element");
    }
    // Reached only for a Parse value outside the three cases above.
    return fail(c, "");
}

// Go records an error for a non-space byte after the top-level value but
// still reports the value as ended; the decoder ignores that error, so it is
// not kept here.
Scanner::Op Scanner::stepEndTop(unsigned char) { return Op::End; }

Scanner::Op Scanner::stepZero(unsigned char c) {
    if (c == '.') {
        step_ = Step::Dot;
        return Op::Continue;
    }
    if (c == 'e' || c == 'E') {
        step_ = Step::E;
        return Op::Continue;
    }
    return stepEndValue(c);
}

// At least one exponent digit is required, so 1e+ followed by anything else fails here.
Scanner::Op Scanner::stepESign(unsigned char c) {
    if (isDigit(c)) {
        step_ = Step::E0;
        return Op::Continue;
    }
    return fail(c, "in exponent of numeric literal");
}

// Each letter of true, false and null has its own step. The last letter moves to EndValue, so at
// top level truex ends the value at x.
Scanner::Op Scanner::stepLiteral(unsigned char c, char expected, Step next, const char* context) {
    if (c == static_cast<unsigned char>(expected)) {
        step_ = next;
        return Op::Continue;
    }
    return fail(c, context);
}

Scanner::Op Scanner::step(unsigned char c) {
    switch (step_) {
        case Step::BeginValueOrEmpty:
            if (isSpace(c)) return Op::SkipSpace;
            // A ']' right after '[' is handed to stepEndValue, where the ArrayValue state accepts
            // it and pops, so [] is valid while [1,] is not.
            if (c == ']') return stepEndValue(c);
            return stepBeginValue(c);
        case Step::BeginValue: return stepBeginValue(c);
        case Step::BeginStringOrEmpty:
            if (isSpace(c)) return Op::SkipSpace;
            // The open level is switched to ObjectValue first because stepEndValue accepts '}'
            // only in that state; {} closes, while {"a":1,} still fails at the brace.
            if (c == '}') {
                parseState_.back() = Parse::ObjectValue;
                return stepEndValue(c);
            }
            return stepBeginString(c);
        case Step::BeginString: return stepBeginString(c);
        case Step::EndValue: return stepEndValue(c);
        case Step::EndTop: return stepEndTop(c);
        case Step::InString:
            if (c == '"') {
                step_ = Step::EndValue;
                return Op::Continue;
            }
            if (c == '\\') {
                step_ = Step::InStringEsc;
                return Op::Continue;
            }
            // Raw control bytes are rejected inside strings; bytes 0x80 and up pass without any
            // UTF-8 check.
            if (c < 0x20) return fail(c, "in string literal");
            return Op::Continue;
        case Step::InStringEsc:
            switch (c) {
                case 'b': case 'f': case 'n': case 'r': case 't': case '\\': case '/': case '"':
                    step_ = Step::InString;
                    return Op::Continue;
                case 'u':
                    step_ = Step::InStringEscU;
                    return Op::Continue;
                default: return fail(c, "in string escape code");
            }
        case Step::InStringEscU:
        case Step::InStringEscU1:
        case Step::InStringEscU12:
        case Step::InStringEscU123:
            if (!isHex(c)) return fail(c, "in \\u hexadecimal character escape");
            // Four hex digits are counted by four states, and the fourth returns to InString.
            step_ = step_ == Step::InStringEscU     ? Step::InStringEscU1
                    : step_ == Step::InStringEscU1  ? Step::InStringEscU12
                    : step_ == Step::InStringEscU12 ? Step::InStringEscU123
                                                    : Step::InString;
            return Op::Continue;
        case Step::Neg:
            if (c == '0') {
                step_ = Step::Zero;
                return Op::Continue;
            }
            if (c >= '1' && c <= '9') {
                step_ = Step::One;
                return Op::Continue;
            }
            return fail(c, "in numeric literal");
        case Step::One:
            if (isDigit(c)) return Op::Continue;
            return stepZero(c);
        case Step::Zero: return stepZero(c);
        case Step::Dot:
            // A decimal point needs a digit after it, so 1. followed by anything else fails here.
            if (isDigit(c)) {
                step_ = Step::Dot0;
                return Op::Continue;
            }
            return fail(c, "after decimal point in numeric literal");
        case Step::Dot0:
            if (isDigit(c)) return Op::Continue;
            if (c == 'e' || c == 'E') {
                step_ = Step::E;
                return Op::Continue;
            }
            return stepEndValue(c);
        case Step::E:
            if (c == '+' || c == '-') {
                step_ = Step::ESign;
                return Op::Continue;
            }
            return stepESign(c);
        case Step::ESign: return stepESign(c);
        case Step::E0:
            if (isDigit(c)) return Op::Continue;
            return stepEndValue(c);
        case Step::T: return stepLiteral(c, 'r', Step::Tr, "in literal true (expecting 'r')");
        case Step::Tr: return stepLiteral(c, 'u', Step::Tru, "in literal true (expecting 'u')");
        case Step::Tru: return stepLiteral(c, 'e', Step::EndValue, "in literal true (expecting 'e')");
        case Step::F: return stepLiteral(c, 'a', Step::Fa, "in literal false (expecting 'a')");
        case Step::Fa: return stepLiteral(c, 'l', Step::Fal, "in literal false (expecting 'l')");
        case Step::Fal: return stepLiteral(c, 's', Step::Fals, "in literal false (expecting 's')");
        case Step::Fals: return stepLiteral(c, 'e', Step::EndValue, "in literal false (expecting 'e')");
        case Step::N: return stepLiteral(c, 'u', Step::Nu, "in literal null (expecting 'u')");
        case Step::Nu: return stepLiteral(c, 'l', Step::Nul, "in literal null (expecting 'l')");
        case Step::Nul: return stepLiteral(c, 'l', Step::EndValue, "in literal null (expecting 'l')");
        // Once fail has run, every byte returns Error.
        case Step::Error: return Op::Error;
    }
    return Op::Error;
}

}  // namespace vellumo::json
