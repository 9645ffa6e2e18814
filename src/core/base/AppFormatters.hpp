#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.hpp"

namespace veradon {

// The number, size, date and duration texts shown to the user. Percent, byte-count numbers and
// dates follow a locale: `locale` is an ICU locale identifier ("de_DE"); empty means the locale of
// the language chosen in the settings (L10n::localeIdentifier), or the session's locale (ICU's
// default, taken from the session's locale variables) when the choice is the system's language.
// Digits are Latin in every locale, like the counts L10n fills into texts: a line holds one digit
// system. Machine texts (ids, logs, JSON) never go through these.
//
// Threading: every function may be called from any thread.
class AppFormatters {
public:
    // The fraction as a whole percent in the locale (0.456 -> "46%" in English, halves to even);
    // when the formatter gives nothing, the truncated integer of fraction × 100 followed by "%".
    static std::string percent(double fraction, std::string_view locale = {});

    // The number with exactly `fractionDigits` decimals of its exact value (8.45 is a little less in
    // binary and gives "8.4"), with the locale's decimal separator and without grouping: 0.7 gives
    // "0,7" in Italian. Rates and other measured values shown beside sizes
    // and percentages go through this, so that a window writes one decimal separator.
    static std::string decimal(double value, int fractionDigits, std::string_view locale = {});

    // A clock text with hundredths: "mm:ss.hh" under one hour, "h:mm:ss.hh" from one hour on;
    // "--:--" for a value that is not finite. Not localized.
    static std::string duration(double seconds);

    // A byte count, decimal units (1 KB = 1000 bytes):
    //  - 0 gives "Zero KB"; 1 (or -1) gives "1 byte"; other counts below 1000 give "<n> bytes";
    //  - otherwise the largest unit of KB, MB, GB, TB, PB, EB in which the count is at least 1,
    //    rounded half away from zero to 0 decimals for KB, 1 for MB and 2 from GB on, trailing zeros
    //    dropped; a count that rounds to 1000 of a unit is written in the next unit
    //    (999,500 bytes -> "1 MB"). The number is written in the locale ("1,5 MB" in German).
    // The texts go through L10n ("Zero KB", "%@ byte", "%@ bytes", "%@ KB", ...).
    static std::string fileSize(std::int64_t bytes, std::string_view locale = {});

    // The date with the medium date style and the short time style of the locale, in `timeZone`
    // (an Olson name such as "Europe/Rome"; empty means the system's time zone).
    static std::string dateTime(Date date, std::string_view locale = {}, std::string_view timeZone = {});
};

// A confidence limited to 0...1: below 0 gives 0, above 1 gives 1, not-a-number gives 0.
inline double clampedConfidence(double value) {
    if (std::isnan(value)) return 0;
    return std::clamp(value, 0.0, 1.0);
}

// None when the collection is empty, else the collection itself.
template <typename Collection>
std::optional<Collection> nilIfEmpty(Collection collection) {
    if (collection.empty()) return std::nullopt;
    return collection;
}

} // namespace veradon
