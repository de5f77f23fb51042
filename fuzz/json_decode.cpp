// Arbitrary request bodies: decoding must never crash, chunked scanning must
// agree with scanning all at once, and whatever decodes must encode to text
// that decodes back to the same object and the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/decode.h"
#include "json/encode.h"
#include "json/scanner.h"

namespace {

using vellumo::json::Scanner;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    Scanner whole;
    whole.feed(input);
    const Scanner::State state = whole.finish();

    // Chunk sizes taken from the input itself, so the fuzzer explores
    // boundaries along with content.
    Scanner chunked;
    std::size_t at = 0;
    std::size_t step = 0;
    while (at < input.size() && chunked.state() == Scanner::State::More) {
        const std::size_t chunk = 1 + static_cast<unsigned char>(input[step++ % input.size()]) % 7;
        chunked.feed(input.substr(at, chunk));
        at += chunk;
    }
    check(chunked.finish() == state);
    if (state == Scanner::State::Complete) {
        check(chunked.consumed() == whole.consumed());
        check(whole.consumed() <= input.size());
    } else {
        check(chunked.error() == whole.error());
        check(!whole.error().empty());
    }

    const auto first = vellumo::json::decodeFirstObject(input);
    if (!first.ok()) {
        check(!first.error().message.empty());
        // A syntax failure is the scanner's; other failures come after a
        // well-formed value.
        if (state == Scanner::State::Failed) check(first.error().message == whole.error());
        return 0;
    }
    check(state == Scanner::State::Complete);
    const auto scanned = vellumo::json::decodeObject(input.substr(0, whole.consumed()));
    check(scanned.ok() && *scanned == *first);

    const std::string encoded = vellumo::json::encode(*first);
    const auto second = vellumo::json::decodeFirstObject(encoded);
    check(second.ok());
    check(*second == *first);
    std::string again;
    vellumo::json::appendEncoded(again, *second);
    check(again == encoded);

    // The encoded form is exactly one complete value.
    Scanner reread;
    check(reread.feed(encoded) == Scanner::State::Complete);
    check(reread.consumed() == encoded.size());
    return 0;
}
