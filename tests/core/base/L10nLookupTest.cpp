/*
 * Checks how a stored language choice and the session's environment variables together decide
 * which table answers a text lookup. A test stores a raw value in the shared settings, then asks
 * L10n, which must notice the change by itself and fall back to the English table and then to the
 * key. Several tests point VERADON_L10N_DIR at a temporary folder of small JSON tables, so their
 * results don't depend on the shipped ones. The settings, the environment and the table cache
 * belong to the whole process, so the fixture resets them before each of its tests. The last two
 * tests need none of this and check plural categories and language names directly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/base/AppLanguage.hpp"
#include "core/base/Localization.hpp"
#include "core/base/PluralRule.hpp"
#include "core/base/SessionLanguages.hpp"
#include "core/base/SharedAppContainer.hpp"
#include "platform/defaults/DefaultsSuite.hpp"
#include "support/ScopedEnvironmentVariable.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using test::ScopedEnvironmentVariable;

constexpr const char* kLanguageKey = "settings.language.v1";

// Every test starts from a known session language, an empty table cache (the cache is keyed by the
// stored value, so one lookup under a value no test uses drops it) and no language setting.
class L10nLookup : public testing::Test {
protected:
    // The order matters: the lookup has to run while the odd value is stored, because storing or
    // removing a value doesn't by itself drop the cached table. The environment members are
    // constructed before SetUp runs, so this lookup already sees the English session.
    void SetUp() override {
        choose("no language: drops the cached table");
        L10n::tr("English");
        SharedAppContainer::userDefaults().remove(kLanguageKey);
    }
    void TearDown() override { SharedAppContainer::userDefaults().remove(kLanguageKey); }

    // Stores the text unchecked, so tests can also choose values that name no language. A failed
    // ASSERT returns from this helper only, and the calling test goes on.
    static void choose(const char* raw) { ASSERT_TRUE(SharedAppContainer::userDefaults().set(kLanguageKey, raw)); }

    // LANGUAGE, LC_ALL and LC_MESSAGES take precedence over LANG, so they are cleared here;
    // otherwise the settings of the machine running the tests would decide the session language.
    ScopedEnvironmentVariable language_{"LANGUAGE", nullptr};
    ScopedEnvironmentVariable all_{"LC_ALL", nullptr};
    ScopedEnvironmentVariable messages_{"LC_MESSAGES", nullptr};
    ScopedEnvironmentVariable lang_{"LANG", "en_US.UTF-8"};
};

TEST_F(L10nLookup, SwitchesLanguageWithoutRestartAndFallsBackToTheKey) {
    // Nothing is stored at this point, so the English session decides.
    EXPECT_EQ(L10n::tr("Italian"), "Italian");
    choose("italian");
    EXPECT_EQ(L10n::tr("Italian"), "Italiano");
    EXPECT_EQ(L10n::tr("Not in any table"), "Not in any table");
    // The key is looked up with its placeholders still in it, and the arguments go into the
    // translated text afterwards.
    EXPECT_EQ(L10n::format("Skipping video %@: %@", {std::string("a.mp4"), std::string("rotto")}),
              "Video a.mp4 saltato: rotto");
    // Going back to English and then to Italian again shows that a table loaded earlier doesn't
    // stick in either direction.
    choose("english");
    EXPECT_EQ(L10n::tr("Italian"), "Italian");
    choose("italian");
    EXPECT_EQ(L10n::tr("Italian"), "Italiano");
}

TEST_F(L10nLookup, LookupsFromManyThreadsWhileTheChoiceChanges) {
    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            // Each reader races with the writer, so either language is a correct answer at any
            // moment. A third text would mean that a lookup saw a half-changed state. Readers only
            // count such texts, and the main thread checks the count after joining them.
            while (!done.load()) {
                const std::string text = L10n::tr("Italian");
                if (text != "Italian" && text != "Italiano") ++unexpected;
            }
        });
    }
    for (int i = 0; i < 20; ++i) choose(i % 2 == 0 ? "italian" : "english");
    // Must come before the joins, as the readers loop until they see it.
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_EQ(L10n::tr("Italian"), "Italian"); // the last choice was English
}

// The session's language gives the texts only when its table is complete: Italian's is not, so an
// Italian session reads English (with the English table's wording), under the system choice and
// under a choice without a table alike; under the system choice numbers and dates still follow the
// session.
TEST_F(L10nLookup, AnIncompleteTableIsNotUsedThroughTheSessionLanguage) {
    // The rest of the test rests on Italian not being offered. If that changes, it stops here
    // instead of failing with puzzling texts below.
    ASSERT_FALSE(isOffered(AppLanguage::italian));
    test::TempDir tables;
    tables.write("en.json", R"j({"Show in Finder": "Show in File Manager"})j");
    // Both entries differ from the expected English texts, so any use of this table shows.
    // "English" is absent from en.json, so its expected answer is the key itself.
    tables.write("it.json", R"j({"English": "Inglese", "Show in Finder": "Mostra nel file manager"})j");
    const ScopedEnvironmentVariable folder("VERADON_L10N_DIR", tables.path().c_str());
    // Three ways to ask for Italian: LANG alone, a LANGUAGE list, and LC_ALL over an English LANG.
    // A null pointer leaves the variable unset.
    const struct {
        const char* language;
        const char* all;
        const char* lang;
    } sessions[] = {{nullptr, nullptr, "it_IT.UTF-8"}, {"it:en", nullptr, "it_IT.UTF-8"}, {nullptr, "it_IT", "en_US.UTF-8"}};
    for (const auto& session : sessions) {
        const ScopedEnvironmentVariable language("LANGUAGE", session.language);
        const ScopedEnvironmentVariable all("LC_ALL", session.all);
        const ScopedEnvironmentVariable lang("LANG", session.lang);
        for (const char* raw : {"system", "german", "klingon"}) {
            choose(raw);
            EXPECT_EQ(L10n::tr("English"), "English") << raw;
            EXPECT_EQ(L10n::tr("Show in Finder"), "Show in File Manager") << raw;
        }
        choose("system");
        EXPECT_EQ(L10n::localeIdentifier(), "") << "numbers and dates follow the session";
    }
}

// The tables the session asks for follow the gettext variables.
TEST_F(L10nLookup, SessionLanguageFollowsTheGettextVariables) {
    struct Case {
        const char* language;
        const char* all;
        const char* lang;
        std::vector<std::string> expected;
    };
    // A region gives the regional code and then the bare language, so pt_BR becomes pt-BR, pt.
    // Chinese gives a script code alone: zh_TW becomes zh-Hant. The encoding and the @ modifier
    // are dropped. With no variable set the answer is English.
    const Case cases[] = {
        {nullptr, nullptr, "it_IT.UTF-8", {"it-IT", "it"}},
        {nullptr, nullptr, "it", {"it"}},
        {nullptr, "de_DE.UTF-8", "it_IT.UTF-8", {"de-DE", "de"}}, // LC_ALL wins
        {"fr:it:en", nullptr, "de_DE.UTF-8", {"fr", "it", "en"}},
        {"pt_BR:zh_TW", nullptr, "de_DE.UTF-8", {"pt-BR", "pt", "zh-Hant"}},
        {"it", nullptr, "C", {"en"}}, // LANGUAGE is ignored in the C locale
        {nullptr, nullptr, "zh_CN.UTF-8@pinyin", {"zh-Hans"}},
        {nullptr, nullptr, nullptr, {"en"}},
    };
    for (const auto& c : cases) {
        // These override the fixture's values for one round of the loop; LC_MESSAGES stays cleared
        // throughout.
        const ScopedEnvironmentVariable language("LANGUAGE", c.language);
        const ScopedEnvironmentVariable all("LC_ALL", c.all);
        const ScopedEnvironmentVariable lang("LANG", c.lang);
        // The dashes stand in for null pointers, which must not be streamed as C strings.
        EXPECT_EQ(sessionTableCodes(), c.expected)
            << (c.language ? c.language : "-") << " " << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST_F(L10nLookup, AMissingTableIsRememberedUntilTheChoiceChanges) {
    test::TempDir tables;
    const ScopedEnvironmentVariable folder("VERADON_L10N_DIR", tables.path().c_str());
    choose("italian");
    // This lookup finds no it.json and caches that result, which is why the file written next goes
    // unnoticed.
    EXPECT_EQ(L10n::tr("Italian"), "Italian");
    tables.write("it.json", R"j({"Italian": "Italiano (nuovo)"})j");
    EXPECT_EQ(L10n::tr("Italian"), "Italian");
    choose("german");
    // This lookup is needed, not just the choice before it: the cache compares stored values only
    // when asked. Without it the next lookup would find "italian" again and keep the remembered
    // miss.
    EXPECT_EQ(L10n::tr("Italian"), "Italian");
    choose("italian");
    EXPECT_EQ(L10n::tr("Italian"), "Italiano (nuovo)");
}

TEST_F(L10nLookup, AMalformedTableCountsAsMissing) {
    test::TempDir tables;
    // Two kinds of malformed table: this one isn't valid JSON, while de.json is valid but holds an
    // array where an object is expected.
    tables.write("it.json", R"({"Italian": "Italiano",)");
    tables.write("de.json", R"(["Italian"])");
    const ScopedEnvironmentVariable folder("VERADON_L10N_DIR", tables.path().c_str());
    for (const char* raw : {"italian", "german"}) {
        choose(raw);
        EXPECT_EQ(L10n::tr("Italian"), "Italian") << raw;
    }
}

TEST_F(L10nLookup, AKeyTheChosenTableLacksTakesTheEnglishTablesWording) {
    test::TempDir tables;
    tables.write("en.json", R"j({"Show in Finder": "Show in File Manager", "Italian": "Italian (en)"})j");
    tables.write("it.json", R"j({"Italian": "Italiano"})j");
    const ScopedEnvironmentVariable folder("VERADON_L10N_DIR", tables.path().c_str());
    for (const char* raw : {"italian", "english", "system"}) {
        choose(raw);
        EXPECT_EQ(L10n::tr("Show in Finder"), "Show in File Manager") << raw;
        EXPECT_EQ(L10n::tr("Not in any table"), "Not in any table") << raw;
    }
    choose("italian");
    // Both tables have this key, so the chosen one must win; English only fills gaps.
    EXPECT_EQ(L10n::tr("Italian"), "Italiano");
    choose("english");
    EXPECT_EQ(L10n::tr("Italian"), "Italian (en)");
}

// Counted texts: the form follows the plural rule of the table that answers; a table may give one
// text for every count; a key no table has uses the English forms of the code.
TEST_F(L10nLookup, CountedTextsTakeTheFormOfTheirTablesRule) {
    test::TempDir tables;
    tables.write("en.json", R"j({
        "%d files moved.": {"one": "%d file was moved.", "other": "%d files were moved."},
        "%d folders": "%d folder(s)"})j");
    tables.write("it.json", R"j({"%d files moved.": {"one": "%d file spostato.", "other": "%d file spostati."}})j");
    tables.write("fr.json", R"j({"%d files moved.": {"one": "%d fichier déplacé.", "other": "%d fichiers déplacés."}})j");
    tables.write("ar.json", R"j({"%d files moved.": {"zero": "zero %d", "one": "one %d", "two": "two %d",
                                                   "few": "few %d", "many": "many %d", "other": "other %d"}})j");
    tables.write("ja.json", R"j({"%d files moved.": {"other": "%d ファイル", "one": "unused %d"}})j");
    tables.write("de.json", R"j({"%d files moved.": {"one": "%d Datei", "dual": "ignored", "other": 3}})j");
    const ScopedEnvironmentVariable folder("VERADON_L10N_DIR", tables.path().c_str());
    struct Case {
        const char* language;
        std::int64_t count;
        const char* expected;
    };
    // Zero is plural in English and Italian but singular in French, and -1 takes the singular like
    // 1. Japanese has one form for all counts, so the "one" text in its table is never picked,
    // even for 1.
    const Case cases[] = {
        {"english", 0, "0 files were moved."},  {"english", 1, "1 file was moved."},
        {"english", 2, "2 files were moved."},  {"english", -1, "-1 file was moved."},
        {"italian", 0, "0 file spostati."},     {"italian", 1, "1 file spostato."},
        {"italian", 2, "2 file spostati."},     {"french", 0, "0 fichier déplacé."},
        {"french", 1, "1 fichier déplacé."},    {"french", 2, "2 fichiers déplacés."},
        {"arabic", 0, "zero 0"},                {"arabic", 1, "one 1"},
        {"arabic", 2, "two 2"},                 {"arabic", 3, "few 3"},
        {"arabic", 11, "many 11"},              {"arabic", 102, "other 102"},
        {"japanese", 1, "1 ファイル"},          {"japanese", 2, "2 ファイル"},
        // A table whose entry has no usable "other" form does not count: English answers.
        {"german", 1, "1 file was moved."},
    };
    for (const auto& c : cases) {
        choose(c.language);
        // The second argument, the English plural, is the key in the tables; the first serves only
        // when no table has that key.
        EXPECT_EQ(L10n::plural("%d file moved.", "%d files moved.", c.count), c.expected) << c.language << " " << c.count;
    }
    choose("italian");
    // One text for every count; then the code's own English forms, filled with other arguments.
    EXPECT_EQ(L10n::plural("%d folder", "%d folders", 1), "1 folder(s)");
    // The count picks the form, but the printed number comes from the argument list, so a caller
    // passing its own arguments must include the count there too. With 1 the singular is chosen,
    // and %2$d takes the second argument.
    EXPECT_EQ(L10n::plural("%2$d of %1$@ folder", "%2$d of %1$@ folders", 1, {std::string("x"), std::int64_t{1}}),
              "1 of x folder");
    EXPECT_EQ(L10n::plural("%2$d of %1$@ folder", "%2$d of %1$@ folders", 0, {std::string("x"), std::int64_t{0}}),
              "0 of x folders");
    // A plain lookup of a counted key gives its "other" form.
    EXPECT_EQ(L10n::tr("%d files moved."), "%d file spostati.");
}

TEST(PluralRule, CategoriesOfWholeCounts) {
    struct Case {
        const char* code;
        std::int64_t count;
        PluralCategory expected;
    };
    using enum PluralCategory;
    // Arabic goes by the last two digits above 2: 110 ends in 10 and is few, 199 ends in 99 and is
    // many, while 100 and 102 end in 00 and 02 and are other. An unknown code such as "xx" still
    // treats 1 as one.
    const Case cases[] = {
        {"en", 0, other}, {"en", 1, one},      {"en", 2, other},     {"en", -1, one},      {"it", 1, one},
        {"de", 21, other}, {"es", 1, one},     {"fr", 0, one},       {"fr", 1, one},       {"fr", 2, other},
        {"pt-BR", 0, one}, {"pt-BR", 2, other}, {"ja", 1, other},    {"ko", 1, other},     {"zh-Hans", 1, other},
        {"ar", 0, zero},   {"ar", 1, one},      {"ar", 2, two},      {"ar", 3, few},       {"ar", 110, few},
        {"ar", 11, many},  {"ar", 199, many},   {"ar", 100, other},  {"ar", 102, other},   {"xx", 1, one},
    };
    for (const auto& c : cases) EXPECT_EQ(pluralCategory(c.code, c.count), c.expected) << c.code << " " << c.count;
    EXPECT_EQ(parsePluralCategory("few"), few);
    EXPECT_EQ(parsePluralCategory("One"), std::nullopt);
}

TEST(AppLanguage, RawValuesCodesAndKeys) {
    // An assertion, because front() and back() need a non-empty list. Adding a language means
    // updating this number.
    ASSERT_EQ(allAppLanguages().size(), 11u);
    EXPECT_EQ(allAppLanguages().front(), AppLanguage::system);
    EXPECT_EQ(allAppLanguages().back(), AppLanguage::arabic);
    for (const auto language : allAppLanguages()) {
        EXPECT_EQ(parseAppLanguage(rawValue(language)), language);
        // Holds for the system choice too, where both sides are empty.
        EXPECT_EQ(languageCode(language), localeIdentifier(language));
    }
    EXPECT_EQ(languageCode(AppLanguage::system), std::nullopt);
    EXPECT_EQ(languageCode(AppLanguage::portugueseBrazil), "pt-BR");
    EXPECT_EQ(languageCode(AppLanguage::simplifiedChinese), "zh-Hans");
    // The raw value is what the settings store, and it differs from the table code "zh-Hans"; the
    // two can't be swapped.
    EXPECT_EQ(rawValue(AppLanguage::simplifiedChinese), "simplifiedChinese");
    EXPECT_EQ(titleKey(AppLanguage::system), "Use System Language");
    EXPECT_EQ(detailKey(AppLanguage::portugueseBrazil), "Use Portuguese (Brazil) for this app.");
    // Parsing is case-sensitive: "italian" is a raw value, "Italian" is not.
    EXPECT_EQ(parseAppLanguage("Italian"), std::nullopt);
    EXPECT_EQ(parseAppLanguage(""), std::nullopt);
}

} // namespace
} // namespace veradon
