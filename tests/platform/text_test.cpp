#include <gtest/gtest.h>

#include "platform/text.h"

namespace vellumo::platform {
namespace {

TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        std::string in, out;
    };
    for (const Case& c : std::vector<Case>{
             {"", ""},
             {" \t\r\n\v\fa b\t ", "a b"},
             {"\xc2\x85x\xc2\xa0", "x"},                          // U+0085, U+00A0
             {"\xe3\x80\x80x\xe2\x80\x8a\xe2\x80\xa9", "x"},      // U+3000, U+200A, U+2029
             {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},                  // U+200B is not white space
             {"\xc0\xa0x\xc0\xa0", "\xc0\xa0x\xc0\xa0"},          // overlong spaces stay
             {"\xa0x", "\xa0x"},                                  // a stray continuation byte stays
             {"x\xe3\x80", "x\xe3\x80"},                          // a cut-off sequence stays
             {"  ", ""},
         }) {
        EXPECT_EQ(trimSpace(c.in), c.out) << c.in;
    }
}

}  // namespace
}  // namespace vellumo::platform
