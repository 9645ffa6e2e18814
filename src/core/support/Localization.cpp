/*
 * Looks up texts by their English wording and fills printf-like placeholders from typed arguments.
 * `format` translates the pattern first, then `fill` scans it once and has `argumentText` render
 * each value. Inserted text is not scanned again, so a percent sign inside an argument stays
 * literal.
 */
#include "core/support/Localization.hpp"

#include <vector>

#include "platform/base/Numbers.hpp"

namespace veradon {

std::string L10n::tr(std::string_view english) {
    // No translation tables are loaded yet: every lookup answers with the English key.
    return std::string(english);
}

std::string L10n::format(std::string_view englishFormat, std::initializer_list<Argument> arguments) {
    return fill(tr(englishFormat), arguments);
}

namespace {

// The argument's own type decides first: a string ignores conversion and precision, an integer
// gets decimals only under 'f', and a real becomes an integer under 'd' or 'u'. Without a
// precision, 'f' uses six places.
std::string argumentText(const L10n::Argument& argument, char conversion, int precision) {
    if (const auto* text = std::get_if<std::string>(&argument)) return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&argument)) {
        if (conversion == 'f') return numbers::fixedDecimal(static_cast<double>(*integer), precision < 0 ? 6 : precision);
        return numbers::decimal(*integer);
    }
    const double real = std::get<double>(argument);
    if (conversion == 'd' || conversion == 'u') return numbers::decimal(numbers::truncatedInt64(real));
    if (conversion == '@') return numbers::shortestDecimal(real);
    return numbers::fixedDecimal(real, precision < 0 ? 6 : precision);
}

} // namespace

std::string L10n::fill(std::string_view formatText, std::initializer_list<Argument> arguments) {
    const std::vector<Argument> args(arguments);
    std::string out;
    size_t nextArgument = 0;
    for (size_t i = 0; i < formatText.size(); ++i) {
        const char c = formatText[i];
        if (c != '%') {
            out += c;
            continue;
        }
        size_t j = i + 1;
        if (j < formatText.size() && formatText[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        // Optional position "N$".
        size_t position = 0;
        // Digits count as a position only when '$' follows. Otherwise j stays put, so "%5d" meets
        // '5' as an unknown conversion and comes out unchanged, consuming no argument.
        size_t k = j;
        while (k < formatText.size() && formatText[k] >= '0' && formatText[k] <= '9') {
            position = position * 10 + static_cast<size_t>(formatText[k] - '0');
            ++k;
        }
        if (k < formatText.size() && formatText[k] == '$' && position > 0) {
            j = k + 1;
        } else {
            position = 0;
        }
        // Optional precision ".N".
        int precision = -1;
        if (j < formatText.size() && formatText[j] == '.') {
            precision = 0;
            ++j;
            while (j < formatText.size() && formatText[j] >= '0' && formatText[j] <= '9') {
                precision = precision * 10 + (formatText[j] - '0');
                ++j;
            }
        }
        // Length modifiers.
        while (j < formatText.size() && (formatText[j] == 'l' || formatText[j] == 'h' || formatText[j] == 'q')) ++j;
        // A placeholder cut off by the end of the text is copied as it stands.
        if (j >= formatText.size()) {
            out.append(formatText.substr(i));
            break;
        }
        char conversion = formatText[j];
        if (conversion == 'i') conversion = 'd';
        if (conversion != '@' && conversion != 'd' && conversion != 'u' && conversion != 'f') {
            out.append(formatText.substr(i, j - i + 1));
            i = j;
            continue;
        }
        // Positions are one-based and do not advance nextArgument: "%2$@ %@" yields the second
        // argument, then the first. An index past the list inserts nothing.
        const size_t index = position > 0 ? position - 1 : nextArgument++;
        if (index < args.size()) out += argumentText(args[index], conversion, precision);
        i = j;
    }
    return out;
}

} // namespace veradon
