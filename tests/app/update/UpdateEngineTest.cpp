// The update engine's parts on their own: the signed manifest, the streamed download, the safe
// unpacking and the switch of versions.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "app/update/ArchiveVerification.hpp"
#include "app/update/UpdateDownloader.hpp"
#include "app/update/UpdateUnpacker.hpp"
#include "app/update/UpdateVerifier.hpp"
#include "app/update/UpdaterSettings.hpp"
#include "app/update/UpdateTestSupport.hpp"
#include "support/SpecialFiles.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using test::ArchiveItem;
using Kind = ArchiveItem::Kind;

// Runs the action and hands back the code of the UpdateError it throws. Any other exception passes
// through and fails the test. When nothing is thrown the failure is recorded here, so the returned
// installFailed is only a filler and can't make a test pass, even one that expects that very code.
UpdateError::Code codeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const UpdateError& error) {
        return error.code();
    }
    ADD_FAILURE() << "no UpdateError";
    return UpdateError::Code::installFailed;
}

// Fixture for feeds and manifests. Members are initialised in the order they are declared, so key
// must stay above publicKey, which is read from it.
class UpdateManifestTest : public ::testing::Test {
protected:
    test::Ed25519KeyPair key;
    std::vector<std::uint8_t> publicKey = key.publicKey();
    std::string archive = test::makeArchive(test::releaseItems(12));
};

TEST_F(UpdateManifestTest, AGoodSignedManifestDecodes) {
    // The feed carries the manifest as base64 beside a signature over its raw bytes. One call both
    // checks that signature and decodes the fields; whether the build suits this machine is a
    // separate step, checkCandidate.
    const auto manifest = UpdateVerifier::verifiedManifest(test::signedFeed(key, test::manifestJSON(12, archive)), publicKey);
    EXPECT_EQ(manifest.build, 12u);
    EXPECT_EQ(manifest.version, "2.12");
    EXPECT_EQ(manifest.architecture, "x86_64");
    EXPECT_EQ(manifest.archiveURL.text(), test::kArchiveAddress);
    EXPECT_EQ(manifest.length, archive.size());
    EXPECT_EQ(manifest.sha256, Sha256::hexDigest(archive));
    EXPECT_EQ(manifest.notes, "Plain notes.");
    EXPECT_NO_THROW(UpdateVerifier::checkCandidate(manifest, 11, "x86_64"));
}

