#pragma once

#include <memory>
#include <string_view>

namespace veradon::text {

// The order in which the desktop's file browser lists names: locale-aware, case-insensitive but
// accent-sensitive, with runs of digits compared by their numeric value ("file 2" before "file 10").
// Returns <0, 0 or >0; texts may hold U+0000. Uses the ICU collator of the process locale at
// secondary strength with numeric ordering, one instance per thread, so any thread may call it.
int localizedStandardCompare(std::string_view a, std::string_view b);

// Case- and diacritic-insensitive, locale-aware substring search for one search text (ICU string
// search at primary strength). Build one per search text and reuse it for every text searched;
// an instance is not thread-safe (one per thread). An empty search text is found nowhere.
class LocalizedSearch {
public:
    explicit LocalizedSearch(std::string_view pattern);
    ~LocalizedSearch();
    LocalizedSearch(LocalizedSearch&&) noexcept;
    LocalizedSearch& operator=(LocalizedSearch&&) noexcept;

    // Whether `text` contains the search text.
    bool isFoundIn(std::string_view text);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One-off form of `LocalizedSearch`.
bool localizedStandardContains(std::string_view text, std::string_view pattern);

} // namespace veradon::text
