/*
 * Holds the help content as constant tables: one row per topic with its identifier, title and
 * symbol, and one list of sections per topic. The small accessors find their row by the topic's
 * numeric value, while fromRawValue searches the rows by text. Titles are translated here at each
 * call, but sections are returned as written and left to the caller to translate, so the stored
 * lists never depend on the language in use when they were built.
 */
#include "app/presenters/mainwindow/HelpTopic.hpp"

#include "core/base/Localization.hpp"

namespace veradon::help_topic {

namespace {

// The views point at string literals, which last as long as the program, so rawValue and
// systemImage can hand them out without copying.
struct TopicEntry {
    HelpTopic topic;
    std::string_view rawValue;
    const char* title;
    std::string_view systemImage;
};

// Row order is part of the lookup: entry uses the enumerator's value as the index, so the rows
// must stand in the order of the HelpTopic enumerators. Moving a row alone would give a topic
// another one's title and symbol, while fromRawValue would still find the right topic.
constexpr TopicEntry kTopics[] = {
    {HelpTopic::quickStart, "quickStart", "Quick Start", "play.circle"},
    {HelpTopic::results, "results", "Reading Results", "rectangle.stack"},
    {HelpTopic::safeSelect, "safeSelect", "Smart Select", "wand.and.stars"},
    {HelpTopic::protectedFolders, "protectedFolders", "Protected Folders", "lock"},
    {HelpTopic::orderingSearch, "orderingSearch", "Order and Search", "arrow.up.arrow.down"},
    {HelpTopic::moveToTrash, "moveToTrash", "Move to Trash", "trash"},
    {HelpTopic::troubleshooting, "troubleshooting", "Troubleshooting", "questionmark.circle"},
    {HelpTopic::glossary, "glossary", "Glossary", "text.book.closed"},
};

// No bounds check: the value must be that of a listed row. moveToTrash, for example, stands in row
// 5 and so must have the value 5. A new enumerator needs its row here before any accessor is
// called with it.
const TopicEntry& entry(HelpTopic topic) { return kTopics[static_cast<int>(topic)]; }

} // namespace

std::string_view rawValue(HelpTopic topic) { return entry(topic).rawValue; }

// The match is exact and case-sensitive: "safeSelect" finds its topic, "safeselect" gives nullopt.
// It compares identifiers, not titles, so a selection held as text survives a change of language.
std::optional<HelpTopic> fromRawValue(std::string_view text) {
    for (const auto& topic : kTopics) {
        if (topic.rawValue == text) return topic.topic;
    }
    return std::nullopt;
}

// Looked up at each call, so a caller that stores the result keeps the old language after a
// switch.
std::string title(HelpTopic topic) { return L10n::tr(entry(topic).title); }
std::string_view systemImage(HelpTopic topic) { return entry(topic).systemImage; }

// The lists are function statics: the first call, for whichever topic, builds all eight, and later
// calls only pick one. They are never changed or destroyed before the program ends, so the
// returned reference can be held. Each section gives its title, then paragraphs, then bullets; an
// empty pair of braces stands for a part it doesn't have. The texts are what callers hand to
// L10n::tr, so rewording one also changes what is looked up.
const std::vector<HelpSection>& sections(HelpTopic topic) {
    static const std::vector<HelpSection> quickStart{
        {"The safe path",
         {"Choose a folder, start the scan, then review the result groups before moving anything to Trash.",
          "The app never deletes immediately. Checked files are only a plan until you press Move to Trash."},
         {"Choose Folder: gives the app permission to read videos in that folder.",
          "Start Scan: compares video duration, hashes, and visual proof frames locally on your Mac.",
          "Groups: review one duplicate set at a time and keep one copy.",
          "Select safe duplicates: marks only the duplicates that are safe enough for bulk cleanup.",
          "Move to Trash: sends selected files to the macOS Trash, where you can still restore them."}}};
    static const std::vector<HelpSection> results{
        {"The four result views",
         {"All result views show the same scan from different angles. Changing views does not change what will be deleted."},
         {"Groups: one card per duplicate set. This is the safest place to review.",
          "Files: a file-by-file list, grouped by duplicate set so relationships stay visible.",
          "Folders: shortcuts for folders touched by the current selection. It does not list every scanned folder.",
          "Bundles: videos inside Photos, Final Cut Pro, iMovie, Aperture, or DaVinci Resolve libraries."}},
        {"Proof Inspector",
         {"The inspector shows matching frames at different points in the video. If two columns look the same from start to end, the match is easier to trust.",
          "Use Keep when the app picked the wrong copy to preserve."},
         {}}};
    // The treatment of probable matches comes up here and again under troubleshooting and
    // glossary, so a change to that rule has to be carried through all three.
    static const std::vector<HelpSection> safeSelect{
        {"What Select safe duplicates does",
         {"Smart Select keeps one copy in every duplicate group and selects the extra copies that are exact or same-video matches of it.",
          "Probable matches are left for review: a probable match may be another video that only looks alike, so Smart Select never selects it. Check its proof frames and select it yourself if it is a copy."},
         {"Skipped: protected folders, because you explicitly told the app to leave that folder alone.",
          "Skipped: Finder-tagged files, because tags often mean a person organized or marked the file.",
          "Skipped: media bundles, because app libraries and project packages can have internal structure."}},
        {"Why the selected number can be lower than the group count",
         {"A duplicate group is not the same thing as a deletable file. A group with two videos has one extra copy; a group with three videos has two extra copies.",
          "If many copies are probable matches, protected, tagged, or in bundles, Smart Select will leave those files unselected even when the app found them."},
         {}}};
    static const std::vector<HelpSection> protectedFolders{
        {"What protected means",
         {"Protected is an app safety rule, not a macOS permission problem. It means this app will not automatically select files in that folder.",
          "A folder becomes protected when you click Protect folder in the Proof Inspector. The choice is remembered for later scans."},
         {"Use Protected folders in the results header to see everything currently protected.",
          "Use Unprotect when the folder was protected by mistake.",
          "Protecting a folder also clears current selections inside that folder."}}};
    // Neighbouring literals need the comma between them: without it the compiler joins two bullets
    // into one string, with no error.
    static const std::vector<HelpSection> orderingSearch{
        {"Ordering results",
         {"The Order menu only changes what you see first. It never selects files and never deletes files."},
         {"Folder: keeps nearby files together.", "Best quality: puts sharper or richer copies first.",
          "Highest bitrate: puts files with more video data per second first.",
          "Largest file: puts the biggest cleanup opportunities first.",
          "Strongest match: puts the most certain duplicate sets first.",
          "Tagged first: surfaces files with Finder tags.",
          "Media bundles: groups app library and project package contents."}},
        {"Search",
         {"Search looks at file names, folder paths, Finder tags, and bundle names. It filters the view; it does not change the cleanup plan."},
         {}}};
    static const std::vector<HelpSection> moveToTrash{
        {"Before moving anything",
         {"The bottom bar is the cleanup plan. It tells you how many files and folders are selected and how much space is expected to be recovered."},
         {"Will stay: the copy that remains on your Mac.", "Move to Trash: the copy selected for cleanup.",
          "Protected folder: the file cannot be selected until the folder is unprotected.",
          "Bundle review: the file is inside an app library or project bundle."}},
        {"After Move to Trash",
         {"macOS moves the selected files to the Trash. They are not permanently erased until the Trash is emptied."},
         {}}};
    // The empty braces before the bullets hold the place of the paragraphs; dropping them would
    // turn the bullets into paragraphs.
    static const std::vector<HelpSection> troubleshooting{
        {"Common surprises",
         {},
         {"Smart Select chose fewer files than expected: open Why this number? and check probable matches, protected folders, tags, and bundles.",
          "Folders shows only one folder: that means the current selection touches one folder. It is not the full scan folder list.",
          "A folder checkbox is disabled: not every known video in that folder is selected, so whole-folder cleanup is not offered.",
          "Proof frames are loading: the app is generating visual thumbnails for the selected group.",
          "A copy is marked Will stay but you prefer another one: click Keep on the copy you want to preserve."}}};
    static const std::vector<HelpSection> glossary{
        {"Terms",
         {},
         {"Duplicate group: two or more videos that appear to match.", "Keeper: the one copy that stays on your Mac.",
          "Selected: a file marked to move to Trash.",
          "Exact duplicate: the strongest match, usually byte-for-byte or effectively identical.",
          "Same video: visually the same content, even if the file encoding differs.",
          "Probable match: visually close, but possibly another video that only looks alike. Smart Select leaves it for you to check in the Proof Inspector.",
          "Protected folder: an app-level skip rule you can undo.",
          "Bundle: a macOS package used by apps such as Photos or Final Cut Pro."}}};
    // With no default label, a compiler that warns about unhandled enumerators can point out a new
    // topic that has no case here.
    switch (topic) {
    case HelpTopic::quickStart: return quickStart;
    case HelpTopic::results: return results;
    case HelpTopic::safeSelect: return safeSelect;
    case HelpTopic::protectedFolders: return protectedFolders;
    case HelpTopic::orderingSearch: return orderingSearch;
    case HelpTopic::moveToTrash: return moveToTrash;
    case HelpTopic::troubleshooting: return troubleshooting;
    case HelpTopic::glossary: return glossary;
    }
    // Reached only by a value outside the cases above; it gives the reference return something
    // valid to refer to. entry has no such fallback.
    return quickStart;
}

} // namespace veradon::help_topic
