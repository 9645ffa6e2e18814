/*
 * Checks the conversion between file paths and file URLs in both directions, and the splitting of
 * a path into name, extension and parent. Text with another scheme or a broken percent escape
 * gives no URL.
 */
#include <gtest/gtest.h>

#include "platform/files/paths/FileURL.hpp"

using veradon::FileURL;

TEST(FileURL, AbsoluteStringRoundTrips) {
    struct Case {
        const char* path;
        bool directory;
        const char* text;
    };
    // Encoding works on bytes: the two bytes C3 A9 become %C3%A9. A directory's text ends in a
    // slash, but the root does not get a second one.
    const Case cases[] = {
        {"/Movies/a b.mp4", false, "file:///Movies/a%20b.mp4"},
        {"/Movies/Caf\xC3\xA9", true, "file:///Movies/Caf%C3%A9/"},
        {"/m/100%.mov", false, "file:///m/100%25.mov"},
        {"/m/q?#.mp4", false, "file:///m/q%3F%23.mp4"},
        {"/", true, "file:///"},
    };
    for (const auto& c : cases) {
        const FileURL url(c.path, c.directory);
        EXPECT_EQ(url.absoluteString(), c.text);
        const auto back = FileURL::fromAbsoluteString(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, url);
    }
    EXPECT_FALSE(FileURL::fromAbsoluteString("http://x/y"));
    EXPECT_FALSE(FileURL::fromAbsoluteString("file:///bad%2"));
    EXPECT_EQ(FileURL::fromAbsoluteString("file://localhost/a")->path(), "/a");
}

TEST(FileURL, Components) {
    const FileURL url("/m/Films/clip.final.MP4");
    EXPECT_EQ(url.lastPathComponent(), "clip.final.MP4");
    // Only the part after the last dot counts, with its case kept.
    EXPECT_EQ(url.pathExtension(), "MP4");
    EXPECT_EQ(url.deletingLastPathComponent().path(), "/m/Films");
    EXPECT_EQ(FileURL("/m/Films/").path(), "/m/Films");
    EXPECT_EQ(FileURL("/m").appending("x.mov").path(), "/m/x.mov");
    // A leading dot marks a hidden name, not an extension.
    EXPECT_EQ(FileURL("/m/.hidden").pathExtension(), "");
}
