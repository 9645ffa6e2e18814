/*
 * Counts and hashes an archive piece by piece: `append` takes the bytes in file order, then
 * `finish` compares the total and the digest. Every mismatch gives the same error.
 */
#include "app/update/ArchiveVerification.hpp"

#include <vector>

#include "app/update/UpdateError.hpp"
#include "core/base/Localization.hpp"
#include "platform/files/io/FileReading.hpp"

namespace veradon {

namespace {

UpdateError badArchive() {
    return UpdateError(UpdateError::Code::badArchive,
                       L10n::tr("The downloaded update does not match its signed description and was discarded."));
}

} // namespace

ArchiveVerification::ArchiveVerification(std::uint64_t expectedLength, std::string expectedSha256)
    : expectedLength_(expectedLength), expectedSha256_(std::move(expectedSha256)) {}

void ArchiveVerification::append(std::span<const std::uint8_t> bytes) {
    // `received_` never passes `expectedLength_`, so the subtraction cannot wrap. With 100 bytes
    // expected and 90 received, 10 more pass and 11 throw before they are counted or hashed.
    if (bytes.size() > expectedLength_ - received_) throw badArchive();
    received_ += bytes.size();
    hash_.update(bytes);
}

void ArchiveVerification::finish() {
    // The digests are compared as text, so the expected one must have the exact form of
    // `Sha256::hex`, letter case included.
    if (received_ != expectedLength_ || Sha256::hex(hash_.finish()) != expectedSha256_) throw badArchive();
}

void ArchiveVerification::verifyFile(const std::filesystem::path& file, std::uint64_t expectedLength,
                                     const std::string& expectedSha256, std::size_t chunkSize) {
    ArchiveVerification verification(expectedLength, expectedSha256);
    ReadableFile input(file);
    std::vector<std::uint8_t> buffer(chunkSize);
    for (;;) {
        const std::size_t count = input.read(buffer);
        if (count == 0) break;
        verification.append(std::span(buffer).first(count));
    }
    verification.finish();
}

} // namespace veradon
