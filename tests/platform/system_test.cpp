/*
 * Checks that osArch gives an "os/arch" pair drawn from fixed name sets (exactly "linux/amd64" on
 * x86-64 Linux), and that localTimestamp has the "YYYY/MM/DD HH:MM:SS" shape.
 */
#include "platform/system.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace vellumo::platform {
namespace {

TEST(OsArch, UsesGoNames) {
    std::string value(osArch());
    std::size_t slash = value.find('/');
    ASSERT_NE(slash, std::string::npos) << value;
    EXPECT_TRUE((std::set<std::string>{"linux", "windows", "darwin"}.contains(value.substr(0, slash)))) << value;
    EXPECT_TRUE((std::set<std::string>{"amd64", "arm64", "386"}.contains(value.substr(slash + 1)))) << value;
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(value, "linux/amd64");
#endif
}

TEST(LocalTimestamp, HasTheLogLineShape) {
    std::string stamp = localTimestamp();
    // The digit ranges only check the shape, not a real date: a day of "39" or a seconds value of
    // "65" would still pass.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}/(0[1-9]|1[0-2])/[0-3]\d [0-2]\d:[0-5]\d:[0-6]\d)")))
        << stamp;
}

}  // namespace
}  // namespace vellumo::platform
