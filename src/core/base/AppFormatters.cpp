/*
 * Formats numbers, percentages, durations, file sizes and dates for display, mostly through ICU's
 * C API. The locale-aware methods first resolve a locale, then open a formatter for that one call
 * and run it through a shared helper that handles buffer growth and conversion to UTF-8. A failure
 * in ICU is not reported to the caller: each method falls back to a plain, unlocalized text. Words
 * and units come from L10n, so the locale argument affects only the numbers and dates.
 */
#include "core/base/AppFormatters.hpp"

#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>
#include <vector>

#include "core/base/Localization.hpp"
#include "platform/base/Numbers.hpp"

namespace veradon {
namespace {

// ICU's C handles must be closed with their own functions; these deleters let unique_ptr do it on
// each return path.
struct NumberFormatCloser {
    void operator()(UNumberFormat* format) const { unum_close(format); }
};
struct DateFormatCloser {
    void operator()(UDateFormat* format) const { udat_close(format); }
};
using NumberFormat = std::unique_ptr<UNumberFormat, NumberFormatCloser>;
using DateFormat = std::unique_ptr<UDateFormat, DateFormatCloser>;

// The ICU locale a text is written in: the one asked for, else the chosen language's, else ICU's
// default (the session's). Its digits are always Latin ones, those of the counts L10n fills into the
// same line, so that a line never mixes two digit systems.
std::string resolvedLocale(std::string_view locale) {
    std::string identifier(locale);
    if (identifier.empty()) identifier = L10n::localeIdentifier();
    if (identifier.empty()) identifier = uloc_getDefault();
    // Keywords follow one "@" and are separated by ";": "de_DE" becomes "de_DE@numbers=latn",
    // while an identifier that already has an "@" gets ";numbers=latn" appended.
    return identifier + (identifier.find('@') == std::string::npos ? "@numbers=latn" : ";numbers=latn");
}

// Converts in two passes: the first has no output buffer and only measures, the second writes into
// a string of exactly that size.
std::optional<std::string> utf8(const std::vector<UChar>& text, int32_t length) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = 0;
    u_strToUTF8(nullptr, 0, &needed, text.data(), length, &status);
    // Overflow is the expected outcome of the measuring pass, so it does not count as a failure
    // here.
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    std::string out(static_cast<size_t>(needed), '\0');
    status = U_ZERO_ERROR;
    // With no room for a terminator ICU sets only a warning, which U_FAILURE lets through.
    u_strToUTF8(out.data(), needed, nullptr, text.data(), length, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

// Calls an ICU formatting function that writes UTF-16 into a buffer, growing the buffer once when
// it was too small; nullopt on failure or an empty result.
template <typename Write>
std::optional<std::string> formatted(Write write) {
    std::vector<UChar> buffer(64);
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = write(buffer.data(), static_cast<int32_t>(buffer.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the full length without the terminator, hence the extra
            // unit: a text of 100 units gets a buffer of 101. The callback therefore may run twice
            // and must give the same text both times.
            buffer.resize(static_cast<size_t>(length) + 1);
            continue;
        }
        if (U_FAILURE(status) || length <= 0) return std::nullopt;
        return utf8(buffer, length);
    }
    return std::nullopt;
}

// Returns null on failure, which callers test before use. The minimum of 0 fraction digits drops
// trailing zeros, so 1.0 reads "1".
NumberFormat openNumberFormat(UNumberFormatStyle style, const std::string& locale, int maxFractionDigits) {
    UErrorCode status = U_ZERO_ERROR;
    NumberFormat format(unum_open(style, nullptr, 0, locale.c_str(), nullptr, &status));
    if (U_FAILURE(status)) return nullptr;
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, 0);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, maxFractionDigits);
    return format;
}

// The "%@" in the format takes the localized number; fractionDigits is the most decimals shown for
// the unit.
struct ByteUnit {
    const char* format;
    int fractionDigits;
};

// KB, MB, GB, TB, PB, EB: unit i is 1000^(i+1) bytes.
constexpr std::array<ByteUnit, 6> kByteUnits{{
    {"%@ KB", 0},
    {"%@ MB", 1},
    {"%@ GB", 2},
    {"%@ TB", 2},
    {"%@ PB", 2},
    {"%@ EB", 2},
}};

// No overflow check: the exponent must stay at 18 or below to fit 64 bits. The largest used here
// is 16, for EB with 2 digits.
std::int64_t powerOfTen(int exponent) {
    std::int64_t value = 1;
    for (int i = 0; i < exponent; ++i) value *= 10;
    return value;
}

// bytes / divisor rounded half away from zero, in exact integer arithmetic.
std::int64_t roundedQuotient(std::int64_t bytes, std::int64_t divisor) {
    std::int64_t quotient = bytes / divisor;
    const std::int64_t remainder = bytes % divisor;
    const std::int64_t magnitude = remainder < 0 ? -remainder : remainder;
    // Comparing with divisor - magnitude avoids doubling the remainder, which could overflow.
    // Division truncates toward zero, so the step follows the sign of bytes: -1500 / 1000 gives -1
    // with remainder -500, then -2.
    if (magnitude >= divisor - magnitude) quotient += bytes < 0 ? -1 : 1;
    return quotient;
}

std::string localizedNumber(double value, int fractionDigits, const std::string& locale) {
    if (const NumberFormat format = openNumberFormat(UNUM_DECIMAL, locale, fractionDigits)) {
        unum_setAttribute(format.get(), UNUM_GROUPING_USED, 0);
        if (auto text = formatted([&](UChar* out, int32_t capacity, UErrorCode* status) {
                return unum_formatDouble(format.get(), value, out, capacity, nullptr, status);
            })) {
            return *text;
        }
    }
    return numbers::fixedDecimal(value, fractionDigits);
}

std::string twoDigits(std::int64_t value) {
    return value >= 0 && value < 10 ? "0" + numbers::decimal(value) : numbers::decimal(value);
}

} // namespace

