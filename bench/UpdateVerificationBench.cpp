// Verification of a 200 MB release archive as the update engine does it before unpacking:
//  - the signed feed document is checked (Ed25519 over the manifest bytes) and decoded;
//  - the archive file is streamed through the length and SHA-256 check in 1 MiB pieces.
// The counters give the throughput and the peak resident size before and after the run: the
// verification must not grow memory with the archive (it holds one piece at a time). The archive
// and a key pair are made at run time in a temporary folder under $TMPDIR (or /tmp), removed
// afterwards.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>
#include <string>

#include "app/update/ArchiveVerification.hpp"
#include "app/update/UpdateVerifier.hpp"
#include "platform/base/Json.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Sha256.hpp"
#include "support/Ed25519KeyPair.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

namespace {

constexpr std::int64_t kArchiveSize = 200LL * 1000 * 1000;

double peakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_VerifyReleaseArchiveOf200MB(benchmark::State& state) {
    const test::TempDir scratch("veradon-update-bench");
    const auto file = scratch / "release.tar.xz";
    // Written in 4 MiB blocks and hashed on the way, so making it costs no memory either.
    Sha256 hash;
    {
        std::string block(4 * 1024 * 1024, '\0');
        std::ofstream out(file, std::ios::binary);
        for (std::int64_t written = 0; written < kArchiveSize;) {
            for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(((i + written) * 2654435761u) >> 13);
            const auto count = static_cast<std::size_t>(std::min<std::int64_t>(block.size(), kArchiveSize - written));
            out.write(block.data(), static_cast<std::streamsize>(count));
            hash.update(std::string_view(block.data(), count));
            written += static_cast<std::int64_t>(count);
        }
    }
    const std::string digest = Sha256::hex(hash.finish());
    const test::Ed25519KeyPair key;
    const std::string manifest = json::dump(Json{{"version", "2.0"},
                                                 {"build", 20},
                                                 {"architecture", "x86_64"},
                                                 {"archiveURL", "https://updates.example.test/release.tar.xz"},
                                                 {"length", kArchiveSize},
                                                 {"sha256", digest}});
    const std::string feed = json::dump(Json{{"manifest", base64::encode(manifest)}, {"signature", key.signBase64(manifest)}});
    const auto publicKey = key.publicKey();

    const double residentBefore = peakResidentMiB();
    for (auto _ : state) {
        const auto verified = UpdateVerifier::verifiedManifest(feed, publicKey);
        UpdateVerifier::checkCandidate(verified, 19, "x86_64");
        ArchiveVerification::verifyFile(file, verified.length, verified.sha256);
    }
    state.SetBytesProcessed(state.iterations() * kArchiveSize);
    state.counters["peak_resident_before_MiB"] = residentBefore;
    state.counters["peak_resident_after_MiB"] = peakResidentMiB();
}

} // namespace

BENCHMARK(BM_VerifyReleaseArchiveOf200MB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

BENCHMARK_MAIN();
