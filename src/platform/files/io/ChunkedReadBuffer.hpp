#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <streambuf>
#include <vector>

#include "platform/files/io/FileReading.hpp"

namespace veradon {

// A stream buffer over one open regular file, filled in reads of a fixed size (4 MiB), so that a
// parser can walk a file of any size with one chunk in memory. The file is opened as
// ReadableFile::regularFile opens it (links followed): a FIFO or a device is refused, never waited on
// or read without end. Before each read it checks the thread's current stop token
// (CancellationError) and after each read it reports the bytes read so far. It can be rewound to
// read the same open file again, even when the path now names another file.
//
// Failures of a read (FileError) and cancellation are thrown out of the reading call.
// Threading: one thread at a time.
class ChunkedReadBuffer : public std::streambuf {
public:
    static constexpr std::size_t kChunkSize = 4 * 1024 * 1024;
    // The bytes read from the start (or the last rewind) after each read.
    using ChunkRead = std::function<void(std::uint64_t bytesRead)>;

    // Opens the file for reading; throws FileError (isUnsuitable() for what is no regular file).
    explicit ChunkedReadBuffer(const std::filesystem::path& path, std::size_t chunkSize = kChunkSize);

    // The file's size when it was opened; 0 when it could not be told.
    std::uint64_t size() const { return size_; }
    std::uint64_t bytesRead() const { return offset_; }
    void setChunkRead(ChunkRead chunkRead) { chunkRead_ = std::move(chunkRead); }
    // Starts again at the beginning of the file.
    void rewind();

protected:
    int_type underflow() override;

private:
    ReadableFile file_;
    std::vector<char> buffer_;
    std::uint64_t size_ = 0;
    std::uint64_t offset_ = 0;
    ChunkRead chunkRead_;
};

} // namespace veradon
