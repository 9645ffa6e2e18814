/*
 * Pins the case and exact message of two errors made by static factories, so rewording either text
 * fails here.
 */
#include <gtest/gtest.h>

#include "core/media/VisualFingerprintError.hpp"

using namespace veradon;

TEST(VisualFingerprintError, DescriptionsNameTheFile) {
    const FileURL url("/Videos/clip.mkv");
    const auto noTrack = VisualFingerprintError::noVideoTrack(url);
    EXPECT_EQ(noTrack.errorCase(), VisualFingerprintError::Case::noVideoTrack);
    // Only the last path component of /Videos/clip.mkv appears in the text.
    EXPECT_STREQ(noTrack.what(), "No video track found in clip.mkv.");
    EXPECT_EQ(noTrack.url(), url);

    // Made without a URL, so its message names no file.
    const auto unreadable = VisualFingerprintError::imageCouldNotBeRead();
    EXPECT_EQ(unreadable.errorCase(), VisualFingerprintError::Case::imageCouldNotBeRead);
    EXPECT_STREQ(unreadable.what(), "Could not read a video frame.");
}
