/*
 * Writes a time point as a fixed-width HTTP date in GMT, dropping any fraction of a second.
 */
#include "http/date.h"

#include <cstdio>

namespace vellumo::http {

std::string formatHttpDate(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    static constexpr const char* dayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto secs = floor<seconds>(when);
    // Using floor rather than truncation keeps times before 1970 on the right day with a
    // non-negative time of day. c_encoding() counts from 0 for Sunday, matching dayNames. For
    // example, 784111777 s gives "Sun, 06 Nov 1994 08:49:37 GMT".
    const auto day = floor<std::chrono::days>(secs);
    const year_month_day ymd{day};
    const hh_mm_ss hms{secs - day};
    const weekday wd{day};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s, %02u %s %04d %02d:%02d:%02d GMT", dayNames[wd.c_encoding()],
                  static_cast<unsigned>(ymd.day()), months[static_cast<unsigned>(ymd.month()) - 1],
                  static_cast<int>(ymd.year()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
    return buf;
}

}  // namespace vellumo::http
