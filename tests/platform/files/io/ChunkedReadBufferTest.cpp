/*
 * Tests of a stream buffer that reads a regular file in chunks, reports the total read after each
 * chunk, and checks for cancellation when it has to read again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <istream>
#include <stop_token>
#include <vector>

#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/ChunkedReadBuffer.hpp"
#include "support/SpecialFiles.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

TEST(ChunkedReadBufferTest, ReadsInChunksReportingProgressAndStopsWhenCancelled) {
    test::TempDir dir;
    const fs::path path = dir.path() / "data";
    std::ofstream(path) << "0123456789abcdefghij"; // 20 bytes
    ChunkedReadBuffer buffer(path, 8);
    EXPECT_EQ(buffer.size(), 20U);
    std::vector<std::uint64_t> reports;
    buffer.setChunkRead([&](std::uint64_t read) { reports.push_back(read); });
    std::istream in(&buffer);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "0123456789abcdefghij");
    EXPECT_EQ(reports, (std::vector<std::uint64_t>{8, 16, 20}));

    buffer.rewind();
    in.clear();
    EXPECT_EQ(in.get(), '0');
    std::stop_source stop;
    stop.request_stop();
    cancellation::Scope scope(stop.get_token());
    buffer.rewind();
    // Asked on the buffer itself, because an istream would catch the exception and just set its
    // bad bit. The rewind before it makes the next character need a fresh read.
    EXPECT_THROW(buffer.sgetc(), CancellationError);
}

TEST(ChunkedReadBufferTest, OpensOnlyARegularFile) {
    test::TempDir dir;
    test::makeFifo(dir / "fifo");
    // Opening a FIFO for reading normally blocks until a writer comes, so the refusal must not
    // wait for one.
    EXPECT_TRUE(test::endsWithoutAWriter(dir / "fifo", [&] { EXPECT_THROW(ChunkedReadBuffer(dir / "fifo"), FileError); }));
    EXPECT_THROW(ChunkedReadBuffer("/dev/zero"), FileError);
}

} // namespace
} // namespace veradon
