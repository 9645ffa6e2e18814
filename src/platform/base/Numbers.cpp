/*
 * Converts between numbers and text without the C locale, and does int64 arithmetic that stops at
 * the ends of the range instead of wrapping. Text goes through std::to_chars and std::from_chars;
 * the double-to-integer functions round first and then share one saturating cast. Nothing here
 * keeps state or throws on bad input: parsers answer nullopt.
 */
#include "platform/base/Numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace veradon::numbers {

namespace {
constexpr double kInt64UpperBound = 9223372036854775808.0; // 2^63, the first double out of range

// A cast of NaN or of an out-of-range double is undefined, so those cases are settled first. The
// lower test is strict because -2^63 is itself a valid int64, while 2^63 is not.
std::int64_t saturatedFromDouble(double value) {
    if (std::isnan(value)) return 0;
    if (value >= kInt64UpperBound) return std::numeric_limits<std::int64_t>::max();
    if (value < -kInt64UpperBound) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}
} // namespace

std::string shortestDecimal(double value) {
    // Handled before to_chars, since the ".0" rule below would otherwise turn "inf" into "inf.0".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation can be long: the largest double has 309 digits before the point, and the
    // smallest ones need over 320 decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string fixedDecimal(double value, int decimals) {
    if (!std::isfinite(value)) return shortestDecimal(value);
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::string decimal(std::int64_t value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string decimal(std::uint64_t value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::optional<std::int64_t> parseInt64(std::string_view text) {
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing ptr with the end refuses trailing characters, so "12 " fails. A leading '-' is
    // accepted here, a '+' is not.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<std::uint64_t> parseUInt64(std::string_view text) {
    std::uint64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<double> parseDouble(std::string_view text) {
    double value = 0;
    // from_chars also reads "inf" and "nan", so the result can be non-finite; "1e400" is out of
    // range and gives nullopt.
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::int64_t roundedInt64(double value) {
    if (std::isnan(value)) return 0;
    // std::round takes 2.5 to 3 and -2.5 to -3.
    return saturatedFromDouble(std::round(value));
}

std::int64_t truncatedInt64(double value) { return saturatedFromDouble(std::trunc(value)); }

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_add_overflow(a, b, &out)) {
        // A sum overflows only when both operands have the same sign, so the sign of b tells which
        // end was passed.
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
    return out;
}

std::int64_t saturatingMultiply(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (__builtin_mul_overflow(a, b, &out)) {
        // An overflowing product has no zero factor, so differing signs mean it fell below the
        // range.
        return ((a < 0) != (b < 0)) ? std::numeric_limits<std::int64_t>::min()
                                    : std::numeric_limits<std::int64_t>::max();
    }
    return out;
}

} // namespace veradon::numbers
