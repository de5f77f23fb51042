/*
 * Writes every reply as compact JSON and reads JSON request bodies. readJSON reads the body in
 * chunks into one buffer and feeds only the new bytes to a Scanner, which keeps its state across
 * calls. It stops as soon as the scanner reports the first value complete or failed, and passes
 * just the scanned prefix to decodeObject.
 */
#include "json/reply.h"

#include <algorithm>
#include <string>

#include "json/decode.h"
#include "json/encode.h"
#include "json/scanner.h"

namespace vellumo {

namespace {
// A 1 MiB cap on what readJSON buffers, read in 64 KiB chunks, so at most 16 full chunks.
constexpr std::size_t bodyLimit = 1 << 20;
constexpr std::size_t readChunk = 64 * 1024;
}  // namespace

void jsonOut(http::ResponseWriter& w, int status, const jmap& value) {
    std::string body;
    json::appendEncoded(body, value);
    body += '\n';
    w.header().set("Content-Type", "application/json; charset=utf-8");
    w.header().set("Cache-Control", "no-store");
    w.writeHeader(status);
    (void)w.write(body);
}

void errOut(http::ResponseWriter& w, int status, std::string_view message) {
    jsonOut(w, status, jmap{{"error", std::string(message)}, {"ok", false}});
}

Result<jmap> readJSON(http::Request& request) {
    // Reading stops where the first value ends, like a streaming decoder: a
    // client that sends its object and then waits is answered at once.
    json::Scanner scanner;
    std::string text;
    auto state = json::Scanner::State::More;
    while (state == json::Scanner::State::More) {
        // At the cap, finish decides: a value that only lacked an ending byte, such as a top-level
        // number, still completes, while an oversized object fails with unexpected EOF.
        if (text.size() >= bodyLimit) {
            state = scanner.finish();
            break;
        }
        const std::size_t before = text.size();
        text.resize(before + std::min(readChunk, bodyLimit - before));
        // A request without a body reads as zero bytes, which ends in the EOF error from finish.
        auto got = request.body ? request.body->read(text.data() + before, text.size() - before)
                                : Result<std::size_t>(std::size_t{0});
        if (!got) return got.error();
        text.resize(before + *got);
        state = *got == 0 ? scanner.finish()
                          : scanner.feed(std::string_view(text).substr(before));
    }
    if (state == json::Scanner::State::Failed) return makeError(scanner.error());
    // Bytes read past the value in the same chunk are dropped: for {"a":1} junk, consumed() is 7
    // and decodeObject sees only the object.
    return json::decodeObject(std::string_view(text).substr(0, scanner.consumed()));
}

}  // namespace vellumo
