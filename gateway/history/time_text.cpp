/*
 * Converts between milliseconds since 1970 and RFC 3339 text, leaving the calendar arithmetic to
 * CivilFromDays and DaysFromCivil. FormatTime splits the number into whole days and a rest within
 * the day. ParseTime takes plain digits as milliseconds, or else a date, time and zone, whose
 * fields it checks before it adds them up and removes the offset.
 */
#include "gateway/history/time_text.h"

#include <cstdio>
#include <regex>

#include "codecs/calendar/civil_date.h"

namespace velmora::gateway::history {
using calendar::CivilFromDays;
using calendar::DaysFromCivil;

std::string FormatTime(std::int64_t ms) {
    std::int64_t days = ms / 86400000;
    std::int64_t rest = ms % 86400000;
    // Division rounds toward zero, so a time before 1970 leaves a negative rest and needs a day
    // borrowed: -1 gives day 0 and rest -1, then day -1 and rest 86399999, which is
    // 1969-12-31T23:59:59.999Z.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    const calendar::CivilDate date = CivilFromDays(days);
    char text[40];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(date.year), date.month, date.day,
                  static_cast<long long>(rest / 3600000), static_cast<long long>(rest / 60000 % 60),
                  static_cast<long long>(rest / 1000 % 60), static_cast<long long>(rest % 1000));
    return text;
}

std::optional<std::int64_t> ParseTime(const std::string& text) {
    if (text.empty() || text.size() > 40) return std::nullopt;
    if (text.find_first_not_of("0123456789") == std::string::npos) {
        // Fifteen digits fit easily in 64 bits, so stoll cannot throw for range.
        if (text.size() > 15) return std::nullopt;
        return std::stoll(text);
    }
    // Seconds and fraction may be left out, the zone may not.
    static const std::regex kTime(
        R"((\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?([Zz]|[+-]\d{2}:\d{2}))");
    std::smatch match;
    if (!std::regex_match(text, match, kTime)) return std::nullopt;
    const int year = std::stoi(match[1]);
    const unsigned month = static_cast<unsigned>(std::stoi(match[2]));
    const unsigned day = static_cast<unsigned>(std::stoi(match[3]));
    const int hour = std::stoi(match[4]);
    const int minute = std::stoi(match[5]);
    const int second = match[6].matched ? std::stoi(match[6]) : 0;
    if (year < 1970 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 ||
        second > 59) {
        return std::nullopt;
    }
    static const unsigned kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month was checked above, so the index stays within the table. The table allows 29 days
    // in February, hence the extra test for leap years.
    if (day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
    std::int64_t ms =
        DaysFromCivil(year, month, day) * 86400000 + ((hour * 60LL + minute) * 60 + second) * 1000;
    if (match[7].matched) {
        std::string fraction = match[7].str();
        // Pads or cuts to three digits: "5" becomes "500", and "1239" becomes "123", cut and not
        // rounded.
        fraction.resize(3, '0');
        ms += std::stoi(fraction.substr(0, 3));
    }
    const std::string zone = match[8];
    if (zone != "Z" && zone != "z") {
        const int hours = std::stoi(zone.substr(1, 2));
        const int minutes = std::stoi(zone.substr(4, 2));
        if (hours > 23 || minutes > 59) return std::nullopt;
        const std::int64_t offset = (hours * 60LL + minutes) * 60000;
        // A positive offset is ahead of UTC, so it is subtracted: 10:00+02:00 is 08:00Z.
        ms += zone[0] == '+' ? -offset : offset;
    }
    return ms;
}

}  // namespace velmora::gateway::history