std::string AppFormatters::decimal(double value, int fractionDigits, std::string_view locale) {
    // The digits of the exact value (as the C library rounds it), with the locale's separator.
    std::string text = numbers::fixedDecimal(value, fractionDigits);
    // Only the point is replaced; the digits stay as they are. "1.50" becomes "1,50" in German,
    // and keeps its point if ICU fails. Without a point there is nothing to localize.
    const auto point = text.find('.');
    if (point == std::string::npos) return text;
    if (const NumberFormat format = openNumberFormat(UNUM_DECIMAL, resolvedLocale(locale), fractionDigits)) {
        if (auto separator = formatted([&](UChar* out, int32_t capacity, UErrorCode* status) {
                return unum_getSymbol(format.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL, out, capacity, status);
            })) {
            text.replace(point, 1, *separator);
        }
    }
    return text;
}

std::string AppFormatters::percent(double fraction, std::string_view locale) {
    const std::string localeText = resolvedLocale(locale);
    // The percent style multiplies by 100 itself, so the fraction goes in unscaled: 0.25 reads as
    // 25 percent. The fallback below has to scale by hand.
    if (const NumberFormat format = openNumberFormat(UNUM_PERCENT, localeText, 0)) {
        if (auto text = formatted([&](UChar* out, int32_t capacity, UErrorCode* status) {
                return unum_formatDouble(format.get(), fraction, out, capacity, nullptr, status);
            })) {
            return *text;
        }
    }
    return numbers::decimal(numbers::truncatedInt64(fraction * 100)) + "%";
}

