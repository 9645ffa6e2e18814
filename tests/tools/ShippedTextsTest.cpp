#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/base/AppLanguage.hpp"
#include "core/base/Localization.hpp"
#include "core/base/PluralRule.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/base/Json.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "platform/files/paths/ContainerPaths.hpp"

namespace veradon {
namespace {

// The texts of the program as the build lists them from the sources (tools/veradon-l10n-keys): every
// text literal, and the two English forms of every counted text.
struct ShippedTexts {
    std::vector<std::string> texts;
    std::vector<std::pair<std::string, std::string>> counted; // one, other
    std::vector<std::string> lookedUp;                        // the literal keys of tr and format calls
    std::map<std::string, std::string> places;                // text -> "file:line"
};

const ShippedTexts& shipped() {
    static const ShippedTexts list = [] {
        ShippedTexts read;
        std::ifstream in(VERADON_L10N_KEYS_FILE);
        const Json document = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        for (const auto& entry : document.at("texts")) {
            read.texts.push_back(entry.at("text").get<std::string>());
            read.places[read.texts.back()] =
                entry.at("file").get<std::string>() + ":" + std::to_string(entry.at("line").get<int>());
        }
        for (const auto& entry : document.at("lookedUp")) read.lookedUp.push_back(entry.at("text").get<std::string>());
        for (const auto& entry : document.at("counted")) {
            read.counted.emplace_back(entry.at("one").get<std::string>(), entry.at("other").get<std::string>());
            read.places[entry.at("other").get<std::string>()] =
                entry.at("file").get<std::string>() + ":" + std::to_string(entry.at("line").get<int>());
        }
        return read;
    }();
    return list;
}

// Every lookup in English, the language whose wording the checks read.
class ShippedTextsInEnglish : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SharedAppContainer::userDefaults().set("settings.language.v1", "english")); }
    void TearDown() override { SharedAppContainer::userDefaults().remove("settings.language.v1"); }
};

// The list is the program's own: texts of C++ presenters joined from several literals, of QML views,
// and counted texts, so a list the build failed to make, or one made from the wrong folder, fails here
// rather than passing every check below.
TEST(ShippedTexts, TheListHoldsTheTextsOfEveryKindOfSource) {
    const auto& list = shipped();
    EXPECT_GT(list.texts.size(), 1000u);
    EXPECT_GT(list.counted.size(), 30u);
    const std::set<std::string> texts(list.texts.begin(), list.texts.end());
    for (const char* text : {"Pick a folder or drive. Nothing leaves your Mac.", // a QML view
                             "Move to Trash: sends selected files to the macOS Trash, where you can still restore them.",
                             "Choose where to collect the selected duplicates. Veradon will create a separate folder "
                             "and open it in Finder."}) { // two C++ literals
        EXPECT_TRUE(texts.contains(text)) << text;
    }
}

// What an English reader sees names this desktop's things: every text of the program, and both forms
// of every counted text at 0, 1 and 2, rendered through the shipped English table.
TEST_F(ShippedTextsInEnglish, NoTextNamesTheOtherDesktop) {
    const std::regex words(R"(\b(Finder|macOS|Mac|iCloud|Spotlight|Dock|Login Items|System Settings|System Preferences|Low Power Mode)\b|⌘)");
    const auto& list = shipped();
    std::vector<std::string> found;
    for (const auto& text : list.texts) {
        const std::string shown = L10n::tr(text);
        if (std::regex_search(shown, words)) found.push_back(list.places.at(text) + ": " + shown);
    }
    for (const auto& [one, other] : list.counted) {
        for (const std::int64_t count : {0, 1, 2}) {
            const std::string shown = L10n::plural(one, other, count, {});
            if (std::regex_search(shown, words)) found.push_back(list.places.at(other) + ": " + shown);
        }
    }
    EXPECT_TRUE(found.empty()) << [&] {
        std::string all;
        for (const auto& line : found) all += line + "\n";
        return all;
    }();
}

// Counted texts read right: English takes the singular at 1 only, and a text whose English forms
// differ keeps a form for 1 of its own (a table entry given as one text for every count would say
// "1 folders"). A text the same at every count in English ("and 2 more") passes as it is.
TEST_F(ShippedTextsInEnglish, EveryCountedTextHasASingularForOneAndThePluralForZeroAndTwo) {
    for (const auto& [one, other] : shipped().counted) {
        const std::string atZero = L10n::plural(one, other, 0, {});
        const std::string atOne = L10n::plural(one, other, 1, {});
        const std::string atTwo = L10n::plural(one, other, 2, {});
        if (one != other) {
            EXPECT_NE(atOne, atTwo) << shipped().places.at(other);
        }
        EXPECT_EQ(atZero, atTwo) << shipped().places.at(other);
    }
}

// A table entry whose key is no text of the program never shows: a typo in a key would leave the
// wording it was meant to change in place.
TEST(ShippedTexts, EveryTableKeyIsATextOfTheProgram) {
    const auto& list = shipped();
    std::set<std::string> known(list.texts.begin(), list.texts.end());
    for (const auto& entry : std::filesystem::directory_iterator(containerPaths::localizationDirectory())) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream in(entry.path());
        const Json table = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(table.is_object()) << entry.path();
        for (const auto& [key, value] : table.items()) {
            EXPECT_TRUE(known.contains(key)) << entry.path().filename() << ": " << key;
        }
    }
}

// What the language's table lacks: every looked-up text needs an entry, and every counted text one
// text or a form for each plural category of the language. English, the language of the keys,
// lacks nothing.
std::vector<std::string> missingFromTable(AppLanguage language) {
    const std::string code(*languageCode(language));
    if (code == "en") return {};
    const auto path = containerPaths::localizationDirectory() / (code + ".json");
    if (!std::filesystem::exists(path)) return {"the table " + path.filename().string()};
    std::ifstream in(path);
    const Json table = Json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    std::set<PluralCategory> categories;
    for (std::int64_t count = 0; count <= 200; ++count) categories.insert(pluralCategory(code, count));
    std::vector<std::string> missing;
    for (const auto& text : shipped().lookedUp) {
        if (!table.contains(text)) missing.push_back(shipped().places.at(text) + ": " + text);
    }
    for (const auto& [one, other] : shipped().counted) {
        const auto entry = table.find(other);
        bool complete = entry != table.end() && entry->is_string();
        if (entry != table.end() && entry->is_object()) {
            complete = true;
            for (const auto category : categories) {
                static constexpr const char* kNames[] = {"zero", "one", "two", "few", "many", "other"};
                complete = complete && entry->contains(kNames[static_cast<int>(category)]);
            }
        }
        if (!complete) missing.push_back(shipped().places.at(other) + ": " + other);
    }
    return missing;
}

// The Language menu offers a language only when its table holds every text the programs show; a
// text added without its entries in an offered language's table fails here. A table completed
// since is to be offered.
TEST(ShippedTexts, TheLanguageMenuOffersExactlyTheLanguagesWhoseTablesAreComplete) {
    EXPECT_GT(shipped().lookedUp.size(), 400u); // the list holds the keys of the views and presenters
    for (const auto language : allAppLanguages()) {
        if (language == AppLanguage::system) continue;
        const auto missing = missingFromTable(language);
        EXPECT_EQ(isOffered(language), missing.empty())
            << rawValue(language) << ": " << missing.size() << " texts without an entry, the first: "
            << (missing.empty() ? std::string("none") : missing.front());
    }
}

} // namespace
} // namespace veradon
