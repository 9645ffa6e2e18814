// The release-signing script against the engine's own verification, with a key made here by openssl.

#include <gtest/gtest.h>

#include "app/update/UpdateError.hpp"
#include "app/update/UpdateTestSupport.hpp"
#include "app/update/UpdateVerifier.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

const std::filesystem::path kScript = VERADON_SIGN_RELEASE_SCRIPT;

veradon::ChildProcess::Output run(const std::vector<std::string>& arguments) {
    return test::runProgram(kScript, arguments);
}

TEST(SignReleaseScript, ItsFeedVerifiesUnderItsPublicKey) {
    test::TempDir dir;
    const auto key = dir / "release.pem";
    const auto made = test::runProgram("/usr/bin/openssl", {"genpkey", "-algorithm", "ed25519", "-out", key.string()});
    ASSERT_EQ(test::exitStatus(made.termination), 0) << made.standardError;

    const auto keyOutput = run({"public-key", key.string()});
    ASSERT_EQ(test::exitStatus(keyOutput.termination), 0) << keyOutput.standardError;
    const auto publicKey = base64::decode(keyOutput.standardOutput.substr(0, keyOutput.standardOutput.find('\n')));
    ASSERT_TRUE(publicKey);
    ASSERT_EQ(publicKey->size(), 32u);

    const std::string archive = test::makeArchive(test::releaseItems(31));
    const auto archiveFile = dir.write("veradon-3.1.tar.xz", archive);
    const std::string notes = "Faster scans.\n\"Quoted\" and \\ slashed.\tTabbed.";
    const auto notesFile = dir.write("notes.txt", notes);
    const auto feed = run({"feed", key.string(), archiveFile.string(), "3.1", "31", "x86_64", test::kArchiveAddress,
                           notesFile.string()});
    ASSERT_EQ(test::exitStatus(feed.termination), 0) << feed.standardError;

    const auto manifest = UpdateVerifier::verifiedManifest(feed.standardOutput, *publicKey);
    EXPECT_EQ(manifest.version, "3.1");
    EXPECT_EQ(manifest.build, 31u);
    EXPECT_EQ(manifest.architecture, "x86_64");
    EXPECT_EQ(manifest.archiveURL.text(), test::kArchiveAddress);
    EXPECT_EQ(manifest.length, archive.size());
    EXPECT_EQ(manifest.sha256, Sha256::hexDigest(archive));
    EXPECT_EQ(manifest.notes, notes);

    // Another key's public half does not verify it.
    const test::Ed25519KeyPair stranger;
    EXPECT_THROW(UpdateVerifier::verifiedManifest(feed.standardOutput, stranger.publicKey()), UpdateError);
}

TEST(SignReleaseScript, RefusesAnHttpArchiveAddressAndAnOddBuild) {
    test::TempDir dir;
    const auto key = dir / "release.pem";
    ASSERT_EQ(test::exitStatus(test::runProgram("/usr/bin/openssl", {"genpkey", "-algorithm", "ed25519", "-out", key.string()}).termination), 0);
    const auto archive = dir.write("a.tar", test::makeArchive(test::releaseItems(2)));
    EXPECT_NE(test::exitStatus(run({"feed", key.string(), archive.string(), "1", "2", "x86_64", "http://example.test/a.tar"}).termination), 0);
    EXPECT_NE(test::exitStatus(run({"feed", key.string(), archive.string(), "1", "2b", "x86_64", test::kArchiveAddress}).termination), 0);
}

} // namespace
} // namespace veradon
