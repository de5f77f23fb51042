#pragma once
// Finds where the first JSON value in a byte stream ends, checking its syntax
// on the way, without needing the whole stream at once: a request body can
// be fed as it arrives and reading can stop right after the value, as Go's
// json.Decoder does. Error texts are Go's, word for word, because clients
// see them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::json {

class Scanner {
public:
    enum class State { More, Complete, Failed };

    // Consumes bytes up to the end of the first value. A number, string or
    // literal at the top level is known to be over only when the byte after
    // it arrives (or at finish()); that byte is looked at but not counted in
    // consumed(). Once Complete or Failed, further bytes are ignored.
    State feed(std::string_view bytes);
    // No more input. Completes a top-level number or literal that ran to the
    // end; fails with "EOF" when only white space came, "unexpected EOF" when
    // the value was cut short.
    State finish();

    State state() const { return state_; }
    // Once Complete: bytes from the start of the stream to the end of the
    // value, leading white space included.
    std::size_t consumed() const { return consumed_; }
    // Once Failed: the message Go's decoder gives.
    const std::string& error() const { return error_; }

    // How deep containers may nest, as in Go.
    static constexpr std::size_t maxDepth = 10000;

private:
    enum class Step : std::uint8_t {
        BeginValueOrEmpty, BeginValue, BeginStringOrEmpty, BeginString, EndValue, EndTop,
        InString, InStringEsc, InStringEscU, InStringEscU1, InStringEscU12, InStringEscU123,
        Neg, One, Zero, Dot, Dot0, E, ESign, E0,
        T, Tr, Tru, F, Fa, Fal, Fals, N, Nu, Nul, Error,
    };
    enum class Op : std::uint8_t {
        Continue, BeginLiteral, BeginObject, ObjectKey, ObjectValue, EndObject,
        BeginArray, ArrayValue, EndArray, SkipSpace, End, Error,
    };
    enum class Parse : std::uint8_t { ObjectKey, ObjectValue, ArrayValue };

    Op step(unsigned char c);
    Op stepBeginValue(unsigned char c);
    Op stepBeginString(unsigned char c);
    Op stepEndValue(unsigned char c);
    Op stepEndTop(unsigned char c);
    Op stepZero(unsigned char c);
    Op stepESign(unsigned char c);
    Op stepLiteral(unsigned char c, char expected, Step next, const char* context);
    Op push(unsigned char c, Parse parse, Op success);
    void pop();
    Op fail(unsigned char c, std::string_view context);

    Step step_ = Step::BeginValue;
    std::vector<Parse> parseState_;
    bool sawNonSpace_ = false;
    State state_ = State::More;
    std::size_t offset_ = 0;  // bytes fed so far, up to the end of the value
    std::size_t consumed_ = 0;
    std::string error_;
};

// The character as Go's scanner names it in an error: the byte taken as a
// code point, quoted the way strconv.Quote would, between single quotes.
std::string quoteChar(unsigned char c);

}  // namespace vellumo::json
