#include "core/base/Localization.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "core/base/AppLanguage.hpp"
#include "core/base/EveryTranslation.hpp"
#include "core/base/PluralRule.hpp"
#include "core/base/SessionLanguages.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Numbers.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/log/Log.hpp"

namespace veradon {
namespace {

constexpr std::string_view kLanguageKey = "settings.language.v1";
constexpr std::string_view kDevelopmentLanguage = "en";

// A translation table, read from "<code>.json" in the localization folder: a JSON object keyed by
// the English text. A value is the translated text, or for a counted text an object of forms by
// plural category ({"one": "...", "other": "..."}); other values, and forms of unknown categories,
// are ignored.
struct Table {
    using Forms = std::array<std::optional<std::string>, 6>; // by PluralCategory
    std::string code;
    std::unordered_map<std::string, std::string> texts;
    std::unordered_map<std::string, Forms> counted;
};
using TablePointer = std::shared_ptr<const Table>;

TablePointer loadTable(std::string_view code) {
    const auto path = containerPaths::localizationDirectory() / (std::string(code) + ".json");
    auto table = std::make_shared<Table>();
    table->code = code;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        // The keys are English: the development language needs no table of its own.
        return code == kDevelopmentLanguage ? table : nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    try {
        const Json object = Json::parse(contents.str());
        if (!object.is_object()) throw json::JsonError("not an object");
        for (const auto& [key, value] : object.items()) {
            if (value.is_string()) {
                table->texts.emplace(key, value.get<std::string>());
            } else if (value.is_object()) {
                Table::Forms forms;
                for (const auto& [name, form] : value.items()) {
                    const auto category = parsePluralCategory(name);
                    if (category && form.is_string()) forms[static_cast<size_t>(*category)] = form.get<std::string>();
                }
                if (forms[static_cast<size_t>(PluralCategory::other)]) table->counted.emplace(key, std::move(forms));
            }
        }
        return table;
    } catch (const std::exception& e) {
        Log::error("l10n", "The translation table " + path.string() + " could not be read: " + e.what());
        return nullptr;
    }
}

// Whether the table of the language code holds every text the programs show: only such a table is
// used for the session's language, so a partly translated language never mixes with English.
bool isCompleteTable(std::string_view code) {
    for (const auto language : allAppLanguages()) {
        if (languageCode(language) == code) return isOffered(language);
    }
    return false;
}

// Guards the cached tables; held for the whole of a table choice,
// loading included.
struct TableCache {
    std::mutex lock;
    std::optional<std::string> cachedLanguageRaw;
    TablePointer cachedBundle;
    std::optional<std::string> cachedSystemPreferences;
    TablePointer systemBundle;
    TablePointer englishBundle;
    std::optional<std::filesystem::path> everyTableDirectory;
    std::vector<TablePointer> everyTable;
};

TableCache& tableCache() {
    static TableCache cache;
    return cache;
}

// The table of the stored language value; none for "system", a value naming no language, or a
// missing table. The answer is kept until the stored value changes.
TablePointer preferredBundle(const std::string& raw) {
    auto& cache = tableCache();
    std::lock_guard guard(cache.lock);
    if (cache.cachedLanguageRaw == raw) return cache.cachedBundle;
    cache.cachedLanguageRaw = raw;
    cache.cachedBundle = nullptr;
    cache.englishBundle = nullptr;
    if (const auto language = parseAppLanguage(raw)) {
        if (const auto code = languageCode(*language)) cache.cachedBundle = loadTable(*code);
    }
    return cache.cachedBundle;
}

// The table of the first session language whose table is complete; none when no such language
// comes before English (English then answers). Kept until the session's language variables change.
TablePointer systemBundle() {
    std::string preferences;
    const std::vector<std::string> codes = sessionTableCodes();
    for (const auto& code : codes) preferences += code + ":";

    auto& cache = tableCache();
    std::lock_guard guard(cache.lock);
    if (cache.cachedSystemPreferences == preferences) return cache.systemBundle;
    cache.cachedSystemPreferences = preferences;
    cache.systemBundle = nullptr;
    cache.englishBundle = nullptr;
    for (const auto& code : codes) {
        if (!isCompleteTable(code)) continue;
        if (auto table = loadTable(code)) {
            cache.systemBundle = std::move(table);
            return cache.systemBundle;
        }
    }
    return cache.systemBundle;
}

// English: share/l10n/en.json, the wording of every text whose key is not what an English
// reader should see. It also answers for the keys the chosen language's table lacks. Read again
// after a change of the choice or of the session's languages, like the other tables.
TablePointer englishBundle() {
    auto& cache = tableCache();
    std::lock_guard guard(cache.lock);
    if (!cache.englishBundle) cache.englishBundle = loadTable(kDevelopmentLanguage);
    return cache.englishBundle;
}

// Every table of the localization folder, read again only when the folder changes.
std::vector<TablePointer> everyTable() {
    const std::filesystem::path directory = containerPaths::localizationDirectory();
    auto& cache = tableCache();
    std::lock_guard guard(cache.lock);
    if (cache.everyTableDirectory == directory) return cache.everyTable;
    cache.everyTableDirectory = directory;
    cache.everyTable.clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".json") continue;
        if (auto table = loadTable(it->path().stem().string())) cache.everyTable.push_back(std::move(table));
    }
    return cache.everyTable;
}

