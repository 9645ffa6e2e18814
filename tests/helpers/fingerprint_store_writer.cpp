// Test helper: opens its own fingerprint store on the given database and saves metadata for the
// given file, so that a test can read in one process what another one wrote.
//   fingerprint_store_writer <database file> <video file>

#include <cstdio>
#include <exception>

#include "core/store/FingerprintStore.hpp"
#include "platform/files/handles/FileStatus.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <database> <file>\n", argv[0]);
        return 2;
    }
    try {
        veradon::FingerprintStore store(argv[1]);
        veradon::VideoAsset asset;
        asset.id = "written-by-helper";
        asset.url = veradon::FileURL(argv[2]);
        asset.metadata.duration = 3;
        asset.metadata.codec = "prores";
        asset.metadata.fileSize = veradon::FileStatus::read(argv[2]).size;
        asset.fastFingerprint = veradon::VisualFingerprint::empty(3);
        store.saveMetadata(asset);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