// Each case breaks only the tie between manifest and signature. The manifest itself stays well
// formed, so badSignature can't be confused with a decoding error.
TEST_F(UpdateManifestTest, ABadSignatureIsRefused) {
    const std::string manifest = test::manifestJSON(12, archive);
    const auto signature = key.sign(manifest);
    const test::Ed25519KeyPair stranger;
    // Signed by the right key, but for build 13. Paired with the manifest of build 12, it shows
    // that a genuine signature counts only for the bytes it was made for.
    const std::string otherManifest = test::manifestJSON(13, archive);
    const struct {
        const char* name;
        std::string feed;
    } cases[] = {
        {"signed by another key", test::signedFeed(stranger, manifest)},
        {"signature of another manifest", test::feedDocument(manifest, key.signBase64(otherManifest))},
        // The signature covers the exact bytes: the same JSON with other white space is not signed.
        {"re-spaced manifest", test::feedDocument(json::dump(json::parse(manifest), 2), key.signBase64(manifest))},
        {"signature cut short", test::feedDocument(manifest, base64::encode(std::span(signature).first(63)))},
        {"signature not base64", test::feedDocument(manifest, "!!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeOf([&] { UpdateVerifier::verifiedManifest(c.feed, publicKey); }), UpdateError::Code::badSignature);
    }
}

// Where a case has a manifest and a signature, the signature is good, so the refusal must come
// from the shape of the feed or from the manifest's fields, reported as badManifest.
TEST_F(UpdateManifestTest, MalformedFeedsAndManifestsAreRefused) {
    // Signs the altered object afresh. Without that, each changed field would already fail as
    // badSignature and its own check would never be reached.
    const auto signedManifest = [&](Json object) {
        const std::string bytes = json::dump(object);
        return test::signedFeed(key, bytes);
    };
    Json good = json::parse(test::manifestJSON(12, archive));
    // Both helpers work on a copy of good, so each case differs from a valid manifest in one field
    // and no case affects the next.
    const auto without = [&](const char* name) {
        Json copy = good;
        copy.erase(name);
        return copy;
    };
    const auto with = [&](const char* name, Json value) {
        Json copy = good;
        copy[name] = std::move(value);
        return copy;
    };
    // The limits are tested one step past the edge: length 0, and the cap plus 1. The capital
    // digest keeps 63 valid digits and adds one "A", so it still has 64 characters and only the
    // letter's case is wrong. A missing signature counts as a malformed feed, unlike one that is
    // present but unreadable, which is badSignature.
    const struct {
        const char* name;
        std::string feed;
    } cases[] = {
        {"not JSON", "<html>"},
        {"feed without signature", json::dump(Json{{"manifest", base64::encode(json::dump(good))}})},
        {"feed far too long", std::string(UpdateVerifier::maximumFeedLength + 1, ' ')},
        {"no build", signedManifest(without("build"))},
        {"build as text", signedManifest(with("build", "13"))},
        {"negative build", signedManifest(with("build", -1))},
        {"no archive", signedManifest(without("archiveURL"))},
        {"archive over http", signedManifest(with("archiveURL", "http://updates.example.test/a.tar.xz"))},
        {"archive with user information", signedManifest(with("archiveURL", "https://u:p@updates.example.test/a"))},
        {"length zero", signedManifest(with("length", 0))},
        {"length over the cap", signedManifest(with("length", UpdateManifest::maximumArchiveLength + 1))},
        {"digest in capitals", signedManifest(with("sha256", Sha256::hexDigest(archive).substr(0, 63) + "A"))},
        {"digest too short", signedManifest(with("sha256", "abc"))},
        {"manifest is a list", test::signedFeed(key, "[1,2]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeOf([&] { UpdateVerifier::verifiedManifest(c.feed, publicKey); }), UpdateError::Code::badManifest);
    }
}

TEST_F(UpdateManifestTest, OnlyABuildNewerThanTheRunningAndTheWaitingOneForThisArchitectureIsAnUpdate) {
    // Decoded directly, without a signature, because checkCandidate looks only at the decoded
    // manifest: build 12 for aarch64.
    const auto manifest = UpdateManifest::decode(test::manifestJSON(12, archive, "aarch64"));
    // An empty optional stands for "no error thrown", so accepted and refused cases fit in one
    // table.
    const std::optional<UpdateError::Code> accepted;
    // Build 12 must be greater than the running build but may equal the waiting one: running 12 is
    // refused, while running 10 with 12 waiting is accepted and with 13 waiting is refused. The
    // architecture must match exactly, so "AARCH64" is wrong too.
    const struct {
        std::uint64_t running;
        std::uint64_t waiting;
        const char* architecture;
        std::optional<UpdateError::Code> code;
    } cases[] = {
        {11, 0, "aarch64", accepted},
        {12, 0, "aarch64", UpdateError::Code::noUpdateFound},
        {13, 0, "aarch64", UpdateError::Code::noUpdateFound},
        {10, 11, "aarch64", accepted},
        {10, 12, "aarch64", accepted}, // the waiting release itself, announced again
        {10, 13, "aarch64", UpdateError::Code::noUpdateFound},
        {11, 0, "x86_64", UpdateError::Code::wrongArchitecture},
        {11, 0, "AARCH64", UpdateError::Code::wrongArchitecture},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.running) + " " + std::to_string(c.waiting) + " " + c.architecture);
        // Stays empty when checkCandidate returns normally. codeOf won't do here, as it reports a
        // failure whenever nothing is thrown.
        std::optional<UpdateError::Code> code;
        try {
            UpdateVerifier::checkCandidate(manifest, c.running, c.architecture, c.waiting);
        } catch (const UpdateError& error) {
            code = error.code();
        }
        EXPECT_EQ(code, c.code);
    }
}

// ---- download ----------------------------------------------------------------------------------

class UpdateDownloaderTest : public ::testing::Test {
protected:
    // Serves one archive while the manifest gives the length and digest of another, so a test can
    // let the two disagree. Each call replaces what the transport served at the address before.
    UpdateManifest manifestFor(const std::string& servedArchive, const std::string& announced) {
        transport.serve(test::kArchiveAddress, servedArchive);
        return UpdateManifest::decode(test::manifestJSON(12, announced));
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
        return names;
    }

    test::TempDir dir;
    test::FakeUpdateTransport transport;
    std::string archive = test::makeArchive(test::releaseItems(12));
};

TEST_F(UpdateDownloaderTest, AMatchingArchiveIsKeptUnderItsFinalName) {
    // Pieces of at most 100 bytes, so the file has to be put together from the sink's successive
    // calls.
    transport.chunkSize = 100;
    const auto path = UpdateDownloader(transport, dir.path()).download(manifestFor(archive, archive));
    EXPECT_EQ(path, dir / "12.archive");
    EXPECT_EQ(test::readFile(path), archive);
    // The listing shows more than the final name would: any temporary file left beside 12.archive
    // fails the comparison.
    EXPECT_EQ(files(), std::vector<std::string>{"12.archive"});
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(UpdateDownloaderTest, ADifferentHashOrLengthIsRefusedAndNothingStays) {
    std::string tampered = archive;
    // Flips one bit and leaves the length alone, so only the digest can tell this body from the
    // announced one.
    tampered[tampered.size() / 2] ^= 0x20;
    const struct {
        const char* name;
        std::string served;
    } cases[] = {
        {"one byte changed", tampered},
        {"one byte short", archive.substr(0, archive.size() - 1)},
        {"one byte more", archive + "x"},
        {"far more", archive + std::string(1 << 20, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The manifest describes the genuine archive in each round; only the served bytes change.
        const auto manifest = manifestFor(c.served, archive);
        EXPECT_EQ(codeOf([&] { UpdateDownloader(transport, dir.path()).download(manifest); }), UpdateError::Code::badArchive);
        // The folder is shared by all rounds, so a partial file left by one refusal would show up
        // here.
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(UpdateDownloaderTest, ATransferStopsAtTheFirstBytePastTheAnnouncedLength) {
    // Pieces of 1 KiB: the sink refuses the piece that crosses the length, so at most that much of
    // an oversized body is ever read.
    transport.chunkSize = 1024;
    // Used with the transport directly, without the downloader, so that the test can count the
    // bytes that were accepted.
    ArchiveVerification verification(archive.size(), Sha256::hexDigest(archive));
    std::size_t passed = 0;
    const std::string oversized = archive + std::string(10 << 20, 'x');
    transport.serve(test::kArchiveAddress, oversized);
    // append throws inside the sink, which ends the transport's loop. The count is raised only
    // after append returns, so the refused piece is left out: with an archive of 1500 bytes the
    // first 1024 pass, the second piece would reach 2048 and is refused, and passed stays at 1024.
    EXPECT_EQ(codeOf([&] {
                  transport.get(*HttpsURL::parse(test::kArchiveAddress), [&](std::span<const std::uint8_t> bytes) {
                      verification.append(bytes);
                      passed += bytes.size();
                  });
              }),
              UpdateError::Code::badArchive);
    EXPECT_LE(passed, archive.size());
}

TEST_F(UpdateDownloaderTest, AFailedTransferLeavesNoFile) {
    // Built without manifestFor, which would serve the archive. With no body at the address, the
    // transport throws before it delivers a piece.
    const auto manifest = UpdateManifest::decode(test::manifestJSON(12, archive));
    EXPECT_EQ(codeOf([&] { UpdateDownloader(transport, dir.path()).download(manifest); }), UpdateError::Code::transferFailed);
    EXPECT_TRUE(files().empty());
}

TEST(ArchiveVerificationTest, VerifiesAFileInPieces) {
    test::TempDir dir;
    const std::string bytes(300000, 'v');
    const auto file = dir.write("archive", bytes);
    // 300000 is no multiple of 4096: 73 full pieces make 299008 bytes and a last one of 992
    // remains, so a short final read is covered too.
    EXPECT_NO_THROW(ArchiveVerification::verifyFile(file, bytes.size(), Sha256::hexDigest(bytes), 4096));
    EXPECT_EQ(codeOf([&] { ArchiveVerification::verifyFile(file, bytes.size() - 1, Sha256::hexDigest(bytes)); }),
              UpdateError::Code::badArchive);
    EXPECT_EQ(codeOf([&] { ArchiveVerification::verifyFile(file, bytes.size(), Sha256::hexDigest("other")); }),
              UpdateError::Code::badArchive);
}

// ---- unpacking ---------------------------------------------------------------------------------

class UpdateUnpackerTest : public ::testing::Test {
protected:
    // The name is release.tar whether or not the bytes are xz-compressed, so the unpacker can't
    // learn the compression from it.
    std::filesystem::path writeArchive(const std::vector<ArchiveItem>& items, bool compressed = true) {
        return dir.write("release.tar", test::makeArchive(items, compressed));
    }
    // Sorted because a directory iterator gives no fixed order. The iterator throws if the
    // versions folder doesn't exist, so callers need it to be there even after a refused archive.
    std::vector<std::string> versionEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(versions)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir;
    std::filesystem::path versions = dir / "install" / "versions";
};

TEST_F(UpdateUnpackerTest, AWellFormedReleaseIsUnpackedUnderItsBuild) {
    // The second round unpacks build 12 again while the folder from the first round is still in
    // place, so an existing versions/12 must not get in the way.
    for (const bool compressed : {true, false}) {
        auto items = test::releaseItems(12);
        items.insert(items.begin(), {"./", Kind::folder, "", 0755}); // as `tar -C folder .` writes it
        items.push_back({"./share/veradon/readme.txt", Kind::file, "hello", 04777}); // setuid and world-writable
        const auto folder = UpdateUnpacker::unpack(writeArchive(items, compressed), versions, 12);
        EXPECT_EQ(folder, versions / "12");
        EXPECT_EQ(versionEntries(), std::vector<std::string>{"12"});
        // Index 2, not 1: the "./" entry inserted at the front moved bin/veradon one place back.
        EXPECT_EQ(test::readFile(folder / "bin" / "veradon"), items[2].contents);
        EXPECT_EQ(test::readFile(folder / "share" / "veradon" / "readme.txt"), "hello");
        struct stat info {};
        ASSERT_EQ(::stat((folder / "bin" / "veradon").c_str(), &info), 0);
        // The mask 07777 takes in the setuid, setgid and sticky bits, so one that survived would
        // show.
        EXPECT_EQ(info.st_mode & 07777, 0755u);
        ASSERT_EQ(::stat((folder / "share" / "veradon" / "readme.txt").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u); // execute bits kept, setuid and others' write dropped
        // The release has no entries for the folders above en.json, so the unpacker must create
        // missing parents itself.
        ASSERT_EQ(::stat((folder / "share" / "veradon" / "l10n" / "en.json").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u);
    }
}

TEST_F(UpdateUnpackerTest, EntriesThatCouldEscapeOrAreNoPlainFilesRefuseTheWholeArchive) {
    // Only the absolute path points here. Seen from versions/12, both "../escaped" and
    // "bin/../../escaped" lead to versions/escaped, which versionEntries would list; the two
    // checks below are both needed.
    const std::filesystem::path outside = dir / "install" / "escaped";
    // A link is refused even when its target stays inside the release. The last two cases clash
    // with bin/veradon, which the release already holds as a file.
    const struct {
        const char* name;
        ArchiveItem item;
    } cases[] = {
        {"parent traversal", {"../escaped", Kind::file, "x"}},
        {"traversal in the middle", {"bin/../../escaped", Kind::file, "x"}},
        {"absolute path", {(dir / "install" / "escaped").string(), Kind::file, "x"}},
        {"symbolic link", {"bin/link", Kind::symlink, "/etc/passwd"}},
        {"relative symbolic link", {"bin/link", Kind::symlink, "veradon"}},
        {"hard link", {"bin/hard", Kind::hardlink, "bin/veradon"}},
        {"pipe", {"bin/pipe", Kind::fifo, ""}},
        {"file twice", {"bin/veradon", Kind::file, "second copy"}},
        {"file where a folder must be", {"bin/veradon/inner", Kind::file, "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto items = test::releaseItems(12);
        // The bad entry comes last, after good ones, so a refusal must also leave nothing of what
        // was unpacked before it.
        items.push_back(c.item);
        EXPECT_EQ(codeOf([&] { UpdateUnpacker::unpack(writeArchive(items), versions, 12); }), UpdateError::Code::unsafeArchive);
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty list.
        EXPECT_TRUE(versionEntries().empty()) << versionEntries().front();
        // symlink_status doesn't follow links, so a dangling link left here would count as
        // existing too.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(outside)));
    }
}

TEST_F(UpdateUnpackerTest, AnArchiveWithoutTheProgramOrNotATarIsRefused) {
    EXPECT_EQ(codeOf([&] { UpdateUnpacker::unpack(writeArchive({{"share/x", Kind::file, "x"}}), versions, 12); }),
              UpdateError::Code::badArchive);
    // Having bin/veradon isn't enough: with mode 0644 it can't be run, and the archive is refused
    // like one without it.
    EXPECT_EQ(codeOf([&] {
                  UpdateUnpacker::unpack(writeArchive({{"bin/veradon", Kind::file, "not executable", 0644}}), versions, 12);
              }),
              UpdateError::Code::badArchive);
    const auto junk = dir.write("junk.tar", std::string(4096, 'j'));
    EXPECT_EQ(codeOf([&] { UpdateUnpacker::unpack(junk, versions, 12); }), UpdateError::Code::badArchive);
    EXPECT_TRUE(versionEntries().empty());
}

// ---- installation ------------------------------------------------------------------------------

class UpdateInstallerTest : public ::testing::Test {
protected:
    // Puts a build beside the running one without touching the current link; only switchTo moves
    // that.
    void unpack(std::uint64_t build) {
        const auto archive = dir.write("r.tar", test::makeArchive(test::releaseItems(build)));
        UpdateUnpacker::unpack(archive, root / "versions", build);
    }
    std::vector<std::string> versions() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root / "versions")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir;
    std::filesystem::path root = dir / "opt" / "veradon";
};

TEST_F(UpdateInstallerTest, LocatesOnlyAProgramInsideAVersionsFolderWithACurrentLink) {
    const auto installer = test::makeInstallation(root, 10);
    // Compared with the canonical path, since the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(installer.root(), std::filesystem::canonical(root));
    // The fixture's program doesn't contain its build, so 10 can only come from the path, where it
    // names the versions subfolder.
    EXPECT_EQ(installer.currentBuild(), 10u);
    // Through the link too.
    const auto viaLink = UpdateInstaller::locate(root / "current" / "bin" / "veradon");
    ASSERT_TRUE(viaLink);
    EXPECT_EQ(viaLink->root(), installer.root());

    const auto loose = dir.write("usr/bin/veradon", "x");
    EXPECT_FALSE(UpdateInstaller::locate(loose));
    // Has the right layout, but "beta" is no build number, and there is no current link beside
    // versions.
    const auto named = dir.write("other/versions/beta/bin/veradon", "x");
    EXPECT_FALSE(UpdateInstaller::locate(named));
    // The same program was located above; taking away the link alone is enough to make locate
    // refuse it.
    std::filesystem::remove(root / "current");
    EXPECT_FALSE(UpdateInstaller::locate(root / "versions" / "10" / "bin" / "veradon"));
}

TEST_F(UpdateInstallerTest, TheSwitchIsAtomicAndKeepsThePreviousVersion) {
    auto installer = test::makeInstallation(root, 10);
    unpack(11);
    unpack(12);
    std::filesystem::create_directories(root / "versions" / "13.partial");
    std::filesystem::create_directories(root / "versions" / "notes"); // not ours to remove

    installer.switchTo(12);
    // The link's target is relative to root, so it doesn't depend on where the installation lies.
    EXPECT_EQ(std::filesystem::read_symlink(root / "current"), "versions/12");
    EXPECT_EQ(test::readFile(root / "current" / "bin" / "veradon"), test::releaseItems(12)[1].contents);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(root / "current.new")));
    // 10 was current before: kept for rollback; 11 was never installed and goes, with the leftover.
    EXPECT_EQ(versions(), (std::vector<std::string>{"10", "12", "notes"}));

    // The next switch keeps 12 (previous) and the running build 10, and drops nothing else.
    unpack(14);
    // This installer was made for build 10 and still counts it as running, though current already
    // points to 12.
    installer.switchTo(14);
    EXPECT_EQ(versions(), (std::vector<std::string>{"10", "12", "14", "notes"}));

    // A fresh process of build 14 keeps only 14 (previous) and the new one.
    auto later = *UpdateInstaller::locate(root / "versions" / "14" / "bin" / "veradon");
    unpack(15);
    later.switchTo(15);
    EXPECT_EQ(versions(), (std::vector<std::string>{"14", "15", "notes"}));
}

TEST_F(UpdateInstallerTest, ABuildThatIsNotUnpackedLeavesCurrentAlone) {
    auto installer = test::makeInstallation(root, 10);
    // Build 11 has no folder under versions. The checks after this one make sure that the refusal
    // came before the link or the folders changed.
    EXPECT_EQ(codeOf([&] { installer.switchTo(11); }), UpdateError::Code::installFailed);
    EXPECT_EQ(std::filesystem::read_symlink(root / "current"), "versions/10");
    EXPECT_EQ(versions(), std::vector<std::string>{"10"});
}

// ---- the engine's settings ---------------------------------------------------------------------

TEST(UpdaterSettingsTest, RoundTripsAndSetsAnUnreadableFileAside) {
    test::TempDir dir;
    const auto file = dir / "prefs" / "updater.json";
    EXPECT_EQ(UpdaterSettings::load(file), UpdaterSettings{}); // no file: everything off
    EXPECT_FALSE(UpdaterSettings{}.automaticallyChecks);

    // The half second shows that fractions survive the file. It is exact in binary, so comparing
    // for equality is sound.
    const UpdaterSettings stored{true, true, Date(800000000.5)};
    stored.save(file);
    EXPECT_EQ(UpdaterSettings::load(file), stored);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // load reads them. The JSON is valid, but a text where a boolean belongs spoils the whole
    // file.
    std::ofstream(file) << "{\"automaticallyChecks\": \"yes\"}";
    EXPECT_EQ(UpdaterSettings::load(file), UpdaterSettings{});
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(test::readFile(file.string() + ".corrupt"), "{\"automaticallyChecks\": \"yes\"}");

    // What is no regular file is set aside unread, never waited on.
    for (const auto& c : test::specialFiles()) {
        SCOPED_TRACE(c.name);
        // Clears the file set aside by the round before; otherwise the last check could pass on an
        // old one.
        std::filesystem::remove(file.string() + ".corrupt");
        c.make(file);
        // Starts with values unlike the defaults, so the comparison below proves that load
        // returned and its result was stored.
        UpdaterSettings loaded{true, true, std::nullopt};
        // Opening a pipe for reading normally blocks until something opens it for writing, so a
        // load that simply opened the path could hang here.
        EXPECT_TRUE(test::endsWithoutAWriter(file, [&] { loaded = UpdaterSettings::load(file); }));
        EXPECT_EQ(loaded, UpdaterSettings{});
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(file)));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(file.string() + ".corrupt")));
    }
}

} // namespace
} // namespace veradon
