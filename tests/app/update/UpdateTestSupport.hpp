#pragma once

// Fixtures for the update engine's tests: a transport that serves bytes from memory, release
// archives written with libarchive, signed feed documents and a per-user installation in a
// temporary folder.

#include <archive.h>
#include <archive_entry.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "app/update/SoftwareUpdateManager.hpp"
#include "app/update/UpdateError.hpp"
#include "app/update/UpdateInstaller.hpp"
#include "app/update/UpdateManifest.hpp"
#include "app/update/UpdateTransport.hpp"
#include "platform/base/Json.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/concurrency/MainExecutor.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Sha256.hpp"
#include "support/Ed25519KeyPair.hpp"

namespace veradon::test {

// Serves each address's bytes in pieces of `chunkSize`; an unknown address fails as a transfer.
// A held address stops after its first piece until it is released or the transfer is cancelled.
// Records every address asked for. Thread-safe.
class FakeUpdateTransport final : public UpdateTransport {
public:
    std::size_t chunkSize = 4096;

    void serve(const std::string& address, std::string body) {
        std::lock_guard lock(mutex_);
        bodies_[address] = std::move(body);
    }
    // The address fails as a transfer from now on, as without a network.
    void withdraw(const std::string& address) {
        std::lock_guard lock(mutex_);
        bodies_.erase(address);
    }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    void hold(const std::string& address) {
        std::lock_guard lock(mutex_);
        held_.insert(address);
    }
    void release(const std::string& address) {
        std::lock_guard lock(mutex_);
        held_.erase(address);
        changed_.notify_all();
    }
    // Transfers that wait at a held address now.
    int waitingTransfers() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

