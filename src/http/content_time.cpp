/*
 * Turns the text of an HTTP date into seconds since the Unix epoch. parseHttpTime tries three
 * whole-string parsers in turn. Each walks its own string_view from left to right with small
 * helpers that consume what they match from the front of that view and give nullopt when they
 * fail: lookup for names, skip for literal punctuation, number and the year readers, clock and
 * zone. Every parser ends in toSeconds, which also rejects dates that do not exist.
 */
#include "http/content_time.h"

#include <array>
#include <chrono>

namespace vellumo::http {
namespace {

constexpr std::array<std::string_view, 7> shortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> longDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isDigit(std::string_view s, std::size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

bool sameLetters(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x == y) continue;
        // Setting bit 0x20 folds 'A' to 'a'. The range check stops pairs such as '@' and '`',
        // which also differ only in that bit, from matching, so only letters ignore case. b is
        // read at every index of a, so it must be at least as long.
        x = static_cast<char>(x | 0x20);
        y = static_cast<char>(y | 0x20);
        if (x != y || x < 'a' || x > 'z') return false;
    }
    return true;
}

// The index of the first name in `names` that `value` starts with.
template <std::size_t N>
std::optional<int> lookup(std::string_view& value, const std::array<std::string_view, N>& names) {
    for (std::size_t i = 0; i < N; ++i) {
        // The first match wins, so "Sunday" checked against shortDays consumes only "Sun", and the
        // short-form parser then fails on the missing comma.
        if (value.size() >= names[i].size() && sameLetters(value.substr(0, names[i].size()), names[i])) {
            value.remove_prefix(names[i].size());
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::string_view withoutSpaces(std::string_view s) {
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
    return s;
}

// Consumes the literal `text`; a space in it matches one or more spaces.
bool skip(std::string_view& value, std::string_view text) {
    // A space in text also matches the end of value, so skip(v, " ") succeeds on an empty view. A
    // run of spaces in text counts as one.
    while (!text.empty()) {
        if (text[0] == ' ') {
            if (!value.empty() && value[0] != ' ') return false;
            text = withoutSpaces(text);
            value = withoutSpaces(value);
            continue;
        }
        if (value.empty() || value[0] != text[0]) return false;
        text.remove_prefix(1);
        value.remove_prefix(1);
    }
    return true;
}

// One or two digits; exactly two when `fixed`.
std::optional<int> number(std::string_view& value, bool fixed) {
    // Greedy: "123" yields 12 and leaves "3" for the caller's next check, while "7" yields 7
    // unless fixed.
    if (!isDigit(value, 0)) return std::nullopt;
    if (!isDigit(value, 1)) {
        if (fixed) return std::nullopt;
        int n = value[0] - '0';
        value.remove_prefix(1);
        return n;
    }
    int n = (value[0] - '0') * 10 + (value[1] - '0');
    value.remove_prefix(2);
    return n;
}

std::optional<int> longYear(std::string_view& value) {
    if (value.size() < 4) return std::nullopt;
    int year = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (!isDigit(value, i)) return std::nullopt;
        year = year * 10 + (value[i] - '0');
    }
    value.remove_prefix(4);
    return year;
}

// Two characters: two digits, or a sign and one digit. 69 and later are
// read as 19xx, the rest as 20xx.
std::optional<int> shortYear(std::string_view& value) {
    if (value.size() < 2) return std::nullopt;
    int year = 0;
    if (isDigit(value, 0) && isDigit(value, 1)) {
        year = (value[0] - '0') * 10 + (value[1] - '0');
    } else if ((value[0] == '+' || value[0] == '-') && isDigit(value, 1)) {
        year = value[0] == '-' ? -(value[1] - '0') : value[1] - '0';
    } else {
        return std::nullopt;
    }
    value.remove_prefix(2);
    // For example, "94" gives 1994, "05" gives 2005, and "-3" gives -3, which is below 69, so 2000
    // - 3 = 1997.
    return year >= 69 ? year + 1900 : year + 2000;
}

struct Clock {
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// "15:04:05", the hour with one or two digits, then an optional fraction.
std::optional<Clock> clock(std::string_view& value) {
    Clock c;
    auto hour = number(value, false);
    // Hours run 0–23 and minutes and seconds 0–59, so a leap second written as "60" is refused.
    if (!hour || *hour >= 24) return std::nullopt;
    c.hour = *hour;
    if (!skip(value, ":")) return std::nullopt;
    auto minute = number(value, true);
    if (!minute || *minute >= 60) return std::nullopt;
    c.minute = *minute;
    if (!skip(value, ":")) return std::nullopt;
    auto second = number(value, true);
    if (!second || *second >= 60) return std::nullopt;
    c.second = *second;
    // A '.' or ',' starts a fraction only when a digit follows. All its digits are consumed and
    // discarded, which truncates to the whole second.
    if (value.size() >= 2 && (value[0] == '.' || value[0] == ',') && isDigit(value, 1)) {
        std::size_t n = 2;
        while (isDigit(value, n)) ++n;
        value.remove_prefix(n);
    }
    return c;
}

// A sign and an hour offset up to 23; the length taken, or 0.
std::size_t signedOffsetLength(std::string_view value) {
    if (value.empty() || (value[0] != '+' && value[0] != '-')) return 0;
    std::size_t i = 1;
    std::uint64_t n = 0;
    // Leading zeros are allowed, so "+03" gives 3 and "-0005" gives 5. "+24" and "+123" pass 23
    // and give 0, as does a bare sign.
    while (isDigit(value, i)) {
        n = n * 10 + static_cast<std::uint64_t>(value[i] - '0');
        if (n > 23) return 0;
        ++i;
    }
    return i == 1 ? 0 : i;
}

// A zone abbreviation such as "GMT", "PST", "CEST", "GMT+3" or "+03".
bool zone(std::string_view& value) {
    // UTC is taken without any offset, so "UTC+3" leaves "+3" behind, and the dashed parser's
    // end-of-text check then fails.
    if (value.starts_with("UTC")) {
        value.remove_prefix(3);
        return true;
    }
    if (value.size() < 3) return false;
    std::size_t length = 0;
    if (value.starts_with("ChST") || value.starts_with("MeST")) {
        length = 4;
    } else if (value.starts_with("GMT")) {
        // An offset that signedOffsetLength refuses leaves the length at 3, so "GMT+99" consumes
        // only "GMT".
        length = 3 + signedOffsetLength(value.substr(3));
    } else if (value[0] == '+' || value[0] == '-') {
        length = signedOffsetLength(value);
    } else {
        // Otherwise the zone is an uppercase run of exactly three letters, four ending in T (or
        // "WITA"), or five with T fifth, as in "PST" or "CEST". A run of six letters matches none
        // of these.
        std::size_t upper = 0;
        while (upper < 6 && upper < value.size() && value[upper] >= 'A' && value[upper] <= 'Z') ++upper;
        if (upper == 3 || (upper == 4 && (value[3] == 'T' || value.starts_with("WITA"))) ||
            (upper == 5 && value[4] == 'T'))
            length = upper;
    }
    if (length == 0) return false;
    value.remove_prefix(length);
    return true;
}

// month is 1-based here. ok() rejects days such as 30 February, or 29 February in a non-leap year.
// For example, 1994-11-06 is day 9075, so 08:49:37 gives 9075 × 86400 + 31777 = 784111777.
std::optional<std::int64_t> toSeconds(int year, int month, int day, const Clock& c) {
    using namespace std::chrono;
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (day < 1 || !date.ok()) return std::nullopt;
    const std::int64_t days = sys_days{date}.time_since_epoch().count();
    return days * 86400 + c.hour * 3600 + c.minute * 60 + c.second;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::int64_t> fromImfFixdate(std::string_view v) {
    // The weekday name is consumed but never compared with the date. The day needs two digits, and
    // " GMT" must match exactly, letter case included, with nothing after it.
    if (!lookup(v, shortDays) || !skip(v, ", ")) return std::nullopt;
    auto day = number(v, true);
    if (!day || !skip(v, " ")) return std::nullopt;
    auto month = lookup(v, months);
    if (!month || !skip(v, " ")) return std::nullopt;
    auto year = longYear(v);
    if (!year || !skip(v, " ")) return std::nullopt;
    auto c = clock(v);
    if (!c || !skip(v, " GMT") || !v.empty()) return std::nullopt;
    return toSeconds(*year, *month + 1, *day, *c);
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<std::int64_t> fromDashedDate(std::string_view v) {
    if (!lookup(v, longDays) || !skip(v, ", ")) return std::nullopt;
    auto day = number(v, true);
    if (!day || !skip(v, "-")) return std::nullopt;
    auto month = lookup(v, months);
    if (!month || !skip(v, "-")) return std::nullopt;
    auto year = shortYear(v);
    if (!year || !skip(v, " ")) return std::nullopt;
    auto c = clock(v);
    if (!c || !skip(v, " ") || !zone(v) || !v.empty()) return std::nullopt;
    return toSeconds(*year, *month + 1, *day, *c);
}

// "Sun Nov  6 08:49:37 1994"
std::optional<std::int64_t> fromAsctime(std::string_view v) {
    // The day may have one digit or two. The skip after the month already swallows the padding in
    // "Nov  6", and the year must end the text.
    if (!lookup(v, shortDays) || !skip(v, " ")) return std::nullopt;
    auto month = lookup(v, months);
    if (!month || !skip(v, " ")) return std::nullopt;
    if (!v.empty() && v[0] == ' ') v.remove_prefix(1);
    auto day = number(v, false);
    if (!day || !skip(v, " ")) return std::nullopt;
    auto c = clock(v);
    if (!c || !skip(v, " ")) return std::nullopt;
    auto year = longYear(v);
    if (!year || !v.empty()) return std::nullopt;
    return toSeconds(*year, *month + 1, *day, *c);
}

}  // namespace

std::optional<std::int64_t> parseHttpTime(std::string_view text) {
    // Each parser gets its own copy of the view, so what a failed attempt consumed does not shift
    // the next one.
    if (auto t = fromImfFixdate(text)) return t;
    if (auto t = fromDashedDate(text)) return t;
    return fromAsctime(text);
}

}  // namespace vellumo::http
