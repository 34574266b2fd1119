#include "sim/real_time_clock.h"

#include <chrono>

namespace velmora::sim {
namespace {
// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

const std::int64_t kEpoch2000 = DaysFromCivil(2000, 1, 1) * 86400;
}  // namespace

RealTimeClock::RealTimeClock() : set_at_(Clock::now()) {
    const auto since_1970 = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    seconds_at_set_ = since_1970.count() - kEpoch2000;
}

bool RealTimeClock::Set(const std::array<std::uint8_t, 6>& f, TimePoint now) {
    const unsigned month = f[1], day = f[2];
    if (month < 1 || month > 12 || day < 1 || f[3] > 23 || f[4] > 59 || f[5] > 59) return false;
    const std::int64_t year = 2000 + f[0];
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(DaysFromCivil(year, month, day), y, m, d);
    if (y != year || m != month || d != day) return false;  // e.g. 31 April
    seconds_at_set_ =
        DaysFromCivil(year, month, day) * 86400 - kEpoch2000 + f[3] * 3600L + f[4] * 60L + f[5];
    set_at_ = now;
    return true;
}

std::array<std::uint8_t, 6> RealTimeClock::Read(TimePoint now) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - set_at_).count();
    const std::int64_t total = seconds_at_set_ + (elapsed > 0 ? elapsed : 0) + kEpoch2000;
    const std::int64_t days = total / 86400;
    const std::int64_t rest = total % 86400;
    std::int64_t y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(days, y, m, d);
    return {static_cast<std::uint8_t>((y - 2000) & 0xFF),
            static_cast<std::uint8_t>(m),
            static_cast<std::uint8_t>(d),
            static_cast<std::uint8_t>(rest / 3600),
            static_cast<std::uint8_t>(rest / 60 % 60),
            static_cast<std::uint8_t>(rest % 60)};
}

}  // namespace velmora::sim
