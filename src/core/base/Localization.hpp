#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace veradon {

// The one text lookup of the system: every user-visible text is looked up by its English wording in
// the language chosen in the settings ("settings.language.v1"), or in the system's language.
// Thread-safe; a language change takes effect at the next lookup.
class L10n {
public:
    // One argument of a format text: %@ takes a text, %d/%ld an integer, %f/%.Nf a real.
    using Argument = std::variant<std::string, std::int64_t, double>;

    static std::string tr(std::string_view english);

    // Looks the format text up and fills it: "%@", "%d", "%ld", "%lld", "%u", "%lu", "%f", "%.Nf",
    // "%%" and positional forms such as "%1$@" and "%2$d". Numbers are written without the C locale.
    static std::string format(std::string_view englishFormat, std::initializer_list<Argument> arguments);

    // Fills an already looked-up format text (no lookup); exposed for tests and formatters.
    static std::string fill(std::string_view formatText, std::initializer_list<Argument> arguments);
    static std::string fill(std::string_view formatText, std::span<const Argument> arguments);
};

} // namespace veradon
