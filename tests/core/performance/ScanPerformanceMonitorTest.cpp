/*
 * Tests the counters, derived rates, summary line and thread safety of the shared performance
 * monitor, and the JSON form of its snapshot. The monitor and the log sink are process-wide, so
 * the fixture resets the monitor before and after each test and installs captureLine only for its
 * duration. Tests record events, copy the state with currentSnapshot() and compare the copy, while
 * logSummary() output is read back from gLines.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "platform/log/Log.hpp"

using namespace veradon;

namespace {

std::mutex gLinesMutex;
std::vector<std::string> gLines;

// Keeps only info lines of this category, so other logging cannot upset the tests that expect
// exactly one line.
void captureLine(Log::Level level, std::string_view category, std::string_view message) {
    std::lock_guard guard(gLinesMutex);
    if (level == Log::Level::info && category == "ScanPerformance") gLines.emplace_back(message);
}

class ScanPerformanceMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        monitor.reset();
        gLines.clear();
        Log::setSink(&captureLine);
    }
    void TearDown() override {
        Log::setSink(nullptr);
        monitor.reset();
    }
    ScanPerformanceMonitor& monitor = ScanPerformanceMonitor::shared();
};

} // namespace

TEST_F(ScanPerformanceMonitorTest, ResetMonitorLogsZeroRates) {
    // Gives reset() something to clear; an untouched monitor would pass without it.
    monitor.recordMetadataExtraction(1, "h264");
    monitor.reset();
    EXPECT_EQ(monitor.currentSnapshot(), ScanPerformanceSnapshot{});
    // With no seconds and no attempts recorded, the rates must print as zero, not as the result of
    // dividing by zero.
    monitor.logSummary("scan finished");
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0],
              "scan finished metadata=0 metadataPerSec=0.000000 frameSeconds=0.000000 dbSeconds=0.000000 "
              "fallbackRate=0.000000");
    EXPECT_EQ(&ScanPerformanceMonitor::shared(), &monitor);
}

TEST_F(ScanPerformanceMonitorTest, RecordsAndDerivedRates) {
    monitor.recordMetadataCacheHit(std::string("h264"));
    monitor.recordMetadataCacheHit(std::string("h264"));
    // A hit without a codec still counts as an item and a hit but adds no codec entry: three hits,
    // h264 twice.
    monitor.recordMetadataCacheHit(std::nullopt);
    auto s = monitor.currentSnapshot();
    EXPECT_EQ(s.metadataItems, 3);
    EXPECT_EQ(s.metadataCacheHits, 3);
    EXPECT_EQ(s.codecCounts, (std::map<std::string, std::int64_t>{{"h264", 2}}));

    // Failure time counts too: 0.5 + 1.5 = 2.0 seconds. Three hits, one failure, one extraction
    // and one skip make 6 items, so the rate is 6 / 2.0 = 3.0.
    monitor.recordMetadataFailure(0.5);
    monitor.recordMetadataExtraction(1.5, std::string("hevc"));
    monitor.recordMetadataCacheSkip();
    monitor.setMetadataWorkerCount(4);
    // The worker count is replaced, not summed, so 2 remains.
    monitor.setMetadataWorkerCount(2);
    for (int i = 0; i < 3; ++i) monitor.recordPrimaryFingerprintAttempt();
    // The rate is fallbacks over all attempts: 1 / (3 + 1) = 0.25, not 1 / 3.
    monitor.recordFallbackFingerprintAttempt();
    monitor.recordFrameExtraction(24, 0.25);
    monitor.recordDatabaseWrite(8, 1, 0.125);
    // Operations add up to 8 + 1 = 9, batches to 1 + 0 = 1 and seconds to 0.25, the dbSeconds in
    // the summary.
    monitor.recordDatabaseWrite(1, 0, 0.125);
    monitor.recordFingerprint(VisualFingerprintMode::probe);
    monitor.recordFingerprint(VisualFingerprintMode::verification);
    s = monitor.currentSnapshot();
    EXPECT_EQ(s.metadataItems, 6);
    EXPECT_EQ(s.metadataFailures, 1);
    EXPECT_EQ(s.metadataExtracted, 1);
    EXPECT_EQ(s.metadataCacheSkips, 1);
    EXPECT_EQ(s.metadataSeconds, 2.0);
    EXPECT_EQ(s.metadataPerSecond(), 3.0); // every item over the extraction time only
    EXPECT_EQ(s.metadataWorkerCount, 2);
    EXPECT_EQ(s.fallbackFingerprintRate(), 0.25);
    EXPECT_EQ(s.frameExtractionFrames, 24);
    EXPECT_EQ(s.databaseWriteOperations, 9);
    EXPECT_EQ(s.databaseWriteBatches, 1);
    EXPECT_EQ(s.probeFingerprints, 1);
    EXPECT_EQ(s.fastFingerprints, 0);
    EXPECT_EQ(s.verificationFingerprints, 1);
    monitor.logSummary("scan finished");
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0],
              "scan finished metadata=6 metadataPerSec=3.000000 frameSeconds=0.250000 dbSeconds=0.250000 "
              "fallbackRate=0.250000");
}

TEST_F(ScanPerformanceMonitorTest, ConcurrentCallsLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 5000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Threads 0, 2, 4 and 6 pass h264, so it gets half of the 40000 hits.
                monitor.recordMetadataCacheHit(t % 2 == 0 ? std::optional<std::string>("h264") : std::nullopt);
                // Eight threads do not split evenly over three codecs: codec0 and codec1 get three
                // threads each, codec2 two. The check below therefore sums them: 15000 + 15000 +
                // 10000 = 40000.
                monitor.recordMetadataExtraction(0.5, std::string("codec") + std::to_string(t % 3));
                monitor.recordFrameExtraction(3, 0.25);
                monitor.recordDatabaseWrite(2, 1, 0.125);
                // 5000 rounds do not divide by three either, so only the sum of the three mode
                // counters is compared.
                monitor.recordFingerprint(static_cast<VisualFingerprintMode>(i % 3));
                monitor.recordFFmpegSingleFrameJob();
                // Mixes reads with the writes of other threads; the value is discarded because the
                // totals are still moving.
                if (i % 100 == 0) (void)monitor.currentSnapshot();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    const auto s = monitor.currentSnapshot();
    constexpr std::int64_t total = std::int64_t{kThreads} * kRounds;
    // Each round adds two items, one from the cache hit and one from the extraction: 80000 in all.
    EXPECT_EQ(s.metadataItems, 2 * total);
    EXPECT_EQ(s.metadataCacheHits, total);
    EXPECT_EQ(s.metadataExtracted, total);
    EXPECT_EQ(s.metadataSeconds, 0.5 * total); // exact: halves add without rounding here
    EXPECT_EQ(s.codecCounts.at("h264"), total / 2);
    EXPECT_EQ(s.codecCounts.at("codec0") + s.codecCounts.at("codec1") + s.codecCounts.at("codec2"), total);
    EXPECT_EQ(s.frameExtractionCalls, total);
    EXPECT_EQ(s.frameExtractionFrames, 3 * total);
    EXPECT_EQ(s.databaseWriteOperations, 2 * total);
    EXPECT_EQ(s.databaseWriteBatches, total);
    EXPECT_EQ(s.probeFingerprints + s.fastFingerprints + s.verificationFingerprints, total);
    EXPECT_EQ(s.ffmpegSingleFrameJobs, total);
}

TEST(ScanPerformanceSnapshot, JsonRequiresEveryKey) {
    ScanPerformanceSnapshot s;
    s.metadataItems = 3;
    s.metadataSeconds = 1.5;
    s.ffmpegSingleFrameJobs = 2;
    s.codecCounts = {{"h264", 2}, {"hevc", 1}};
    const Json encoded = s;
    // Pins the number of keys, so adding or removing a serialized field means updating this value.
    EXPECT_EQ(encoded.size(), 28u);
    EXPECT_EQ(encoded["codecCounts"].dump(), R"({"h264":2,"hevc":1})");
    EXPECT_EQ(json::parse(json::dump(encoded)).get<ScanPerformanceSnapshot>(), s);
    for (const auto& item : encoded.items()) {
        // A fresh copy each time leaves exactly one key missing and keeps the object being
        // iterated unchanged.
        Json missing = encoded;
        missing.erase(item.key());
        EXPECT_THROW(missing.get<ScanPerformanceSnapshot>(), json::JsonError) << item.key();
    }
    Json badCodec = encoded;
    // A fractional count must be rejected, not cut down to 2.
    badCodec["codecCounts"]["h264"] = 2.5;
    EXPECT_THROW(badCodec.get<ScanPerformanceSnapshot>(), json::JsonError);
    // Starts again from the valid object, so the wrong container type is the only defect; even an
    // empty array must not pass as an empty table.
    Json badTable = encoded;
    badTable["codecCounts"] = Json::array();
    EXPECT_THROW(badTable.get<ScanPerformanceSnapshot>(), json::JsonError);
}
