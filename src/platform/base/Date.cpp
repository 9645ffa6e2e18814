/*
 * Reads the clock and converts dates to and from ISO 8601 text. Both directions go through a count
 * of days since 1970, using a pair of calendar functions that undo each other, so neither the
 * system's time zone nor its calendar functions take part. Reading is strict: a small cursor moves
 * through the text, and any leftover or missing part gives no date.
 */
#include "platform/base/Date.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace veradon {
namespace {

// Days from 1970-01-01 to the given proleptic Gregorian civil date (H. Hinnant's algorithm).
constexpr long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end of the year; January and
    // February belong to the year before.
    y -= m <= 2;
    // Rounds down for negative years too, so the year within the 400-year era stays in 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. For 2000-03-01 this is 0 in era 5, and the result is 5
    // * 146097 - 719468 = 11017.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

// The inverse of daysFromCivil: 11017 gives era 5, day 0, and so 2000-03-01.
constexpr Civil civilFromDays(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing by 365. On an era's last day, 146096, this gives
    // 145999 / 365 = 399; the last term keeps it from reaching 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

// Reads exactly `count` digits, without sign or spaces. On failure neither `pos` nor `out`
// changes.
bool readDigits(std::string_view text, size_t& pos, size_t count, long long& out) {
    if (pos + count > text.size()) return false;
    long long value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool expect(std::string_view text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

} // namespace

Date Date::now() {
    const auto since1970 = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch());
    return fromSecondsSince1970(since1970.count());
}

std::string Date::iso8601() const {
    // Clamped before the conversion to an integer, which is undefined for values out of its range;
    // the bounds lie far beyond any year a file or a clock can carry.
    constexpr double kLimit = 1e15; // about 31.7 million years either side of 1970
    double whole = std::floor(secondsSince1970());
    // Infinities become the limits and NaN becomes 0, that is 1970, because clamping would let NaN
    // through to the conversion.
    if (!std::isfinite(whole)) whole = whole > 0 ? kLimit : (whole < 0 ? -kLimit : 0);
    const auto total = static_cast<long long>(std::clamp(whole, -kLimit, kLimit));
    long long days = total / 86400;
    long long rest = total % 86400;
    // Division truncates towards zero, so times before 1970 need a borrowed day: -1 second becomes
    // day -1 and 86399, which is 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += 86400;
        days -= 1;
    }
    const Civil c = civilFromDays(days);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02lld:%02lld:%02lldZ", c.year, c.month, c.day, rest / 3600,
                  (rest / 60) % 60, rest % 60);
    return buffer;
}

std::optional<Date> Date::fromIso8601(std::string_view text) {
    size_t pos = 0;
    long long year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, pos, 4, year) || !expect(text, pos, '-') || !readDigits(text, pos, 2, month) ||
        !expect(text, pos, '-') || !readDigits(text, pos, 2, day) || !expect(text, pos, 'T') ||
        !readDigits(text, pos, 2, hour) || !expect(text, pos, ':') || !readDigits(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !readDigits(text, pos, 2, second)) {
        return std::nullopt;
    }
    // Second 60 is let in for leap seconds; 23:59:60 comes out as midnight of the next day.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    double fraction = 0;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        double scale = 0.1;
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // ".25" adds 2 * 0.1 and 5 * 0.01.
            fraction += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }
    long long offsetSeconds = 0;
    if (pos < text.size() && text[pos] == 'Z') {
        ++pos;
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        long long oh, om;
        if (!readDigits(text, pos, 2, oh)) return std::nullopt;
        if (pos < text.size() && text[pos] == ':') ++pos;
        if (!readDigits(text, pos, 2, om)) return std::nullopt;
        // Subtracted below, since a local time ahead of UTC is later on the clock: 12:00+02:00 is
        // 10:00 UTC.
        offsetSeconds = sign * (oh * 3600 + om * 60);
    } else {
        // A time without a zone is refused, not taken as UTC or local.
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    const long long days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    const long long seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    return fromSecondsSince1970(static_cast<double>(seconds) + fraction);
}

} // namespace veradon
