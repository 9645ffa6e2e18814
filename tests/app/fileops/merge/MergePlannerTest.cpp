/*
 * Checks what a merge plan contains for given source and target folders, how new names are made
 * when names clash, and the path helpers beneath both. Small builders create manifests in memory,
 * so nothing is read from disk; mergePlan compares a source with a target and its result is
 * matched against written-out operations, coverage, tag actions and counts. The naming tests call
 * uniqueRelativeDestination directly with a set of reserved names, up to the point where numbering
 * runs out or a name reaches its length limit.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "app/fileops/merge/MergePlanner.hpp"
#include "app/fileops/merge/RelativePaths.hpp"

namespace veradon {
namespace {

using mergePlanner::mergePlan;

// Without a signature or link destination the optionals stay empty, which lets a case describe a
// regular file whose content is unknown.
ManifestItem item(const std::string& path, ItemKind kind, std::int64_t size = 0,
                  std::optional<std::string> signature = {}, std::optional<std::string> link = {}) {
    ManifestItem it;
    it.relativePath = path;
    // The URL lies under /r whatever root the manifest gets; the expected plans are written in
    // relative paths only.
    it.url = FileURL("/r/" + path, kind == ItemKind::directory);
    it.identity.kind = kind;
    it.identity.size = size;
    it.identity.symbolicLinkDestination = std::move(link);
    it.contentSignature = std::move(signature);
    return it;
}
// The defaults make two files equivalent: same signature and same size. A case that wants other
// content has to change one of them.
ManifestItem file(const std::string& path, const std::string& signature = "sig", std::int64_t size = 10) {
    return item(path, ItemKind::regularFile, size, signature);
}
ManifestItem folder(const std::string& path) { return item(path, ItemKind::directory); }
ManifestItem link(const std::string& path, const std::string& to) {
    return item(path, ItemKind::symbolicLink, 1, {}, to);
}

// Items are keyed by their relative path. The last component of root matters in a source manifest,
// since it becomes the mark in new names: "/s/A" gives "x (A).mov".
FolderManifest manifest(const std::string& root, std::initializer_list<ManifestItem> items, bool caseSensitive = true) {
    FolderManifest m;
    m.rootURL = FileURL(root, true);
    m.isCaseSensitive = caseSensitive;
    for (const auto& i : items) m.items.emplace(i.relativePath, i);
    return m;
}

// For a directory, count is the number of files anywhere inside it, without the folders; for a
// single file or link it is 1.
MergeOperation op(const std::string& from, const std::string& to, ItemKind kind, int count) {
    return {from, to, kind, count};
}
Coverage staged(const std::string& from, const std::string& to) { return {from, to, CoverageOrigin::stagedCopy}; }
Coverage existing(const std::string& from, const std::string& to) { return {from, to, CoverageOrigin::existingTarget}; }

// Each case compares the whole plan, so a change in the planner that shifts work between copying,
// merging and renaming shows up in at least one list or count.
TEST(MergePlanner, PlansTheWorkedExamples) {
    struct Case {
        const char* name;
        FolderManifest source;
        FolderManifest target;
        // Compared in order, unlike the coverage. A folder missing from the target is one
        // operation, and its contents get none of their own.
        std::vector<MergeOperation> operations;
        std::vector<Coverage> coverage; // compared as a set: the order inside a copied folder is open
        // Only regular files matched by an equivalent target file hand over their tags; matched
        // links and merged folders give no action.
        std::vector<TagAction> tagActions;
        // A renamed folder counts once, however many items it holds.
        int renamed;
        int moved;
    };
    // In the reserved name case, "x (A).mov" keeps its own name, so "x.mov" finds that name taken
    // and becomes "x (A 2).mov"; only the second counts as renamed. In the folder against a file
    // case, the folder holds a and b/c, so its count is 2, and all four source items are covered
    // under the new folder name. In the nested case, "a/b" merges into "A/B", and the new name is
    // built on the target's spelling: "A/B/c (A).mov".
    const std::vector<Case> cases = {
        {"empty target",
         manifest("/s/A", {file("x.mov"), folder("sub"), file("sub/y.mov")}),
         manifest("/t/B", {}),
         {op("sub", "sub", ItemKind::directory, 1), op("x.mov", "x.mov", ItemKind::regularFile, 1)},
         {staged("sub", "sub"), staged("sub/y.mov", "sub/y.mov"), staged("x.mov", "x.mov")},
         {},
         0,
         2},
        {"equivalent file stays and gives its tags",
         manifest("/s/A", {file("x.mov"), folder("sub"), file("sub/y.mov")}),
         manifest("/t/B", {file("x.mov")}),
         {op("sub", "sub", ItemKind::directory, 1)},
         {staged("sub", "sub"), staged("sub/y.mov", "sub/y.mov"), existing("x.mov", "x.mov")},
         {{"x.mov", "x.mov"}},
         0,
         1},
        {"other content gets the folder's name",
         manifest("/s/A", {file("x.mov", "one")}),
         manifest("/t/B", {file("x.mov", "two")}),
         {op("x.mov", "x (A).mov", ItemKind::regularFile, 1)},
         {staged("x.mov", "x (A).mov")},
         {},
         1,
         1},
        {"same signature but another size is other content",
         manifest("/s/A", {file("x.mov", "s", 10)}),
         manifest("/t/B", {file("x.mov", "s", 11)}),
         {op("x.mov", "x (A).mov", ItemKind::regularFile, 1)},
         {staged("x.mov", "x (A).mov")},
         {},
         1,
         1},
        {"a file without a signature never matches",
         manifest("/s/A", {item("x.mov", ItemKind::regularFile, 10)}),
         manifest("/t/B", {item("x.mov", ItemKind::regularFile, 10)}),
         {op("x.mov", "x (A).mov", ItemKind::regularFile, 1)},
         {staged("x.mov", "x (A).mov")},
         {},
         1,
         1},
        {"case-insensitive target merges into its folder",
         manifest("/s/A", {folder("sub"), file("sub/y.mov")}),
         manifest("/t/B", {folder("Sub")}, false),
         {op("sub/y.mov", "Sub/y.mov", ItemKind::regularFile, 1)},
         {existing("sub", "Sub"), staged("sub/y.mov", "Sub/y.mov")},
         {},
         0,
         1},
        {"case-sensitive target copies the folder whole",
         manifest("/s/A", {folder("sub"), file("sub/y.mov")}),
         manifest("/t/B", {folder("Sub")}, true),
         {op("sub", "sub", ItemKind::directory, 1)},
         {staged("sub", "sub"), staged("sub/y.mov", "sub/y.mov")},
         {},
         0,
         1},
        {"case-insensitive names clash and get a new one",
         manifest("/s/A", {file("Clip.mov", "one")}),
         manifest("/t/B", {file("clip.mov", "two")}, false),
         {op("Clip.mov", "Clip (A).mov", ItemKind::regularFile, 1)},
         {staged("Clip.mov", "Clip (A).mov")},
         {},
         1,
         1},
        {"case-insensitive equivalent file gives its tags",
         manifest("/s/A", {file("Clip.mov")}),
         manifest("/t/B", {file("clip.mov")}, false),
         {},
         {existing("Clip.mov", "clip.mov")},
         {{"Clip.mov", "clip.mov"}},
         0,
         0},
        {"folder against a file",
         manifest("/s/A", {folder("clip.mov"), file("clip.mov/a"), folder("clip.mov/b"), file("clip.mov/b/c")}),
         manifest("/t/B", {file("clip.mov")}),
         {op("clip.mov", "clip (A).mov", ItemKind::directory, 2)},
         {staged("clip.mov", "clip (A).mov"), staged("clip.mov/a", "clip (A).mov/a"),
          staged("clip.mov/b", "clip (A).mov/b"), staged("clip.mov/b/c", "clip (A).mov/b/c")},
         {},
         1,
         2},
        {"file against a folder",
         manifest("/s/A", {file("Day 1")}),
         manifest("/t/B", {folder("Day 1"), file("Day 1/k")}),
         {op("Day 1", "Day 1 (A)", ItemKind::regularFile, 1)},
         {staged("Day 1", "Day 1 (A)")},
         {},
         1,
         1},
        {"empty source folder",
         manifest("/s/A", {folder("empty")}),
         manifest("/t/B", {}),
         {op("empty", "empty", ItemKind::directory, 0)},
         {staged("empty", "empty")},
         {},
         0,
         0},
        {"a reserved new name moves the next one on",
         manifest("/s/A", {file("x (A).mov", "a"), file("x.mov", "b")}),
         manifest("/t/B", {file("x.mov", "c")}),
         {op("x (A).mov", "x (A).mov", ItemKind::regularFile, 1), op("x.mov", "x (A 2).mov", ItemKind::regularFile, 1)},
         {staged("x (A).mov", "x (A).mov"), staged("x.mov", "x (A 2).mov")},
         {},
         1,
         2},
        {"links with one destination are equivalent",
         manifest("/s/A", {link("l", "../a"), link("m", "one")}),
         manifest("/t/B", {link("l", "../a"), link("m", "two")}),
         {op("m", "m (A)", ItemKind::symbolicLink, 1)},
         {existing("l", "l"), staged("m", "m (A)")},
         {},
         1,
         1},
        {"a link never stands for a file",
         manifest("/s/A", {link("x", "y")}),
         manifest("/t/B", {file("x")}),
         {op("x", "x (A)", ItemKind::symbolicLink, 1)},
         {staged("x", "x (A)")},
         {},
         1,
         1},
        {"nested merge keeps the target folder's own spelling",
         manifest("/s/A", {folder("a"), folder("a/b"), file("a/b/c.mov", "n"), file("a/b/d.mov")}),
         manifest("/t/B", {folder("A"), folder("A/B"), file("A/B/c.mov", "o"), file("A/B/D.mov")}, false),
         {op("a/b/c.mov", "A/B/c (A).mov", ItemKind::regularFile, 1)},
         {existing("a", "A"), existing("a/b", "A/B"), staged("a/b/c.mov", "A/B/c (A).mov"),
          existing("a/b/d.mov", "A/B/D.mov")},
         {{"a/b/d.mov", "A/B/D.mov"}},
         1,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MergePlan plan = mergePlan(c.source, c.target);
        EXPECT_EQ(plan.operations, c.operations);
        // Source paths are unique within a manifest, so sorting by them alone gives one definite
        // order.
        auto sortedCoverage = [](std::vector<Coverage> v) {
            std::sort(v.begin(), v.end(),
                      [](const Coverage& a, const Coverage& b) { return a.sourceRelativePath < b.sourceRelativePath; });
            return v;
        };
        EXPECT_EQ(sortedCoverage(plan.coverage), sortedCoverage(c.coverage));
        // Items inside a folder that is copied whole need entries too, although they have no
        // operation; a missing one would leave a source item unaccounted for.
        EXPECT_EQ(plan.coverage.size(), c.source.items.size()); // one entry per source item
        EXPECT_EQ(plan.tagActions, c.tagActions);
        EXPECT_EQ(plan.renamedConflictCount, c.renamed);
        // In these cases it equals the sum of the operations' counts: files that stay because the
        // target has an equal one add nothing, nor does an empty folder.
        EXPECT_EQ(plan.movedFileCount(), c.moved);
    }
}

// The function does not add its result to the reserved set, so a caller must insert each name
// before asking for the next, as this test does.
TEST(MergePlanner, NumbersNewNamesUpTo999ThenFallsBackToAUniqueName) {
    std::unordered_set<std::string> reserved = {"clip.mov"};
    EXPECT_EQ(mergePlanner::uniqueRelativeDestination("clip.mov", "Holiday", reserved, true), "clip (Holiday).mov");
    reserved.insert("clip (Holiday).mov");
    EXPECT_EQ(mergePlanner::uniqueRelativeDestination("clip.mov", "Holiday", reserved, true), "clip (Holiday 2).mov");
    // The first new name carries no number and the second starts at 2, so reserving 2 to 999 uses
    // up the whole range.
    for (int n = 2; n <= 999; ++n) reserved.insert("clip (Holiday " + std::to_string(n) + ").mov");
    const std::string fallback = mergePlanner::uniqueRelativeDestination("clip.mov", "Holiday", reserved, true);
    // A UUID's text has 36 characters, then come the hyphen and the 8 of "clip.mov": 45 in all.
    EXPECT_EQ(fallback.size(), 36 + 1 + 8);
    EXPECT_TRUE(fallback.ends_with("-clip.mov"));

    struct Case {
        const char* wanted;
        const char* label;
        bool caseSensitive;
        std::unordered_set<std::string> reserved;
        const char* expected;
    };
    // The wanted name is marked even when nothing is reserved, so the caller decides whether a new
    // name is needed at all. Only the last extension is split off, a leading dot does not start
    // one, and an empty label becomes "merged". The last two cases differ only in case
    // sensitivity: "X (A).MOV" meets the reserved "x (a).mov" when case is ignored, which moves it
    // to number 2, and is free otherwise. The result keeps the spelling of the wanted name.
    const std::vector<Case> cases = {
        {"Day 1", "Holiday", true, {}, "Day 1 (Holiday)"},
        {"a/b.tar.gz", "Holiday", true, {}, "a/b.tar (Holiday).gz"},
        {".hidden", "Holiday", true, {}, ".hidden (Holiday)"},
        {"x.mov", "", true, {}, "x (merged).mov"},
        {"X.MOV", "A", false, {"x (a).mov"}, "X (A 2).MOV"},
        {"X.MOV", "A", true, {"x (a).mov"}, "X (A).MOV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(mergePlanner::uniqueRelativeDestination(c.wanted, c.label, c.reserved, c.caseSensitive), c.expected);
    }
}

// The limit is 255 bytes for the last component, not for the whole path. The stem gives way, while
// the mark and the extension stay whole.
TEST(MergePlanner, ALongNameIsShortenedBeforeItsMarkSoItStaysAValidName) {
    const std::string longName = std::string(246, 'a') + ".mov"; // 250 bytes
    const std::string longLabel(200, 'L');
    struct Case {
        const char* name;
        std::string wanted;
        std::string label;
        std::unordered_set<std::string> reserved;
        std::string expected;
    };
    // The mark " (Holiday)" takes 10 bytes and ".mov" 4, so 255 - 14 = 241 remain for the stem.
    // With " (Holiday 2)" the mark takes 12 and leaves 239. A label is itself cut to 64 bytes, so
    // its mark takes 67 and leaves 184; without that cut, a 200-byte label would push out most of
    // the name.
    const std::vector<Case> cases = {
        {"long name", "Day/" + longName, "Holiday", {}, "Day/" + std::string(241, 'a') + " (Holiday).mov"},
        {"its second number",
         longName,
         "Holiday",
         {std::string(241, 'a') + " (Holiday).mov"},
         std::string(239, 'a') + " (Holiday 2).mov"},
        {"long name and long folder name", longName, longLabel, {}, std::string(184, 'a') + " (" + std::string(64, 'L') + ").mov"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string made = mergePlanner::uniqueRelativeDestination(c.wanted, c.label, c.reserved, true);
        EXPECT_EQ(made, c.expected);
        // Measured without the leading "Day/", since that folder is a component with its own
        // limit.
        EXPECT_LE(relativePaths::lastComponent(made).size(), 255u);
    }
    std::unordered_set<std::string> reserved = {longName};
    // The stem gets shorter as the number gains digits, so the function itself produces the names
    // to reserve. The 999 rounds cover the name without a number and those from 2 to 999.
    for (int n = 1; n <= 999; ++n) {
        reserved.insert(mergePlanner::uniqueRelativeDestination(longName, "Holiday", reserved, true));
    }
    const std::string fallback = mergePlanner::uniqueRelativeDestination(longName, "Holiday", reserved, true);
    // The 36 characters of the UUID, the hyphen and the 250-byte name would make 287 bytes, so the
    // fallback must be shortened as well, again before the extension.
    EXPECT_EQ(fallback.size(), 255u);
    EXPECT_TRUE(fallback.ends_with("aaa.mov")) << fallback;
}

// The empty string stands for the root folder itself: joining to it adds no slash, the parent of a
// top-level name is empty, and its descendant URL is the root.
TEST(RelativePaths, JoinSplitAndCheckJournalPaths) {
    EXPECT_EQ(relativePaths::joined("", "a"), "a");
    EXPECT_EQ(relativePaths::joined("a/b", "c"), "a/b/c");
    EXPECT_EQ(relativePaths::parent("a"), "");
    EXPECT_EQ(relativePaths::parent("a/b/c"), "a/b");
    EXPECT_EQ(relativePaths::descendantURL("", FileURL("/r", true)).path(), "/r");
    // Building a URL tolerates doubled and trailing slashes, whereas the check below refuses the
    // same forms.
    EXPECT_EQ(relativePaths::descendantURL("a//b/", FileURL("/r", true)).path(), "/r/a/b");
    // Dots matter only when they make up a whole component, so "a..b" and ".hidden" are ordinary
    // names.
    for (const char* plain : {"a", "a/b", ".hidden/x", "a..b"})
        EXPECT_TRUE(relativePaths::isPlainRelativePath(plain)) << plain;
    // Stricter than a test for leaving the folder: "a/./b", "a//b" and "a/" stay inside it but are
    // refused too, so an accepted path has just one spelling.
    for (const char* escaping : {"", "..", "../x", "a/../../x", "/etc", "a//b", "a/./b", "a/"}) {
        EXPECT_FALSE(relativePaths::isPlainRelativePath(escaping)) << escaping;
    }
}

} // namespace
} // namespace veradon
