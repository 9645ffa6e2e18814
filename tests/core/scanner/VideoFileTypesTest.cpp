// The one list of video file types, by name alone.

#include <gtest/gtest.h>

#include "core/scanner/VideoFileTypes.hpp"

using namespace veradon;

// Only the part after the last dot counts, so b.mp4.part is no video. A name that merely starts
// with a dot, or ends with one, has no extension. Adding or removing a type breaks the size check.
TEST(VideoFileTypes, NamesCountByTheirLowerCasedExtension) {
    const struct {
        const char* path;
        bool video;
    } cases[] = {
        {"/a/b.mp4", true},       {"/a/b.MP4", true},     {"/a/b.m2ts", true},   {"/a/b.wmv", true},
        {"/a/b.Asf", true},       {"/a/b.3g2", true},     {"/a/b.mp4.part", false}, {"/a/mp4", false},
        {"/a/.mp4", false},       {"/a/b.mp3", false},    {"/a/b.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(VideoFileTypes::isVideoFile(FileURL(c.path)), c.video) << c.path;
    EXPECT_EQ(VideoFileTypes::extensions().size(), 14u);
}
