/*
 * These tests fix the content of the help guide and the way its controller presents it. The first
 * two read the static topic data: order, raw names, titles, symbols and the shape of the sections.
 * The last drives the controller, where a topic's raw name is the selection and the title and
 * sections follow from it. Adding, renaming or reordering a topic therefore means changing the
 * table here as well.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <QSignalSpy>

#include "app/presenters/mainwindow/HelpGuideController.hpp"
#include "app/presenters/mainwindow/HelpTopic.hpp"
#include "app/session/QtTestApplication.hpp"

namespace veradon {
namespace {

TEST(HelpTopicTest, TopicsComeInOrderWithTitlesSymbolsAndCaseSensitiveNames) {
    struct Case {
        HelpTopic topic;
        const char* raw;
        const char* title;
        const char* symbol;
        std::vector<std::string> sectionTitles;
    };
    const Case cases[] = {
        {HelpTopic::quickStart, "quickStart", "Quick Start", "play.circle", {"The safe path"}},
        {HelpTopic::results, "results", "Reading Results", "rectangle.stack", {"The four result views", "Proof Inspector"}},
        {HelpTopic::safeSelect, "safeSelect", "Smart Select", "wand.and.stars",
         {"What Select safe duplicates does", "Why the selected number can be lower than the group count"}},
        {HelpTopic::protectedFolders, "protectedFolders", "Protected Folders", "lock", {"What protected means"}},
        {HelpTopic::orderingSearch, "orderingSearch", "Order and Search", "arrow.up.arrow.down", {"Ordering results", "Search"}},
        {HelpTopic::moveToTrash, "moveToTrash", "Move to Trash", "trash", {"Before moving anything", "After Move to Trash"}},
        {HelpTopic::troubleshooting, "troubleshooting", "Troubleshooting", "questionmark.circle", {"Common surprises"}},
        {HelpTopic::glossary, "glossary", "Glossary", "text.book.closed", {"Terms"}},
    };
    // Both sides are indexed together below, so a differing length has to end the test first.
    ASSERT_EQ(help_topic::allCases.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(help_topic::allCases[i], c.topic) << c.raw;
        // The raw name must survive the round trip, since the controller takes its selection in
        // this form.
        EXPECT_EQ(help_topic::rawValue(c.topic), c.raw);
        EXPECT_EQ(help_topic::fromRawValue(c.raw), c.topic);
        EXPECT_EQ(help_topic::title(c.topic), c.title);
        EXPECT_EQ(help_topic::systemImage(c.topic), c.symbol);
        std::vector<std::string> titles;
        for (const auto& section : help_topic::sections(c.topic)) {
            titles.push_back(section.title);
            // A section never holds the same text twice.
            std::set<std::string> texts(section.paragraphs.begin(), section.paragraphs.end());
            // Paragraphs and bullets go into one set, which drops repeats within either list and
            // between them. A section with 2 paragraphs and 5 bullets must leave 7 entries; 6
            // would mean that one text occurs twice.
            texts.insert(section.bullets.begin(), section.bullets.end());
            EXPECT_EQ(texts.size(), section.paragraphs.size() + section.bullets.size()) << section.title;
        }
        EXPECT_EQ(titles, c.sectionTitles) << c.raw;
    }
    // Lookup is exact: a different case or a trailing space gives no topic, without any trimming
    // or folding.
    for (const char* other : {"QuickStart", "quickstart", "", "quickStart "}) {
        EXPECT_EQ(help_topic::fromRawValue(other), std::nullopt) << other;
    }
}

TEST(HelpTopicTest, SectionsWithoutParagraphsOrBulletsHaveNone) {
    const auto& terms = help_topic::sections(HelpTopic::glossary).front();
    EXPECT_TRUE(terms.paragraphs.empty());
    EXPECT_EQ(terms.bullets.size(), 8U);
    EXPECT_EQ(terms.bullets.front(), "Duplicate group: two or more videos that appear to match.");
    const auto& surprises = help_topic::sections(HelpTopic::troubleshooting).front();
    EXPECT_TRUE(surprises.paragraphs.empty());
    EXPECT_EQ(surprises.bullets.size(), 5U);
    // Index 1 is the "Proof Inspector" section, so this relies on the section order checked in the
    // table above.
    const auto& inspector = help_topic::sections(HelpTopic::results)[1];
    EXPECT_EQ(inspector.paragraphs.size(), 2U);
    EXPECT_TRUE(inspector.bullets.empty());
    const auto& safePath = help_topic::sections(HelpTopic::quickStart).front();
    EXPECT_EQ(safePath.paragraphs.size(), 2U);
    EXPECT_EQ(safePath.bullets.size(), 5U);
    EXPECT_EQ(help_topic::sections(HelpTopic::orderingSearch).front().bullets.size(), 7U);
}

TEST(HelpTopicTest, TheGuideOpensOnQuickStartAndAClearedSelectionIsTitledHelp) {
    test::qtApplication();
    HelpGuideController guide;
    EXPECT_EQ(guide.selectedTopic(), "quickStart");
    EXPECT_EQ(guide.detailTitle(), "Quick Start");
    // The list must hold an entry before front is called on it; each entry is a variant map read
    // by key.
    ASSERT_EQ(guide.sections().size(), 1);
    EXPECT_EQ(guide.sections().front().toMap().value("title").toString(), "The safe path");
    EXPECT_EQ(guide.topics().size(), 8);

    // The spy is attached after construction, so it counts only the signals of the selection
    // change that follows, which must be exactly one.
    QSignalSpy changes(&guide, &HelpGuideController::changed);
    guide.setSelectedTopic("glossary");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(guide.detailTitle(), "Glossary");
    EXPECT_TRUE(guide.sections().front().toMap().value("paragraphs").toStringList().isEmpty());

    // Clearing the selection does not bring back Quick Start: the title becomes the general one
    // and the sections disappear.
    guide.setSelectedTopic("");
    EXPECT_EQ(guide.selectedTopic(), "");
    EXPECT_EQ(guide.detailTitle(), "Help");
    EXPECT_TRUE(guide.sections().isEmpty());
}

} // namespace
} // namespace veradon
