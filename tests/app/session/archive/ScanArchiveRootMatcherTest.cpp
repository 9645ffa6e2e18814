#include <gtest/gtest.h>

#include "app/session/archive/ScanArchiveRootMatcher.hpp"

namespace veradon {
namespace {

using Candidate = ScanArchiveRootMatcher::Candidate;

Candidate folder(const std::string& path, const std::string& location) { return {path, FileURL(location, true)}; }

TEST(ScanArchiveRootMatcherTest, FindsTheSameFolderThenTheOnlyFolderOfThatName) {
    struct Case {
        const char* name;
        std::string originalPath;
        std::vector<Candidate> candidates;
        std::optional<std::string> expected; // none: asked
    };
    const std::vector<Case> cases = {
        {"the same folder, whatever its name now", "/media/old", {folder("/media/old", "/media/renamed")},
         "/media/renamed"},
        {"a trailing slash does not matter", "/media/Films/", {folder("/media/Films", "/media/Films")}, "/media/Films"},
        {"the first of two same folders", "/a", {folder("/a", "/first"), folder("/a/", "/second")}, "/first"},
        {"a moved folder with one namesake", "/old/Films", {folder("/x", "/x"), folder("/new/Films", "/new/Films")},
         "/new/Films"},
        {"two namesakes are asked for", "/old/Films", {folder("/a/Films", "/a/Films"), folder("/b/Films", "/b/Films")},
         std::nullopt},
        {"the name is the resolved location's", "/old/Films", {folder("/stored/Films", "/moved/Movies")}, std::nullopt},
        {"no namesake", "/old/Films", {folder("/new/Movies", "/new/Movies")}, std::nullopt},
        {"names compare exactly", "/old/films", {folder("/new/Films", "/new/Films")}, std::nullopt},
        {"no candidates", "/old/Films", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto matches = ScanArchiveRootMatcher::match({{"R", c.originalPath, "Films", 1}}, {"R"}, c.candidates);
        ASSERT_EQ(matches.size(), 1U);
        EXPECT_EQ(matches[0].location.has_value(), c.expected.has_value());
        if (matches[0].location && c.expected) {
            EXPECT_EQ(matches[0].location->path(), *c.expected);
        }
    }
}

TEST(ScanArchiveRootMatcherTest, OnlyRequiredRootsInArchiveOrder) {
    const std::vector<ScanArchiveRoot> roots = {
        {"B", "/b", "b", 1}, {"unused", "/u", "u", 0}, {"A", "/a", "a", 1}};
    const auto matches = ScanArchiveRootMatcher::match(roots, {"A", "B", "NO-ROOT"}, {folder("/a", "/a")});
    ASSERT_EQ(matches.size(), 2U);
    EXPECT_EQ(matches[0].root.id, "B");
    EXPECT_FALSE(matches[0].location.has_value());
    EXPECT_EQ(matches[1].root.id, "A");
    EXPECT_EQ(matches[1].location, FileURL("/a", true));
    EXPECT_TRUE(ScanArchiveRootMatcher::match(roots, {}, {folder("/a", "/a")}).empty());
}

} // namespace
} // namespace veradon
