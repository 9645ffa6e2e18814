#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "core/media/UpcomingSampleCache.hpp"

namespace veradon {
namespace {

UpcomingSampleCache::Entry entryOf(const std::string& path, int frames) {
    UpcomingSampleCache::Entry entry;
    entry.file = {path, 100, 12.5, 7, 1};
    entry.requestedSamples = 48;
    for (int i = 0; i < frames; ++i) {
        UpcomingSampleCache::Outcome outcome;
        outcome.kind = UpcomingSampleCache::Outcome::Kind::decoded;
        outcome.hash = ImageHashResult{1, std::vector<std::uint8_t>(1024, 9), 9, 0};
        entry.outcomes.emplace(i * 0.1, outcome);
    }
    return entry;
}

TEST(UpcomingSampleCacheTest, AnEntryServesOnceAndOnlyTheUnchangedFile) {
    UpcomingSampleCache cache(std::size_t{1} << 20);
    cache.put(entryOf("/v/a.mp4", 3));
    const auto taken = cache.take(entryOf("/v/a.mp4", 0).file);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->outcomes.size(), 3u);
    EXPECT_FALSE(cache.take(entryOf("/v/a.mp4", 0).file)) << "served twice";

    // Any change of size, time, inode or device: no answer, and the entry is gone.
    const std::vector<std::function<void(UpcomingSampleCache::FileKey&)>> changes{
        [](auto& k) { k.size += 1; }, [](auto& k) { k.modifiedAt += 0.000001; }, [](auto& k) { k.inode += 1; },
        [](auto& k) { k.device += 1; }};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        cache.put(entryOf("/v/b.mp4", 2));
        UpcomingSampleCache::FileKey changed = entryOf("/v/b.mp4", 0).file;
        changes[i](changed);
        EXPECT_FALSE(cache.take(changed)) << "change " << i;
        EXPECT_EQ(cache.size(), 0u) << "change " << i;
    }
}

// A full cache keeps the entries it holds (each as likely to be taken as a newcomer) and refuses
// what does not fit, and says so beforehand to a caller that asks for room.
TEST(UpcomingSampleCacheTest, AFullCacheKeepsWhatItHoldsAndAFileKeepsOneEntry) {
    const std::size_t one = entryOf("/v/0.mp4", 24).bytes();
    EXPECT_EQ(UpcomingSampleCache::Entry::bytesOf(entryOf("/v/0.mp4", 0).file, 24, 1024), one);
    UpcomingSampleCache cache(one * 3);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cache.put(entryOf("/v/" + std::to_string(i) + ".mp4", 24)), i < 3) << i;
        EXPECT_EQ(cache.hasRoomFor(one), i < 2) << i;
    }
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.bytes(), one * 3);
    EXPECT_FALSE(cache.take(entryOf("/v/4.mp4", 0).file));
    EXPECT_TRUE(cache.take(entryOf("/v/0.mp4", 0).file));
    EXPECT_TRUE(cache.hasRoomFor(one)) << "a taken entry gives its room back";

    // A second entry of a file replaces its first rather than taking room of its own.
    EXPECT_TRUE(cache.put(entryOf("/v/1.mp4", 5)));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.take(entryOf("/v/1.mp4", 0).file)->outcomes.size(), 5u);

    // An entry larger than the whole room is not kept, and drops nothing.
    EXPECT_FALSE(cache.hasRoomFor(one * 4));
    EXPECT_FALSE(cache.put(entryOf("/v/huge.mp4", 100)));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.take(entryOf("/v/2.mp4", 0).file));
}

// What nobody took is not kept for long: cleared when the work that filled the cache ends, and
// dropped at the next use once older than the maximum age.
TEST(UpcomingSampleCacheTest, ClearingOrAgeingLetsTheEntriesGo) {
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    UpcomingSampleCache cache(std::size_t{1} << 20, std::chrono::minutes(5), [&] { return now; });
    cache.put(entryOf("/v/a.mp4", 24));
    cache.put(entryOf("/v/b.mp4", 24));
    ASSERT_GT(cache.bytes(), 0u);
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.bytes(), 0u);
    EXPECT_FALSE(cache.take(entryOf("/v/a.mp4", 0).file));

    // a.mp4 is older than five minutes when b.mp4 arrives; b.mp4 is just five minutes old at the take.
    cache.put(entryOf("/v/a.mp4", 24));
    now += std::chrono::minutes(5) + std::chrono::seconds(1);
    cache.put(entryOf("/v/b.mp4", 24));
    EXPECT_EQ(cache.size(), 1u) << "the old entry stays";
    EXPECT_EQ(cache.bytes(), entryOf("/v/b.mp4", 24).bytes());
    now += std::chrono::minutes(5);
    EXPECT_TRUE(cache.take(entryOf("/v/b.mp4", 0).file)) << "an entry just the maximum age old is not served";
    cache.put(entryOf("/v/c.mp4", 24));
    now += std::chrono::minutes(6);
    EXPECT_FALSE(cache.take(entryOf("/v/c.mp4", 0).file)) << "an expired entry served";
    EXPECT_EQ(cache.size(), 0u);
}

} // namespace
} // namespace veradon
