#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace veradon {

// The one text lookup of the system: every user-visible text is looked up by its English wording in
// the language chosen in the settings ("settings.language.v1"), or in the session's language when
// that language's table is complete (a partly translated one is passed over, so the texts are
// English rather than a mix); a key that language's table lacks is looked up in the English table
// (share/l10n/en.json, the wording an English reader sees where it differs from the key), and is
// shown as given when neither has it.
// Thread-safe; a language change takes effect at the next lookup.
class L10n {
public:
    // One argument of a format text: %@ takes a text, %d/%ld an integer, %f/%.Nf a real.
    using Argument = std::variant<std::string, std::int64_t, double>;

    static std::string tr(std::string_view english);

    // Looks the format text up and fills it: "%@", "%d", "%ld", "%lld", "%u", "%lu", "%f", "%.Nf",
    // "%%" and positional forms such as "%1$@" and "%2$d". Numbers are written without the C locale.
    static std::string format(std::string_view englishFormat, std::initializer_list<Argument> arguments);

    // A counted text: `one` is the English text for exactly one, `other` the English text for every
    // other count and the key of the tables. A table's entry is either one text for every count or
    // forms by plural category, chosen by the table language's rule for `count` (PluralRule). A key
    // the chosen language's table lacks is looked up in the English table, and without an entry
    // there either the English forms apply. The text is filled with `arguments`, or with the count
    // alone: L10n::plural("%d folder", "%d folders", n).
    static std::string plural(std::string_view one, std::string_view other, std::int64_t count);
    static std::string plural(std::string_view one, std::string_view other, std::int64_t count,
                              std::initializer_list<Argument> arguments);
    static std::string plural(std::string_view one, std::string_view other, std::int64_t count,
                              std::span<const Argument> arguments);

    // The locale of the chosen language as an ICU identifier ("it", "pt_BR", "zh_Hans"); empty when the
    // choice is the system's language (the session's locale then applies). The windows' numbers and
    // dates follow it (AppFormatters).
    static std::string localeIdentifier();

    // Fills an already looked-up format text (no lookup); exposed for tests and formatters.
    static std::string fill(std::string_view formatText, std::initializer_list<Argument> arguments);
    static std::string fill(std::string_view formatText, std::span<const Argument> arguments);
};

} // namespace veradon