    void get(const HttpsURL& address, const BodySink& sink) override {
        std::string body;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(address.text());
            const auto found = bodies_.find(address.text());
            if (found == bodies_.end()) throw UpdateError(UpdateError::Code::transferFailed, "not served");
            body = found->second;
        }
        for (std::size_t offset = 0; offset < body.size(); offset += chunkSize) {
            cancellation::checkCancellation();
            const auto piece = std::string_view(body).substr(offset, chunkSize);
            sink(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
            if (offset == 0) waitWhileHeld(address.text());
        }
    }

private:
    void waitWhileHeld(const std::string& address) {
        // Made before the lock: a token stopped already runs the callback at once.
        std::stop_callback wake(cancellation::currentToken(), [this] {
            std::lock_guard lock(mutex_);
            changed_.notify_all();
        });
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [&] { return cancellation::isCancelled() || !held_.contains(address); });
        --waiting_;
        lock.unlock();
        cancellation::checkCancellation();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> held_;
    int waiting_ = 0;
    std::map<std::string, std::string> bodies_;
    std::vector<std::string> requests_;
};

// One entry of a test archive.
struct ArchiveItem {
    enum class Kind { file, folder, symlink, hardlink, fifo };
    std::string path;
    Kind kind = Kind::file;
    std::string contents; // a file's bytes; a link's target
    unsigned mode = 0644;
};

// A tar archive (xz-compressed unless `compressed` is false) holding the items, as bytes.
inline std::string makeArchive(const std::vector<ArchiveItem>& items, bool compressed = true) {
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    if (compressed) archive_write_add_filter_xz(writer);
    std::vector<char> buffer(1 << 20);
    std::size_t used = 0;
    if (archive_write_open_memory(writer, buffer.data(), buffer.size(), &used) != ARCHIVE_OK) {
        throw std::runtime_error("archive_write_open_memory failed");
    }
    for (const auto& item : items) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_perm(entry, item.mode);
        switch (item.kind) {
        case ArchiveItem::Kind::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.contents.size()));
            break;
        case ArchiveItem::Kind::folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
        case ArchiveItem::Kind::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.contents.c_str());
            break;
        case ArchiveItem::Kind::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.contents.c_str());
            break;
        case ArchiveItem::Kind::fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK) throw std::runtime_error(archive_error_string(writer));
        if (item.kind == ArchiveItem::Kind::file && !item.contents.empty()) {
            archive_write_data(writer, item.contents.data(), item.contents.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return std::string(buffer.data(), used);
}

// The items of a small well-formed release for build `build`.
inline std::vector<ArchiveItem> releaseItems(std::uint64_t build) {
    return {
        {"bin", ArchiveItem::Kind::folder, "", 0755},
        {"bin/veradon", ArchiveItem::Kind::file, "#!/bin/sh\necho veradon " + std::to_string(build) + "\n", 0755},
        {"bin/veradon-monitor", ArchiveItem::Kind::file, "#!/bin/sh\n", 0755},
        {"share/veradon/l10n/en.json", ArchiveItem::Kind::file, "{}", 0644},
    };
}

inline const std::string kArchiveAddress = "https://updates.example.test/veradon-release.tar.xz";
inline const std::string kFeedAddress = "https://updates.example.test/feed.json";

// A manifest's JSON for an archive.
inline std::string manifestJSON(std::uint64_t build, const std::string& archive, const std::string& architecture = "x86_64",
                                const std::string& address = kArchiveAddress) {
    Json object = {
        {"version", "2." + std::to_string(build)},
        {"build", build},
        {"architecture", architecture},
        {"archiveURL", address},
        {"length", archive.size()},
        {"sha256", Sha256::hexDigest(archive)},
        {"notes", "Plain notes."},
    };
    return json::dump(object);
}

// The feed document for manifest bytes and a signature (base64).
inline std::string feedDocument(const std::string& manifest, const std::string& signatureBase64) {
    return json::dump(Json{{"manifest", base64::encode(manifest)}, {"signature", signatureBase64}});
}

inline std::string signedFeed(const Ed25519KeyPair& key, const std::string& manifest) {
    return feedDocument(manifest, key.signBase64(manifest));
}

// A per-user installation under `root` running build `build`: versions/<build>/bin/veradon and the
// link current -> versions/<build>.
inline UpdateInstaller makeInstallation(const std::filesystem::path& root, std::uint64_t build) {
    const auto program = root / "versions" / std::to_string(build) / "bin" / "veradon";
    std::filesystem::create_directories(program.parent_path());
    { std::ofstream(program) << "#!/bin/sh\n"; }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::filesystem::create_symlink("versions/" + std::to_string(build), root / "current");
    return *UpdateInstaller::locate(program);
}

// Gives the manager's environment this build's feed and key and an engine that updates
// `installation` (running build 10) through `transport`, keeping its downloads and settings in
// `folder`.
inline void useTestEngine(SoftwareUpdateManager::Environment& environment, const Ed25519KeyPair& key,
                          std::shared_ptr<FakeUpdateTransport> transport, const UpdateInstaller& installation,
                          const std::filesystem::path& folder) {
    environment.testMode = false;
    environment.info = Json{{std::string(SoftwareUpdateConfiguration::feedURLKey), kFeedAddress},
                            {std::string(SoftwareUpdateConfiguration::publicKeyKey), key.publicKeyBase64()}};
    environment.makeUpdater = [transport, installation, folder](SoftwareUpdaterDelegate& delegate,
                                                                const SoftwareUpdateConfiguration& configuration,
                                                                std::shared_ptr<MainExecutor> main) {
        SoftwareUpdater::Environment engine{
            .feedURL = configuration.feedURL,
            .publicKey = *base64::decode(configuration.publicKey),
            .currentBuild = 10,
            .architecture = "x86_64",
            .installation = installation,
            .downloadsFolder = folder / "cache",
            .settingsFile = folder / "updater.json",
            .transport = transport,
            .main = std::move(main),
        };
        return std::make_unique<SoftwareUpdater>(std::move(engine), delegate);
    };
}

} // namespace veradon::test
