/*
 * Checks how the data, cache and preferences folders derive from the XDG variables and HOME, and
 * how paths are shortened to a tilde and expanded again. The tests change the environment through
 * scoped objects within one process. The path functions must therefore read it on each call; a
 * value remembered from an earlier call would fail the later rounds.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/files/paths/ContainerPaths.hpp"
#include "support/ScopedEnvironmentVariable.hpp"

namespace veradon {
namespace {

using ScopedVariable = test::ScopedEnvironmentVariable;

TEST(ContainerPaths, FollowTheBaseDirectoryVariables) {
    const ScopedVariable home("HOME", "/home/someone");
    const ScopedVariable data("XDG_DATA_HOME", "/data");
    const ScopedVariable cache("XDG_CACHE_HOME", "/cache");
    const ScopedVariable config("XDG_CONFIG_HOME", "/config");
    EXPECT_EQ(containerPaths::container(), "/data/veradon");
    EXPECT_EQ(containerPaths::cachesDirectory(), "/cache/veradon");
    EXPECT_EQ(containerPaths::preferencesDirectory(), "/config/veradon");
}

TEST(ContainerPaths, UnsetEmptyOrRelativeVariablesFallBackToTheHomeFolder) {
    const ScopedVariable home("HOME", "/home/someone");
    // The null pointer stands for an unset variable. Its cast is needed because a braced list in a
    // range-for must deduce a single element type, and a bare nullptr has its own.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        const ScopedVariable data("XDG_DATA_HOME", value);
        const ScopedVariable cache("XDG_CACHE_HOME", value);
        const ScopedVariable config("XDG_CONFIG_HOME", value);
        // XDG base directories must be absolute, so a relative value is ignored just like an empty
        // one.
        EXPECT_EQ(containerPaths::dataHome(), "/home/someone/.local/share");
        EXPECT_EQ(containerPaths::cacheHome(), "/home/someone/.cache");
        EXPECT_EQ(containerPaths::configHome(), "/home/someone/.config");
        EXPECT_EQ(containerPaths::container(), "/home/someone/.local/share/veradon");
        EXPECT_EQ(containerPaths::cachesDirectory(), "/home/someone/.cache/veradon");
    }
}

TEST(ContainerPaths, WritesTheHomeAsATildeForPeople) {
    // The home must match whole path components: /home/someone2 only shares its first letters with
    // /home/someone and stays as it is. A trailing slash on HOME makes no difference, and a home
    // of "/" shortens nothing, since it would otherwise match every absolute path.
    const struct {
        const char* home;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/home/someone", "/home/someone/.local/share/veradon/fingerprints.sqlite", "~/.local/share/veradon/fingerprints.sqlite"},
        {"/home/someone/", "/home/someone/Videos", "~/Videos"},
        {"/home/someone", "/home/someone", "~"},
        {"/home/someone", "/home/someone2/Videos", "/home/someone2/Videos"},
        {"/home/someone", "/srv/videos", "/srv/videos"},
        {"/", "/srv/videos", "/srv/videos"},
    };
    for (const auto& c : cases) {
        const ScopedVariable home("HOME", c.home);
        EXPECT_EQ(containerPaths::abbreviatingHome(c.path), c.expected) << c.home << " " << c.path;
    }
}

TEST(ContainerPaths, ExpandsALeadingTilde) {
    const ScopedVariable home("HOME", "/home/someone");
    // Looked up rather than written out, because root's home depends on the system's accounts; it
    // must not follow HOME.
    const auto rootHome = containerPaths::homeDirectory("root");
    ASSERT_TRUE(rootHome.has_value());
    struct Case {
        std::string path;
        std::string expected;
    };
    // Only a tilde at the very start is expanded. An unknown user leaves the text untouched, and a
    // trailing slash survives.
    const Case cases[] = {
        {"~", "/home/someone"},
        {"~/Movies/", "/home/someone/Movies/"},
        {"~root/x", rootHome->string() + "/x"},
        {"~no-such-user-here/x", "~no-such-user-here/x"},
        {"/a/~/b", "/a/~/b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(containerPaths::expandingTilde(c.path), c.expected) << c.path;

    // Overrides the value set above until the end of the test. With "/" as home, joining must not
    // produce "//x".
    const ScopedVariable rootAsHome("HOME", "/");
    EXPECT_EQ(containerPaths::expandingTilde("~/x"), "/x");
}

} // namespace
} // namespace veradon
