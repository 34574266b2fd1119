/*
 * Keeps a calendar clock as a count of seconds plus the time point at which that count held. The
 * constructor and Set store such a pair; Read adds the whole seconds gone by since then and splits
 * the sum into the six fields, so nothing has to tick between calls.
 */
#include "sim/real_time_clock.h"

#include <chrono>

#include "codecs/calendar/civil_date.h"

namespace velmora::sim {
namespace {
using calendar::CivilFromDays;
using calendar::DaysFromCivil;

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
    // A day past the month's end does not survive the trip to a day number and back: 31 April
    // returns as 1 May and fails the comparison.
    const calendar::CivilDate date = CivilFromDays(DaysFromCivil(year, month, day));
    if (date.year != year || date.month != month || date.day != day) return false;  // 31 April
    seconds_at_set_ =
        DaysFromCivil(year, month, day) * 86400 - kEpoch2000 + f[3] * 3600L + f[4] * 60L + f[5];
    set_at_ = now;
    return true;
}

std::array<std::uint8_t, 6> RealTimeClock::Read(TimePoint now) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - set_at_).count();
    // A `now` before `set_at_` counts as no time gone, so Read does not fall behind the time that
    // was set.
    const std::int64_t total = seconds_at_set_ + (elapsed > 0 ? elapsed : 0) + kEpoch2000;
    const std::int64_t days = total / 86400;
    const std::int64_t rest = total % 86400;
    const calendar::CivilDate date = CivilFromDays(days);
    return {static_cast<std::uint8_t>((date.year - 2000) & 0xFF),
            static_cast<std::uint8_t>(date.month),
            static_cast<std::uint8_t>(date.day),
            static_cast<std::uint8_t>(rest / 3600),
            static_cast<std::uint8_t>(rest / 60 % 60),
            static_cast<std::uint8_t>(rest % 60)};
}

}  // namespace velmora::sim
