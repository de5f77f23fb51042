// Reading the dates of conditional requests.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "http/content_time.h"

namespace vellumo::http {
namespace {

// Each case pairs a header value with the seconds since 1970 that parseHttpTime gives, or nullopt
// where it refuses the text. The accepted shapes are the comma form with a four-digit year, the
// dashed form with a full weekday and a two-digit year, and the form that ends in the year.
TEST(ParseHttpTime, ReadsTheThreeForms) {
    constexpr std::int64_t nov6 = 784111777;  // 1994-11-06 08:49:37 UTC
    struct Case {
        std::string text;
        std::optional<std::int64_t> seconds;
    };
    // The dashed form still gives nov6 with zone PST or GMT+3, so those zones move nothing, while
    // GMT+24 is refused. The two-digit year 69 gives a negative count, a date before 1970. 29 Feb
    // passes in 2000 but not in 1900, which is no leap year.
    const Case cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", nov6},
        {"Sunday, 06-Nov-94 08:49:37 GMT", nov6},
        {"Sun Nov  6 08:49:37 1994", nov6},
        {"Sun Nov 6 08:49:37 1994", nov6},
        {"sun, 06 NOV 1994 08:49:37 GMT", nov6},
        // The weekday is checked for being a weekday, not for being right.
        {"Mon, 06 Nov 1994 08:49:37 GMT", nov6},
        {"Sun,  06  Nov 1994 8:49:37 GMT", nov6},
        {"Sun, 06 Nov 1994 08:49:37.999 GMT", nov6},
        {"Sunday, 06-Nov-94 08:49:37 PST", nov6},
        {"Sunday, 06-Nov-94 08:49:37 GMT+3", nov6},
        {"Thursday, 06-Nov-69 08:49:37 UTC", -4806623},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Wed, 31 Dec 1969 23:59:59 GMT", -1},
        {"Tue, 29 Feb 2000 12:00:00 GMT", 951825600},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {" Sun, 06 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 GMT ", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37 gmt", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:37", std::nullopt},
        {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 94 08:49:37 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:60:00 GMT", std::nullopt},
        {"Sun, 06 Nov 1994 08:49:60 GMT", std::nullopt},
        {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Mon, 29 Feb 1900 08:49:37 GMT", std::nullopt},
        {"Sun, 00 Nov 1994 08:49:37 GMT", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 gmt", std::nullopt},
        {"Sunday, 06-Nov-94 08:49:37 GMT+24", std::nullopt},
        {"Sun, 06-Nov-94 08:49:37 GMT", std::nullopt},
    };
    // The quotes around the text make the cases with a leading or trailing blank readable in a
    // failure message.
    for (const auto& c : cases) EXPECT_EQ(parseHttpTime(c.text), c.seconds) << '"' << c.text << '"';
}

}  // namespace
}  // namespace vellumo::http
