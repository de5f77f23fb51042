#include "platform/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace vellumo::platform {
namespace {

TEST(RandomBytes, FillsTheWholeBufferWithFreshBytes) {
    std::array<std::uint8_t, 32> first{};
    std::array<std::uint8_t, 32> second{};
    randomBytes(first);
    randomBytes(second);
    EXPECT_NE(first, second);
    EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
}

TEST(RandomBytes, FillsLargeBuffersToTheEnd) {
    // Large requests may be answered in parts; every part must be filled.
    std::vector<std::uint8_t> buffer(1 << 20, 0);
    randomBytes(buffer);
    auto tail = std::span(buffer).last(64);
    EXPECT_FALSE(std::all_of(tail.begin(), tail.end(), [](std::uint8_t b) { return b == 0; }));
    auto zeros = std::count(buffer.begin(), buffer.end(), 0);
    EXPECT_LT(zeros, 8192);  // about 4096 expected from uniform bytes
}

TEST(RandomBytes, EmptyBufferIsFine) { randomBytes({}); }

}  // namespace
}  // namespace vellumo::platform
