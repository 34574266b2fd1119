// The clock, local time and file operations of the Win32 seam.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

#include "link/platform.h"
#include "tests/win32/wine_serial.h"

namespace velmora::testing {
namespace {

// Runs the platform object from os::Native() against sources that do not depend on it: the steady
// clock, the C runtime's calendar functions and C++ file streams. The tests share no state; the
// file test works in a temporary directory that it removes before and after.
TEST(Win32Platform, TickCounterFollowsSleep) {
    os::Platform& platform = os::Native();
    const std::uint32_t before = platform.TickMs();
    const auto start = Clock::now();
    platform.SleepMs(200);
    // Unsigned subtraction keeps the difference right when the counter wraps between the two
    // reads: 0x10 - 0xFFFFFFF0 gives 0x20.
    const std::uint32_t ticks = platform.TickMs() - before;
    EXPECT_GE(MsSince(start), 195);
    EXPECT_GE(ticks, 180u);
    EXPECT_LT(ticks, 450u);
}

TEST(Win32Platform, LocalTimeIsTheCrtsLocalTime) {
    const std::time_t crt = std::time(nullptr);
    const os::LocalTime now = os::Native().Now();
    std::tm local{};
    local.tm_year = now.year - 1900;
    local.tm_mon = now.month - 1;
    local.tm_mday = now.day;
    local.tm_hour = now.hour;
    local.tm_min = now.minute;
    local.tm_sec = now.second;
    // -1 has mktime decide from the date whether daylight saving applies; a fixed 0 could be an
    // hour off.
    local.tm_isdst = -1;
    EXPECT_LE(std::abs(std::difftime(std::mktime(&local), crt)), 2.0);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
}

TEST(Win32Platform, FileProbeAndAppend) {
    namespace fs = std::filesystem;
    const fs::path directory = fs::temp_directory_path() / "velmora-file-test";
    fs::remove_all(directory);
    fs::create_directories(directory);
    os::Platform& platform = os::Native();
    // Names are UTF-8.
    const std::u8string wide = directory.u8string() + u8"\\pr\u00fcfung-\u65e5.txt";
    const fs::path name(wide);
    const std::string utf8(wide.begin(), wide.end());
    EXPECT_FALSE(platform.FileReadable(utf8.c_str()));
    ASSERT_TRUE(platform.FileAppendLine(utf8.c_str(), "one\n", 4));
    ASSERT_TRUE(platform.FileAppendLine(utf8.c_str(), "two\n", 4));
    EXPECT_TRUE(fs::exists(name));
    {
        std::ofstream holder(name, std::ios::app);  // held open for writing meanwhile
        EXPECT_TRUE(platform.FileReadable(utf8.c_str()));
    }
    std::ifstream file(name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    // Each call passed four bytes ending in a bare \n, so the \r seen here was added by the
    // append.
    EXPECT_EQ(text, "one\r\ntwo\r\n");
    // Windows does not delete a file that this stream still holds open, so the close comes before
    // remove_all.
    file.close();
    EXPECT_FALSE(
        platform.FileAppendLine((directory / "missing" / "x.log").string().c_str(), "x\n", 2));
    fs::remove_all(directory);
}

}  // namespace
}  // namespace velmora::testing