// The tables a lookup asks, in order: the chosen language's (or the session's), then English.
std::array<TablePointer, 2> lookupTables() {
    const std::string raw = SharedAppContainer::userDefaults().string(kLanguageKey).value_or("system");
    TablePointer table = preferredBundle(raw);
    if (!table) table = systemBundle();
    TablePointer english = englishBundle();
    if (table == english || (table && table->code == kDevelopmentLanguage)) english = nullptr;
    return {std::move(table), std::move(english)};
}

// The form of a counted text for the category; `other` when the table has no form for it.
const std::string* countedForm(const Table& table, const std::string& key, PluralCategory category) {
    const auto it = table.counted.find(key);
    if (it == table.counted.end()) return nullptr;
    const auto& form = it->second[static_cast<size_t>(category)];
    return form ? &*form : &*it->second[static_cast<size_t>(PluralCategory::other)];
}

} // namespace

std::string L10n::tr(std::string_view english) {
    const std::string key(english);
    for (const auto& table : lookupTables()) {
        if (!table) continue;
        if (const auto it = table->texts.find(key); it != table->texts.end()) return it->second;
        if (const auto* form = countedForm(*table, key, PluralCategory::other)) return *form;
    }
    return key;
}

std::string L10n::localeIdentifier() {
    const auto language = parseAppLanguage(SharedAppContainer::userDefaults().string(kLanguageKey).value_or("system"));
    const auto code = language ? veradon::localeIdentifier(*language) : std::nullopt;
    if (!code) return {};
    std::string identifier(*code);
    std::replace(identifier.begin(), identifier.end(), '-', '_');
    return identifier;
}

std::vector<std::string> everyTranslation(std::string_view english) {
    std::vector<std::string> wordings = {std::string(english)};
    for (const auto& table : everyTable()) {
        const auto it = table->texts.find(wordings.front());
        if (it != table->texts.end() && std::find(wordings.begin(), wordings.end(), it->second) == wordings.end()) {
            wordings.push_back(it->second);
        }
    }
    return wordings;
}

std::string L10n::format(std::string_view englishFormat, std::initializer_list<Argument> arguments) {
    return fill(tr(englishFormat), arguments);
}

std::string L10n::plural(std::string_view one, std::string_view other, std::int64_t count) {
    return plural(one, other, count, {count});
}

std::string L10n::plural(std::string_view one, std::string_view other, std::int64_t count,
                         std::initializer_list<Argument> arguments) {
    return plural(one, other, count, std::span<const Argument>(arguments.begin(), arguments.size()));
}

std::string L10n::plural(std::string_view one, std::string_view other, std::int64_t count,
                         std::span<const Argument> arguments) {
    const std::string key(other);
    for (const auto& table : lookupTables()) {
        if (!table) continue;
        if (const auto* form = countedForm(*table, key, pluralCategory(table->code, count))) {
            return fill(*form, arguments);
        }
        if (const auto it = table->texts.find(key); it != table->texts.end()) return fill(it->second, arguments);
    }
    return fill(pluralCategory(kDevelopmentLanguage, count) == PluralCategory::one ? one : other, arguments);
}

namespace {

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
    return fill(formatText, std::span<const Argument>(arguments.begin(), arguments.size()));
}

std::string L10n::fill(std::string_view formatText, std::span<const Argument> args) {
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
        const size_t index = position > 0 ? position - 1 : nextArgument++;
        if (index < args.size()) out += argumentText(args[index], conversion, precision);
        i = j;
    }
    return out;
}

} // namespace veradon
