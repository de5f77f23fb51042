#pragma once
// Walks the parts of a multipart body as it streams in: the boundary lines,
// each part's header, each part's content. The rules and the error texts are
// those of Go's mime/multipart reader (with net/textproto for the part
// headers), so that a body is accepted or refused exactly as the platform
// does it. Content is handed out as views into one large buffer: bulk data is
// never looked at byte by byte, the boundary is searched for with a block
// search.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "http/headers.h"
#include "http/request.h"
#include "platform/result.h"

namespace vellumo::http::multipart {

// The platform's text for every limit of a form or a part header.
inline constexpr std::string_view messageTooLarge = "multipart: message too large";

struct PartHeader {
    Headers fields;  // names in canonical form ("Content-Disposition")
    // What the header costs by the platform's count: 400, plus per distinct
    // name its length and 200, plus the length of every value.
    std::int64_t cost = 0;
};

// How the body is read. Large blocks make bulk content cheap; tests and the
// fuzzer use small ones to see boundaries split across reads.
struct Buffering {
    // The buffer; it always holds at least two boundary lines more.
    std::size_t size = 512 * 1024;
    // A refill keeps reading until it has this much (or the body ends), so
    // that a socket handing over small pieces still gives large blocks.
    std::size_t refill = 128 * 1024;
};

class Reader {
public:
    Reader(BodyReader& body, std::string_view boundary, Buffering buffering = {});
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Skips the rest of the current part and reads the next part's header.
    // False at the end of the form: after the closing boundary line, and (as
    // the platform has it) when the body ends inside a part's header.
    // `maxHeaderCost` bounds the header's cost; `headerLinesLeft` is counted
    // down by each header line. Going over either fails with
    // messageTooLarge.
    Result<bool> nextPart(PartHeader& header, std::int64_t maxHeaderCost, std::int64_t& headerLinesLeft);

    // Up to `max` (> 0) bytes of the current part's content, as a view into
    // the reader's buffer valid until the next call; empty at the end of the
    // part. A body that ends before the part does fails with
    // "unexpected EOF"; a failing body passes on its error.
    Result<std::string_view> read(std::size_t max);

    // The body's own error (a read error, a size limit), once the parser
    // has needed bytes the failing body could not give: whatever the parser
    // then made of the cut-off text, this is the real reason.
    std::optional<Error> bodyFailure() const;

private:
    enum class Source { open, ended, failed };
    enum class Scan { more, boundary, sourceStopped };
    enum class LineStatus { ok, ended, failed, tooLarge };
    struct Line {
        std::string_view text;
        LineStatus status;
        bool bufferFull = false;
    };

    std::string_view buffered() const { return {buf_.get() + pos_, end_ - pos_}; }
    bool fill();
    std::string sourceError() const;

    Line readBoundaryLine();
    bool isFinalBoundary(std::string_view line) const;
    bool isDelimiterLine(std::string_view line);

    enum class HeaderEnd { part, formEnded };
    Result<HeaderEnd> readHeader(PartHeader& header, std::int64_t maxCost, std::int64_t& linesLeft);
    LineStatus readHeaderLine(std::string& line, std::int64_t limit);
    LineStatus readContinuedLine(std::string& out, std::int64_t limit, std::string& malformed);
    std::size_t skipSpace();

    std::pair<std::size_t, Scan> scanUntilBoundary(std::string_view window) const;
    int matchAfterPrefix(std::string_view window, std::string_view prefix) const;

    BodyReader& body_;
    std::unique_ptr<char[]> buf_;
    std::size_t capacity_;
    std::size_t refill_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    Source source_ = Source::open;
    std::string failure_;
    bool starved_ = false;  // the parser wanted more after the body failed

    std::string boundary_;
    std::string nl_ = "\r\n";
    std::string nlDashBoundary_;    // nl_ + "--" + boundary
    std::string dashBoundary_;      // "--" + boundary
    std::string dashBoundaryDash_;  // "--" + boundary + "--"
    int partsRead_ = 0;

    // The current part.
    enum class PartStop { none, boundary, failed };
    bool inPart_ = false;
    std::uint64_t partTotal_ = 0;     // content bytes handed out
    std::size_t partKnown_ = 0;       // buffered bytes known to be content
    bool partSourceStopped_ = false;  // the body could give no more while in this part
    PartStop partStop_ = PartStop::none;  // what follows the known bytes
    std::string partError_;
    std::string line_;  // scratch for header lines
    std::string continued_;
};

}  // namespace vellumo::http::multipart
