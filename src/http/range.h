#pragma once
// Range headers ("bytes=0-99,-500") and the multipart/byteranges body that
// answers a request for several ranges.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::http {

struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t length = 0;

    // "bytes 0-99/1234"
    std::string contentRange(std::uint64_t size) const;
};

enum class RangeProblem {
    none,
    malformed,  // "invalid range"
    noOverlap,  // every range starts at or after the end: "invalid range: failed to overlap"
};

struct RangeRequest {
    std::vector<ByteRange> ranges;  // in the order asked, clipped to the content
    RangeProblem problem = RangeProblem::none;
};

// Reads a Range header for content of `size` bytes (at most 2^63-1). An
// empty header asks for no range. Ranges are kept as asked: they may overlap
// or repeat, and "-0" asks for the empty range at the end.
RangeRequest parseRange(std::string_view header, std::uint64_t size);

// The text sent with a 416 reply for `problem`.
std::string_view rangeProblemText(RangeProblem problem);

// The total length of `ranges`, or `limit` + 1 once it exceeds `limit`.
std::uint64_t rangesLength(const std::vector<ByteRange>& ranges, std::uint64_t limit);

// The body of a multipart/byteranges reply: each part's head ahead of its
// bytes, then the closing delimiter.
class ByteRangesBody {
public:
    ByteRangesBody(std::string boundary, std::string contentType, std::uint64_t size);

    const std::string& boundary() const { return boundary_; }
    // The Content-Type of the whole reply.
    std::string mediaType() const;
    // The delimiter and header lines written ahead of the `index`th part.
    std::string partHead(std::size_t index, const ByteRange& range) const;
    // The delimiter that ends the body.
    std::string closing() const;
    // The length of the whole body.
    std::uint64_t length(const std::vector<ByteRange>& ranges) const;

private:
    std::string boundary_;
    std::string contentType_;
    std::uint64_t size_;
};

}  // namespace vellumo::http