std::string AppFormatters::duration(double seconds) {
    if (!std::isfinite(seconds)) return "--:--";
    // Rounding to whole hundredths comes first, so a carry reaches every field: 59.999 becomes
    // 6000 hundredths and reads "01:00.00", not a seconds field of 60.
    const std::int64_t k = numbers::roundedInt64(seconds * 100);
    const std::int64_t hours = k / 360000;
    const std::int64_t minutes = (k / 100 - hours * 3600) / 60;
    const std::int64_t wholeSeconds = (k / 100) % 60;
    const std::int64_t hundredths = k % 100;
    // 360000 hundredths are one hour; below that the hours are left out. 75.5 seconds read
    // "01:15.50", and 3661.25 read "1:01:01.25".
    if (k < 360000) return twoDigits(minutes) + ":" + twoDigits(wholeSeconds) + "." + twoDigits(hundredths);
    return numbers::decimal(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(wholeSeconds) + "." +
           twoDigits(hundredths);
}

std::string AppFormatters::fileSize(std::int64_t bytes, std::string_view locale) {
    const std::string localeText = resolvedLocale(locale);
    if (bytes == 0) return L10n::tr("Zero KB");
    // Testing both bounds avoids negating bytes, which would overflow for the smallest 64-bit
    // value.
    if (bytes > -1000 && bytes < 1000) {
        const std::string number = localizedNumber(static_cast<double>(bytes), 0, localeText);
        return L10n::plural("%@ byte", "%@ bytes", bytes, {number});
    }
    size_t unit = 0;
    std::int64_t scaled = 0;
    for (; unit < kByteUnits.size(); ++unit) {
        const int digits = kByteUnits[unit].fractionDigits;
        // The quotient keeps the unit's decimals as whole digits: for MB the divisor is 10^5, so
        // 1550000 bytes give 16, meaning 1.6 MB.
        scaled = roundedQuotient(bytes, powerOfTen(3 * static_cast<int>(unit + 1) - digits));
        const std::int64_t magnitude = scaled < 0 ? -scaled : scaled;
        // The limit is tested after rounding, so no size shows as 1000 of a smaller unit: 999999
        // bytes round to 1000 KB, move on to MB, scale to 10 and read "1 MB". The last unit is
        // accepted whatever its size.
        if (magnitude < 1000 * powerOfTen(digits) || unit + 1 == kByteUnits.size()) break;
    }
    const int digits = kByteUnits[unit].fractionDigits;
    const double value = static_cast<double>(scaled) / static_cast<double>(powerOfTen(digits));
    return L10n::format(kByteUnits[unit].format, {localizedNumber(value, digits, localeText)});
}

std::string AppFormatters::dateTime(Date date, std::string_view locale, std::string_view timeZone) {
    const std::string localeText = resolvedLocale(locale);
    // UTF-16 never needs more units than UTF-8 has bytes, so this size plus a terminator is
    // enough.
    std::vector<UChar> zone(timeZone.size() + 1);
    int32_t zoneLength = 0;
    if (!timeZone.empty()) {
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(zone.data(), static_cast<int32_t>(zone.size()), &zoneLength, timeZone.data(),
                      static_cast<int32_t>(timeZone.size()), &status);
        // ICU can report a length together with an error; clearing it selects the default time
        // zone, as an empty timeZone does.
        if (U_FAILURE(status)) zoneLength = 0;
    }
    UErrorCode status = U_ZERO_ERROR;
    // ICU takes the time style before the date style: a short time with a medium date. A null zone
    // means its default one.
    const DateFormat format(udat_open(UDAT_SHORT, UDAT_MEDIUM, localeText.c_str(),
                                      zoneLength > 0 ? zone.data() : nullptr, zoneLength > 0 ? zoneLength : -1,
                                      nullptr, -1, &status));
    // UDate counts milliseconds since 1970, not seconds.
    const UDate milliseconds = date.secondsSince1970() * 1000.0;
    if (U_SUCCESS(status)) {
        if (auto text = formatted([&](UChar* out, int32_t capacity, UErrorCode* error) {
                return udat_format(format.get(), milliseconds, out, capacity, nullptr, error);
            })) {
            return *text;
        }
    }
    return date.iso8601();
}

} // namespace veradon
