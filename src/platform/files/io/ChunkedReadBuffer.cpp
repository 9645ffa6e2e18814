/*
 * Feeds a stream from a file one chunk at a time, reading at an explicit offset and checking for
 * cancellation before each read.
 */
#include "platform/files/io/ChunkedReadBuffer.hpp"

#include <sys/stat.h>

#include <span>

#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

ChunkedReadBuffer::ChunkedReadBuffer(const std::filesystem::path& path, std::size_t chunkSize)
    : file_(ReadableFile::regularFile(path, std::nullopt, ReadableFile::Links::follow)), buffer_(chunkSize == 0 ? kChunkSize : chunkSize) {
    struct stat status {};
    if (::fstat(file_.descriptor(), &status) == 0 && status.st_size > 0) size_ = static_cast<std::uint64_t>(status.st_size);
    // An empty get area makes the first read call underflow().
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

void ChunkedReadBuffer::rewind() {
    // Buffered bytes are dropped too; otherwise reading would go on in the old chunk.
    offset_ = 0;
    setg(buffer_.data(), buffer_.data(), buffer_.data());
}

ChunkedReadBuffer::int_type ChunkedReadBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    cancellation::checkCancellation();
    const std::size_t count = file_.readAt(
        offset_, std::span(reinterpret_cast<std::uint8_t*>(buffer_.data()), buffer_.size()));
    // offset_ is unchanged at the end, so a later call tries the same place again.
    if (count == 0) return traits_type::eof();
    // With full reads, 10 bytes in chunks of 4 move the offset to 4, 8 and 10, and chunkRead_
    // receives these totals.
    offset_ += count;
    setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
    if (chunkRead_) chunkRead_(offset_);
    return traits_type::to_int_type(*gptr());
}

} // namespace veradon
