/*
 * Checks how paths are brought to one spelling and how a path is judged to lie in a folder. The
 * static form is tried on paths that don't exist, so the text alone decides the result. A resolver
 * instance is tried on a real temporary tree with links, where its counters show what it remembers
 * between calls. Containment is tested on plain strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/cleanup/CleanupPathResolver.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

TEST(CleanupPathResolver, TextualForms) {
    // In the second case "." drops out and ".." cancels "b", which leaves a/c. The root must keep
    // its only slash, though trailing slashes are cut elsewhere.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/nonexistent-veradon/a/b/", "/nonexistent-veradon/a/b"},
        {"/nonexistent-veradon/a/./b/../c", "/nonexistent-veradon/a/c"},
        {"/nonexistent-veradon//a///b//", "/nonexistent-veradon/a/b"},
        {"/", "/"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(CleanupPathResolver::normalize(input), expected) << input;
    // A relative path is read from the current folder.
    EXPECT_EQ(CleanupPathResolver::normalize("nonexistent-veradon-rel/x"),
              (std::filesystem::current_path() / "nonexistent-veradon-rel/x").string());
}

TEST(CleanupPathResolver, ResolvesLinksInTheExistingPartOnce) {
    const test::TempDir temp;
    // The temporary folder may itself lie behind a link; without the canonical base, the expected
    // strings would differ from the resolved ones.
    const std::filesystem::path base = std::filesystem::canonical(temp.path());
    std::filesystem::create_directories(base / "real" / "sub");
    std::filesystem::create_directory_symlink(base / "real", base / "link");
    const std::string link = (base / "link").string();
    const std::string real = (base / "real").string();

    CleanupPathResolver resolver;
    EXPECT_EQ(resolver.normalized(link + "/sub/"), real + "/sub");
    // Below the existing part the path stays as written.
    EXPECT_EQ(resolver.normalized(link + "/missing/deeper.mov"), real + "/missing/deeper.mov");
    // ".." is resolved before links, on the text.
    EXPECT_EQ(resolver.normalized(link + "/sub/.."), real);
    // Taken after "/sub" was resolved once, so the three respellings below must leave both
    // counters unchanged.
    const std::int64_t resolutions = resolver.resolutionCount();
    const std::int64_t systemCalls = resolver.systemCallCount();
    EXPECT_GT(systemCalls, 0);
    EXPECT_EQ(resolver.normalized(link + "/sub/"), real + "/sub");
    EXPECT_EQ(resolver.normalized(link + "/sub"), real + "/sub");
    EXPECT_EQ(resolver.normalized(link + "/./sub"), real + "/sub");
    EXPECT_EQ(resolver.resolutionCount(), resolutions) << "another spelling of a known path is no new resolution";
    EXPECT_EQ(resolver.systemCallCount(), systemCalls);
    // Lookups count every call, repeated or not: three before the snapshot and three after.
    EXPECT_EQ(resolver.lookupCount(), 6);

    // Many files of one folder: the folder's ancestors are resolved once, each file costs one call.
    CleanupPathResolver files;
    // This call pays for the ancestors, which keeps their cost out of the baseline.
    files.normalized(real + "/sub/a.mov");
    const std::int64_t first = files.systemCallCount();
    for (int i = 0; i < 10; ++i) files.normalized(real + "/sub/file" + std::to_string(i) + ".mov");
    EXPECT_EQ(files.systemCallCount(), first + 10);
    // A link as the last component is followed.
    std::filesystem::create_symlink(base / "real" / "sub", base / "real" / "shortcut");
    EXPECT_EQ(files.normalized(real + "/shortcut"), real + "/sub");
    // A dangling link stays as written.
    std::filesystem::create_symlink(base / "nowhere", base / "real" / "dangling");
    EXPECT_EQ(files.normalized(real + "/dangling/x.mov"), real + "/dangling/x.mov");
}

TEST(CleanupPathResolver, Containment) {
    struct Case {
        std::string path, folder;
        bool inside;
    };
    // "/a/bc.mov" begins with the text "/a/b" but is not inside it. The root already ends in a
    // slash, so appending another would match nothing.
    const std::vector<Case> cases = {
        {"/a/b/c.mov", "/a/b", true}, {"/a/bc.mov", "/a/b", false}, {"/a/b", "/a/b", false},
        {"/a/b/c/d", "/a", true},     {"/x", "/", true},            {"/", "/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanup_path::isInside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
        // The two checks differ only where path and folder are equal, as for "/a/b" and "/".
        EXPECT_EQ(cleanup_path::isAtOrInside(c.path, c.folder), c.inside || c.path == c.folder) << c.path << " at " << c.folder;
    }
}
