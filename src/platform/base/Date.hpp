#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace veradon {

// A point in time as seconds since 2001-01-01 00:00:00 UTC, held as a double. This reaches the
// "distant past" (year 1) and round-trips exactly through SQLite REAL columns and JSON numbers.
class Date {
public:
    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double kReferenceOffsetFrom1970 = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSince2001) : seconds_(secondsSince2001) {}

    static Date now();
    static constexpr Date fromSecondsSince1970(double seconds) { return Date(seconds - kReferenceOffsetFrom1970); }
    // The "distant past": a date in year 1, earlier than any file time.
    static constexpr Date distantPast() { return Date(-63114076800.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }

    constexpr double secondsSince2001() const { return seconds_; }
    constexpr double secondsSince1970() const { return seconds_ + kReferenceOffsetFrom1970; }

    constexpr Date addingSeconds(double s) const { return Date(seconds_ + s); }
    constexpr double secondsSince(Date other) const { return seconds_ - other.seconds_; }

    // ISO 8601 in UTC with whole seconds and "Z", e.g. "2026-12-12T15:04:05Z"; fractions are floored.
    std::string iso8601() const;
    // Reads "YYYY-MM-DDTHH:MM:SS" with an optional fraction and "Z" or a "+HH:MM"/"-HH:MM" offset.
    static std::optional<Date> fromIso8601(std::string_view text);

    constexpr auto operator<=>(const Date&) const = default;
    constexpr bool operator==(const Date&) const = default;

private:
    double seconds_ = 0;
};

} // namespace veradon
