// The fingerprint cache: per video file its metadata, exact hash, fingerprints, status and the
// identity the file had when the row was written.

#include <chrono>
#include <cmath>

#include "core/performance/ScanPerformanceMonitor.hpp"
#include "core/store/FingerprintBlob.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/LibraryRootPaths.hpp"
#include "core/store/PreparedReads.hpp"
#include "core/store/ReadingConnections.hpp"
#include "platform/base/Elapsed.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/handles/FileStatus.hpp"

namespace veradon {

namespace {

// The text ends in a comma on purpose: upsertSQL() appends the last four assignments and the
// closing semicolon, so it does not run by itself. Its 27 columns take 25 parameters, because
// is_missing and missing_since are the literals 0 and NULL. Writing a row therefore also marks its
// file as present again.
constexpr std::string_view kUpsert = R"sql(INSERT INTO fingerprints (
    path, id, root_id, file_size, modified_at, duration_seconds, width, height, bitrate, codec, creation_at,
    metadata_json, exact_hash, fast_fingerprint_json, verification_fingerprint_json, status, fingerprint_version,
    ignored, protected, error_message, volume_identifier, file_resource_identifier, is_missing, missing_since,
    last_seen_at, updated_at, identity_snapshot)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, 0, NULL,
        ?23, ?24, ?25)
ON CONFLICT(path) DO UPDATE SET
    id = excluded.id,
    root_id = excluded.root_id,
    file_size = excluded.file_size,
    modified_at = excluded.modified_at,
    duration_seconds = excluded.duration_seconds,
    width = excluded.width,
    height = excluded.height,
    bitrate = excluded.bitrate,
    codec = excluded.codec,
    creation_at = excluded.creation_at,
    metadata_json = excluded.metadata_json,
    exact_hash = excluded.exact_hash,
    fast_fingerprint_json = excluded.fast_fingerprint_json,
    verification_fingerprint_json = excluded.verification_fingerprint_json,
    status = excluded.status,
    fingerprint_version = excluded.fingerprint_version,
    ignored = excluded.ignored,
    protected = excluded.protected,
    error_message = excluded.error_message,
    volume_identifier = excluded.volume_identifier,
    file_resource_identifier = excluded.file_resource_identifier,
    is_missing = 0,
    missing_since = NULL,
    last_seen_at = excluded.last_seen_at,
    updated_at = excluded.updated_at,
    preparation_retry_at = 0,
)sql";

// The agent's preparation columns survive an upsert only for an unchanged file: same size, exactly
// the same modification time, and the same identifiers (NULL equal to NULL). An asset that brings
// the file's identity snapshot (?25) stores it in place of the row's.
const std::string& upsertSQL() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for every caller.
    static const std::string sql = [] {
        // In an ON CONFLICT update, "fingerprints." names the row as it was before the update and
        // "excluded." the values offered by the insert. The test therefore still sees the old size
        // and time, although the same statement assigns both. A NULL on either side of "=" gives
        // NULL, which CASE treats as changed.
        const std::string unchanged =
            "fingerprints.file_size = excluded.file_size AND fingerprints.modified_at = excluded.modified_at"
            " AND fingerprints.volume_identifier IS excluded.volume_identifier"
            " AND fingerprints.file_resource_identifier IS excluded.file_resource_identifier";
        // kept("probe_ready", "0") yields "probe_ready = CASE WHEN (unchanged) THEN
        // fingerprints.probe_ready ELSE 0 END": the row's value for an unchanged file, the given
        // fallback for a changed one.
        auto kept = [&](const std::string& column, const std::string& otherwise) {
            return "    " + column + " = CASE WHEN " + unchanged + " THEN fingerprints." + column + " ELSE " + otherwise +
                   " END";
        };
        // COALESCE takes the asset's own snapshot first. Only when ?25 is NULL does the CASE
        // decide between the row's snapshot and NULL, so saving an asset without a snapshot does
        // not erase a valid one.
        return std::string(kUpsert) + "    identity_snapshot = COALESCE(?25, CASE WHEN " + unchanged +
               " THEN fingerprints.identity_snapshot ELSE NULL END),\n" + kept("quick_signature", "NULL") + ",\n" +
               kept("quick_version", "NULL") + ",\n" + kept("probe_ready", "0") + ";";
    }();
    return sql;
}


// Readers address these columns by number, so the order here and the indexes in cachedAsset()
// change together: size and time at 1 and 2, the five state columns from 7, the two identifiers
// and is_missing from 12.
constexpr std::string_view kSelectAsset =
    "SELECT id, file_size, modified_at, metadata_json, exact_hash, fast_fingerprint_json, verification_fingerprint_json, "
    "status, fingerprint_version, ignored, protected, error_message, volume_identifier, file_resource_identifier, "
    "is_missing FROM fingerprints WHERE path = ?;";

// Leaves out the verification fingerprint, so assets built from this query carry none. The state
// columns start at 6, the identity columns at 11, and the signatures and the snapshot follow at 14
// to 16.
constexpr std::string_view kSelectEntry =
    "SELECT id, file_size, modified_at, metadata_json, exact_hash, fast_fingerprint_json, "
    "status, fingerprint_version, ignored, protected, error_message, volume_identifier, file_resource_identifier, "
    "is_missing, quick_signature, quick_version, identity_snapshot FROM fingerprints WHERE path = ?;";

// The first ten columns match kSelectState. The fast fingerprint comes last because a verification
// record may refer to data it shares with it.
constexpr std::string_view kSelectVerification =
    "SELECT file_size, modified_at, status, fingerprint_version, ignored, protected, error_message, "
    "volume_identifier, file_resource_identifier, is_missing, verification_fingerprint_json, fast_fingerprint_json "
    "FROM fingerprints WHERE path = ?;";

constexpr std::string_view kSelectState =
    "SELECT file_size, modified_at, status, fingerprint_version, ignored, protected, error_message, "
    "volume_identifier, file_resource_identifier, is_missing FROM fingerprints WHERE path = ?;";

// Has no state columns, so the identity columns already start at 2 and is_missing is at 4.
constexpr std::string_view kSelectQuickSignature =
    "SELECT file_size, modified_at, volume_identifier, file_resource_identifier, is_missing, quick_signature, "
    "quick_version FROM fingerprints WHERE path = ?;";

double nowSince1970() { return Date::now().secondsSince1970(); }

} // namespace

// ---- identity ----------------------------------------------------------------------------------

FingerprintStore::PersistentFileIdentity FingerprintStore::PersistentFileIdentity::capture(const FileURL& url) {
    // Attributes are read fresh on every call; nothing is cached per URL.
    return of(VideoAsset::FileIdentitySnapshot::captureAttributes(url));
}

// The modification time is kept in two forms: the double is what rows store and what SQL compares
// exactly, the Date is what saveQuickSignature() compares with the identity it is given.
FingerprintStore::PersistentFileIdentity FingerprintStore::PersistentFileIdentity::of(
    const VideoAsset::FileIdentitySnapshot& attributes) {
    PersistentFileIdentity identity;
    identity.volumeIdentifier = attributes.volumeIdentifier;
    identity.resourceIdentifier = attributes.fileResourceIdentifier;
    identity.fileSize = attributes.fileSize;
    identity.modifiedAt = attributes.modifiedAt;
    identity.modifiedDate = Date::fromSecondsSince1970(attributes.modifiedAt);
    return identity;
}

// Decides whether a stored row still describes the file. It is looser than the SQL guards on time,
// which it lets differ by less than a millisecond, and stricter on identifiers, which must be
// present on both sides.
bool FingerprintStore::PersistentFileIdentity::matches(std::int64_t storedFileSize, double storedModifiedAt,
                                                       const std::optional<std::string>& storedVolumeIdentifier,
                                                       const std::optional<std::string>& storedResourceIdentifier) const {
    if (storedFileSize != fileSize) return false;
    // Below one millisecond, counted in whole microseconds: a double near 1.7e9 resolves about
    // 0.24 us, so a 1 ms move must not pass as 0.99999 ms.
    const double difference = std::fabs(modifiedAt - storedModifiedAt);
    // The first test also rejects NaN and keeps large differences away from llround, whose result
    // would otherwise be unspecified once out of range. A difference of 0.0004 s gives 400 and
    // passes; 0.00099999 s rounds to 1000 and is refused.
    if (!(difference < 1.0) || std::llround(difference * 1e6) >= 1000) return false;
    // Two absent identifiers do not count as equal here, unlike IS in the SQL. A file whose volume
    // or resource identifier cannot be told is a cache miss on every look-up.
    if (!storedVolumeIdentifier || !storedResourceIdentifier || !volumeIdentifier || !resourceIdentifier) return false;
    return *storedVolumeIdentifier == *volumeIdentifier && *storedResourceIdentifier == *resourceIdentifier;
}

// Reads size and time only, without volume or resource identifiers, so the result cannot stand in
// for a PersistentFileIdentity when a row is checked.
FingerprintStore::FileAttributes FingerprintStore::fileIdentity(const FileURL& url) {
    const FileStatus status = FileStatus::read(url.fsPath());
    return FileAttributes{status.size, status.modifiedAt, status.modificationDate()};
}

// Relies on the column layout of the queries: the time directly follows the size, and the resource
// identifier and is_missing directly follow the volume identifier. With sizeColumn 1 and
// identityColumn 12 it reads 1, 2, 12, 13 and 14.
bool FingerprintStore::rowIsUnchanged(const SQLiteStatement& row, int sizeColumn, int identityColumn,
                                      const PersistentFileIdentity& identity) {
    // A row marked missing is refused even if its size, time and identifiers fit; the next upsert
    // for the path clears the mark.
    if (row.columnBool(identityColumn + 2)) return false; // is_missing
    return identity.matches(row.columnInt64(sizeColumn), row.columnDouble(sizeColumn + 1), row.columnText(identityColumn),
                            row.columnText(identityColumn + 1));
}

// Expects status, version, ignored, protected and error message in five adjacent columns,
// beginning at startingAt.
LibraryFileState FingerprintStore::libraryState(const SQLiteStatement& row, int startingAt) {
    LibraryFileState state;
    const auto status = row.columnText(startingAt);
    // A NULL or unrecognised status reads as metadataOK, so such a row stays usable instead of
    // failing the look-up.
    state.status = status ? parse<LibraryFileStatus>(*status).value_or(LibraryFileStatus::metadataOK)
                          : LibraryFileStatus::metadataOK;
    state.fingerprintVersion = row.columnInt64(startingAt + 1);
    state.isIgnored = row.columnBool(startingAt + 2);
    state.isProtected = row.columnBool(startingAt + 3);
    state.errorMessage = row.columnText(startingAt + 4);
    return state;
}

// Leaves the verification fingerprint unset, since not every query selects it; cachedAsset() adds
// it afterwards. A NULL hash becomes the empty string, which stands for "not hashed" elsewhere in
// the store.
VideoAsset FingerprintStore::assetFromRow(const FileURL& url, std::string id, VideoMetadata metadata, std::optional<std::string> exactHash,
                        VisualFingerprint fastFingerprint, const LibraryFileState& state) {
    VideoAsset asset;
    asset.id = std::move(id);
    asset.url = url;
    asset.metadata = std::move(metadata);
    asset.exactHash = exactHash.value_or("");
    asset.fastFingerprint = std::move(fastFingerprint);
    asset.libraryStatus = state.status;
    asset.fingerprintVersion = state.fingerprintVersion;
    asset.isIgnored = state.isIgnored;
    asset.isProtected = state.isProtected;
    return asset;
}

// ---- reads -------------------------------------------------------------------------------------

PreparedReads& FingerprintStore::preparedReads() {
    // Created on first use without any locking of its own, so callers hold databaseLock_. The
    // statements belong to the store's connection; reading connections bring their own
    // PreparedReads.
    if (!preparedReads_) preparedReads_ = std::make_unique<PreparedReads>(database());
    return *preparedReads_;
}

// Returns an asset only if the row fits the file as it is now, its status does not exclude it from
// indexing, and both metadata and fast fingerprint are present. Otherwise the result is empty, and
// a caller cannot tell which condition failed. metadataOnlyAsset() calls this with databaseLock_
// already held by the same thread, so the lock has to be recursive.
std::optional<VideoAsset> FingerprintStore::cachedAsset(const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    const auto identity = PersistentFileIdentity::capture(url);
    const auto use = preparedReads().use(kSelectAsset);
    SQLiteStatement& row = *use;
    row.bindText(1, url.path());
    if (!row.step() || !rowIsUnchanged(row, 1, 12, identity)) return std::nullopt;
    const LibraryFileState state = libraryState(row, 7);
    if (state.shouldSkipIndexing()) return std::nullopt;
    const auto metadata = row.columnBytes(3);
    const auto fast = row.columnBytes(5);
    if (!metadata || !fast) return std::nullopt;
    auto asset = assetFromRow(url, row.columnText(0).value_or(""), decodeRecord<VideoMetadata>(*metadata),
                              row.columnText(4), FingerprintBlob::decode(*fast), state);
    if (const auto verification = row.columnBytes(6)) {
        // Decoded after the fast fingerprint because the record may refer to data shared with it;
        // saveUntracked() encoded it against that same fingerprint.
        asset.verificationFingerprint = FingerprintBlob::decode(*verification, &asset.fastFingerprint);
    }
    return asset;
}

ReadingConnections* FingerprintStore::readingConnections() {
    // Runs the set-up once even when several workers arrive together. If it throws, call_once
    // leaves the flag unset and the next call tries again.
    std::call_once(readingConnectionsOnce_, [&] {
        const std::string path = databaseURL_.string();
        // An in-memory SQLite database belongs to the connection that opened it, so a second
        // connection would see different data. For these paths the pointer stays null and callers
        // use the store's own connection under the lock.
        if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
        readingConnections_ = std::make_unique<ReadingConnections>(databaseURL_);
    });
    return readingConnections_.get();
}

// A caller that already holds the file's fast fingerprint can pass it in fast, which spares
// reading the row's copy when the record shares data with it. Passing null is fine: the row's copy
// is then used.
std::optional<FingerprintStore::CachedVerification>
FingerprintStore::cachedVerificationFingerprint(const FileURL& url, const VisualFingerprint* fast) {
    // The verification's workers read many of these at once: each on a reading connection of its
    // own, beside the others and without the store's lock (on the store's connection under the lock
    // only when no reading connection opens). The file's attributes are read before the row.
    const auto identity = PersistentFileIdentity::capture(url);
    // Works on whichever connection it is handed and returns its result by value, so nothing in
    // the result depends on the lease that is released afterwards.
    const auto read = [&](PreparedReads& reads) -> std::optional<CachedVerification> {
        const auto use = reads.use(kSelectVerification);
        SQLiteStatement& row = *use;
        row.bindText(1, url.path());
        if (!row.step() || !rowIsUnchanged(row, 0, 7, identity)) return std::nullopt;
        const LibraryFileState state = libraryState(row, 2);
        const auto bytes = row.columnBytes(10);
        if (state.shouldSkipIndexing() || !bytes) return std::nullopt;
        std::optional<std::span<const std::uint8_t>> shared;
        // A self-contained record skips this block, and shared stays empty for the decode below.
        if (FingerprintBlob::refersToShared(*bytes)) {
            if (fast) {
                try {
                    return CachedVerification{FingerprintBlob::decode(*bytes, fast), state.fingerprintVersion};
                } catch (const json::JsonError&) {
                    // not the fingerprint the record was written against: the row's is
                }
            }
            // Both columns are written by one upsert from one asset, so the row's fast fingerprint
            // is the one this record was encoded against.
            shared = row.columnBytes(11);
        }
        return CachedVerification{FingerprintBlob::decode(*bytes, shared), state.fingerprintVersion};
    };
    if (ReadingConnections* readers = readingConnections()) {
        std::optional<ReadingConnections::Lease> lease;
        try {
            // A lease that cannot be had is not an error: lease stays empty and the read falls
            // through to the store's connection.
            lease.emplace(readers->lease());
        } catch (const std::exception&) {
        }
        // Outside the try block, so an error from the read itself goes to the caller and is not
        // repeated on the other connection.
        if (lease) return read(lease->reads());
    }
    std::lock_guard lock(databaseLock_);
    return read(preparedReads());
}

// Unlike cachedAsset(), this also returns states that exclude a file from indexing, which lets a
// caller learn why a file is passed over. It decodes no metadata or fingerprints.
std::optional<LibraryFileState> FingerprintStore::cachedState(const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    const auto identity = PersistentFileIdentity::capture(url);
    const auto use = preparedReads().use(kSelectState);
    SQLiteStatement& row = *use;
    row.bindText(1, url.path());
    if (!row.step() || !rowIsUnchanged(row, 0, 7, identity)) return std::nullopt;
    return libraryState(row, 2);
}

std::optional<MetadataCacheEntry> FingerprintStore::cachedMetadataEntry(const FileURL& url) {
    return cachedMetadataEntry(url, VideoAsset::FileIdentitySnapshot::captureAttributes(url));
}

// For callers that have just read the attributes: the row is judged against those, and the file is
// not read again.
std::optional<MetadataCacheEntry> FingerprintStore::cachedMetadataEntry(const FileURL& url,
                                                                         const VideoAsset::FileIdentitySnapshot& current) {
    std::lock_guard lock(databaseLock_);
    return metadataEntry(preparedReads(), url, current);
}

// Takes no lock, so the caller must have sole use of the connection behind reads. There are three
// outcomes: empty when no row fits the file, a bare state when the row holds nothing to index
// with, and otherwise an asset with its signatures.
std::optional<MetadataCacheEntry> FingerprintStore::metadataEntry(PreparedReads& reads, const FileURL& url,
                                                                   const VideoAsset::FileIdentitySnapshot& current) {
    const auto identity = PersistentFileIdentity::of(current);
    const auto use = reads.use(kSelectEntry);
    SQLiteStatement& row = *use;
    row.bindText(1, url.path());
    if (!row.step() || !rowIsUnchanged(row, 1, 11, identity)) return std::nullopt;
    const LibraryFileState state = libraryState(row, 6);
    const auto id = row.columnText(0);
    const auto metadata = row.columnBytes(3);
    const auto fast = row.columnBytes(5);
    // The row fits the file but is excluded from indexing or incomplete. The state is still passed
    // on, so the caller can tell this from a file without a row.
    if (state.shouldSkipIndexing() || !id || !metadata || !fast) return MetadataCacheEntry::state(state);
    std::optional<std::string> quickSignature;
    // Version 1 is what saveQuickSignature() writes; a signature under another version is not
    // comparable and counts as absent.
    if (!row.columnIsNull(15) && row.columnInt64(15) == 1) quickSignature = row.columnText(14);
    std::optional<std::string> sampleSignature;
    if (const auto snapshot = row.columnBytes(16)) {
        try {
            sampleSignature = decodeRecord<VideoAsset::FileIdentitySnapshot>(*snapshot).sampleSignature;
        } catch (const json::JsonError&) {
            // a snapshot that does not decode says nothing about the file
        }
    }
    // Metadata or a fingerprint that does not decode throws from here. cachedMetadataEntries()
    // catches that for each file, while cachedMetadataEntry() lets it through.
    return MetadataCacheEntry::asset(assetFromRow(url, *id, decodeRecord<VideoMetadata>(*metadata), row.columnText(4),
                                                  FingerprintBlob::decode(*fast), state),
                                     std::move(quickSignature), std::move(sampleSignature));
}

std::vector<std::optional<MetadataCacheEntry>> FingerprintStore::cachedMetadataEntries(
    const std::vector<FileURL>& urls, const std::vector<std::optional<VideoAsset::FileIdentitySnapshot>>& current) {
    // The scan's workers look up many chunks at once: each on a reading connection of its own,
    // beside the others and without the store's lock (on the store's connection under the lock
    // only when no reading connection opens).
    const auto lookUp = [&](SQLiteDatabase& database, PreparedReads& reads) {
        // Results keep the positions of urls. An empty element can mean no attributes, no fitting
        // row or a failed look-up, and all three leave the file to be read afresh.
        std::vector<std::optional<MetadataCacheEntry>> entries(urls.size());
        // Without the transaction (one already open on this connection, or a busy database) the
        // lookups simply take a snapshot each.
        bool began = false;
        try {
            // One transaction lets all the look-ups of a chunk see the same state of the database,
            // while other connections may be writing. DEFERRED takes no lock until the first read.
            database.execute("BEGIN DEFERRED TRANSACTION;");
            began = true;
        } catch (const std::exception&) {
        }
        // Bounded by both lists: with three urls and two attribute sets, the third entry simply
        // stays empty.
        for (std::size_t i = 0; i < urls.size() && i < current.size(); ++i) {
            if (!current[i]) continue;
            try {
                entries[i] = metadataEntry(reads, urls[i], *current[i]);
            } catch (const std::exception&) {
                // One damaged row costs only its own file the cache; the loop goes on with the
                // rest.
                entries[i].reset();
            }
        }
        // Only a transaction begun here is ended here. Otherwise this would commit one that an
        // outer caller on the same connection still needs.
        if (began) {
            try {
                database.execute("COMMIT;");
            } catch (const std::exception&) {
                // Ends the transaction after a failed COMMIT, so the connection does not go back
                // to its next user with one still open.
                database.execute("ROLLBACK;");
            }
        }
        return entries;
    };
    if (ReadingConnections* readers = readingConnections()) {
        std::optional<ReadingConnections::Lease> lease;
        try {
            lease.emplace(readers->lease());
        } catch (const std::exception&) {
        }
        if (lease) return lookUp(lease->database(), lease->reads());
    }
    std::lock_guard lock(databaseLock_);
    return lookUp(database(), preparedReads());
}

// Gives the signature only if the row fits the file and the signature is of version 1. A file
// whose state excludes it from indexing still gets its signature, since the state is not looked
// at.
std::optional<std::string> FingerprintStore::cachedQuickSignature(const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    const auto identity = PersistentFileIdentity::capture(url);
    const auto use = preparedReads().use(kSelectQuickSignature);
    SQLiteStatement& row = *use;
    row.bindText(1, url.path());
    if (!row.step() || !rowIsUnchanged(row, 0, 2, identity)) return std::nullopt;
    if (row.columnIsNull(6) || row.columnInt64(6) != 1) return std::nullopt;
    return row.columnText(5);
}

// ---- writes ------------------------------------------------------------------------------------

std::optional<std::string> FingerprintStore::rootID(std::string_view path) {
    // The root look-up is set up on first use over the store's connection, so this too needs
    // databaseLock_. The path is normalised for the look-up only; the row itself is keyed by
    // url.path() as given.
    if (!rootPaths_) rootPaths_ = std::make_unique<LibraryRootPaths>(database(), preparedReads());
    return rootPaths_->rootHolding(normalizedPath(path));
}

// The common write behind every full row. The caller holds databaseLock_, opens a transaction if
// several writes belong together, and records the timing. All encoding happens before run(), so an
// asset that fails to encode leaves its row as it was, which storeArchiveImportBatch() relies on
// to skip one entry and keep the others.
void FingerprintStore::saveUntracked(const VideoAsset& asset, const std::optional<std::string>& errorMessage) {
    const auto identity = PersistentFileIdentity::capture(asset.url);
    const auto metadataJSON = encodeJSON(Json(asset.metadata));
    const auto fastJSON = FingerprintBlob::encode(asset.fastFingerprint);
    std::optional<std::vector<std::uint8_t>> verificationJSON;
    if (asset.verificationFingerprint) {
        // Encoded relative to this asset's fast fingerprint, so the two have to be stored
        // together: replacing only the fast one would leave the verification record without its
        // counterpart.
        verificationJSON = FingerprintBlob::encode(*asset.verificationFingerprint, &asset.fastFingerprint);
    }
    const auto root = rootID(asset.url.path());

    // Compiled once per connection: compiling this statement cost more than running it.
    const auto statement = preparedReads().use(upsertSQL());
    const auto& m = asset.metadata;
    statement->bindText(1, asset.url.path());
    statement->bindText(2, asset.id);
    statement->bindOptionalText(3, root);
    // The size comes from the asset's metadata, while time and identifiers come from the fresh
    // read above. If a file grew from 1000 to 1200 bytes since its metadata was read, the row
    // holds 1000 and rowIsUnchanged() refuses it at the next look-up.
    statement->bindInt64(4, m.fileSize);
    // Bound as the unrounded double, because the upsert and the guarded updates compare this
    // column with "=" and would miss on any rounding.
    statement->bindDouble(5, identity.modifiedAt);
    statement->bindDouble(6, m.duration);
    statement->bindInt64(7, m.width);
    statement->bindInt64(8, m.height);
    statement->bindOptionalDouble(9, m.bitrate);
    statement->bindText(10, m.codec);
    statement->bindOptionalDouble(11, m.creationDate ? std::optional(m.creationDate->secondsSince1970()) : std::nullopt);
    statement->bindData(12, metadataJSON);
    statement->bindText(13, asset.exactHash);
    statement->bindData(14, fastJSON);
    statement->bindOptionalData(15, verificationJSON);
    statement->bindText(16, rawValue(asset.libraryStatus));
    statement->bindInt64(17, asset.fingerprintVersion);
    statement->bindBool(18, asset.isIgnored);
    statement->bindBool(19, asset.isProtected);
    statement->bindOptionalText(20, errorMessage);
    statement->bindOptionalText(21, identity.volumeIdentifier);
    statement->bindOptionalText(22, identity.resourceIdentifier);
    statement->bindDouble(23, nowSince1970());
    statement->bindDouble(24, nowSince1970());
    // The identity snapshot is stored only when it describes the file whose identity was just read:
    // one taken of another state of the file is not stored with this one's row.
    const auto& snapshot = asset.fileIdentitySnapshot;
    // Every field is compared exactly, without the millisecond tolerance of matches(). Two absent
    // identifiers count as equal here.
    const bool describesFile = snapshot && !snapshot->sampleSignature.empty() &&
                               snapshot->fileSize == identity.fileSize && snapshot->modifiedAt == identity.modifiedAt &&
                               snapshot->volumeIdentifier == identity.volumeIdentifier &&
                               snapshot->fileResourceIdentifier == identity.resourceIdentifier;
    // Binding NULL does not clear the column by itself: the upsert then keeps the row's snapshot
    // for an unchanged file and drops it for a changed one.
    statement->bindOptionalData(25, describesFile ? std::optional(encodeJSON(Json(*snapshot))) : std::nullopt);
    statement->run();
}

// Takes databaseLock_ although several callers in this class already hold it, which again depends
// on the lock being recursive. It records 0 transactions because it opens none itself.
void FingerprintStore::save(const VideoAsset& asset, const std::optional<std::string>& errorMessage) {
    std::lock_guard lock(databaseLock_);
    const auto start = std::chrono::steady_clock::now();
    saveUntracked(asset, errorMessage);
    ScanPerformanceMonitor::shared().recordDatabaseWrite(1, 0, secondsSince(start));
}

// Merges freshly read metadata with what the cache already knows, so that saving metadata does not
// throw away a hash or fingerprints that still fit the file.
VideoAsset FingerprintStore::metadataOnlyAsset(const VideoAsset& asset) {
    if (auto cached = cachedAsset(asset.url)) {
        // The hash, the fingerprints, the status and the flags stay the row's; only the metadata
        // and the identity snapshot are the new ones.
        cached->metadata = asset.metadata;
        cached->fileIdentitySnapshot = asset.fileIdentitySnapshot;
        // An empty fingerprint saved before lengths were the video's own span lacks the span's mark;
        // the metadata read now is on the span.
        const VisualFingerprint& fast = cached->fastFingerprint;
        if (fast.isEmpty() && !fast.onVideoTimeline && !fast.damage) {
            cached->fastFingerprint = VisualFingerprint::empty(asset.metadata.duration);
        }
        return *cached;
    }
    // Reached also when a row exists but its state excludes it from indexing, since cachedAsset()
    // returns nothing then. Hash and fingerprints in the given asset are dropped, while its status
    // and flags are kept.
    VideoAsset fresh = asset;
    fresh.exactHash.clear();
    fresh.fastFingerprint = VisualFingerprint::empty(asset.metadata.duration);
    fresh.verificationFingerprint.reset();
    return fresh;
}

void FingerprintStore::saveMetadata(const VideoAsset& asset) {
    // Held across both the look-up and the write, so no other thread using the store can change
    // the row in between and have its work overwritten.
    std::lock_guard lock(databaseLock_);
    save(metadataOnlyAsset(asset), std::nullopt);
}

void FingerprintStore::saveMetadataBatch(const std::vector<VideoAsset>& assets) {
    if (assets.empty()) return;
    const auto start = std::chrono::steady_clock::now();
    std::lock_guard lock(databaseLock_);
    // A single transaction spares a commit per file. It also makes the batch all or nothing: an
    // exception from one asset leaves before commit().
    SQLiteDatabase::Transaction transaction(database());
    for (const auto& asset : assets) saveUntracked(metadataOnlyAsset(asset), std::nullopt);
    transaction.commit();
    ScanPerformanceMonitor::shared().recordDatabaseWrite(static_cast<std::int64_t>(assets.size()), 1, secondsSince(start));
}

// Writes a whole row for a file that could not be processed, so that later look-ups find its
// status. The upsert replaces any earlier row of the path, including its hash and fingerprints.
void FingerprintStore::recordFailure(const FileURL& url, LibraryFileStatus status,
                                     const std::optional<std::string>& errorMessage) {
    std::lock_guard lock(databaseLock_);
    const auto attributes = fileIdentity(url);
    VideoAsset asset;
    // For "/videos/a.mp4" the id is "failed:/videos/a.mp4". It differs from the id of a scanned
    // asset, so markProbeReady() called with such an asset does not touch this row.
    asset.id = "failed:" + url.path();
    asset.url = url;
    asset.metadata.codec = "Unknown";
    asset.metadata.fileSize = attributes.fileSize;
    asset.metadata.contentModificationDate = attributes.modifiedDate;
    asset.exactHash = "";
    asset.fastFingerprint = VisualFingerprint::empty(0);
    asset.libraryStatus = status;
    asset.fingerprintVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    save(asset, errorMessage);
}

// Rewrites the full row from the given asset, so that asset should be the current one. Without an
// errorMessage, a message stored earlier is cleared. The returned copy is what was saved; the
// argument is left unchanged.
VideoAsset FingerprintStore::markStatus(LibraryFileStatus status, const VideoAsset& asset,
                                        const std::optional<std::string>& errorMessage) {
    std::lock_guard lock(databaseLock_);
    VideoAsset updated = asset;
    updated.libraryStatus = status;
    updated.fingerprintVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    save(updated, errorMessage);
    return updated;
}

VideoAsset FingerprintStore::saveVerificationFingerprint(const VisualFingerprint& fingerprint, const VideoAsset& asset) {
    std::lock_guard lock(databaseLock_);
    VideoAsset updated = asset;
    // save() encodes this against the fast fingerprint in the same asset, so the caller must pass
    // the asset whose fast fingerprint is to stay in the row.
    updated.verificationFingerprint = fingerprint;
    updated.fingerprintVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    save(updated, std::nullopt);
    return updated;
}

void FingerprintStore::saveQuickSignature(const std::string& signature, const FileURL& url,
                                          const IncomingFileIdentity& identity) {
    std::lock_guard lock(databaseLock_);
    // One fresh read serves both the comparison (as IncomingFileIdentity compares) and the exact
    // modification time bound below, which is the same double the upsert stored.
    const auto current = PersistentFileIdentity::capture(url);
    // Here two absent identifiers compare as equal, so a file without them can pass, although
    // cachedQuickSignature() will not return its signature later.
    const bool same = current.volumeIdentifier == identity.volumeIdentifier &&
                      current.resourceIdentifier == identity.fileResourceIdentifier &&
                      current.fileSize == identity.fileSize && current.modifiedDate == identity.modifiedAt;
    // The signature was taken of a file in another state; throwing before the update keeps it from
    // being attached to the present one.
    if (!same) throw FileError::readUnknown();
    auto statement = identityGuardedUpdate("quick_signature=?,quick_version=1", url, current);
    statement.bindText(1, signature);
    // If no row has exactly this identity, the update changes nothing and raises no error.
    statement.run();
}

// The assignments must contain exactly one "?", which the caller binds as parameter 1; the guard's
// own parameters are bound here as 2 to 6. In "quick_signature=?,quick_version=1" the version is a
// literal for that reason.
SQLiteStatement FingerprintStore::identityGuardedUpdate(std::string_view assignments, const FileURL& url,
                                                        const PersistentFileIdentity& current) {
    auto statement = database().prepare("UPDATE fingerprints SET " + std::string(assignments) +
                                        " WHERE path=? AND file_size=? AND modified_at=? AND volume_identifier IS ? "
                                        "AND file_resource_identifier IS ?;");
    statement.bindText(2, url.path());
    statement.bindInt64(3, current.fileSize);
    statement.bindDouble(4, current.modifiedAt);
    statement.bindOptionalText(5, current.volumeIdentifier);
    statement.bindOptionalText(6, current.resourceIdentifier);
    return statement;
}

// Resets a row to "known file, content not read": hash, fingerprints, duration and signatures go,
// while id, size, time and the user's flags stay. The next look-up can still match the file but
// finds nothing old to reuse.
void FingerprintStore::forgetContent(const VideoAsset& cached) {
    VideoAsset unread;
    unread.id = cached.id;
    unread.url = cached.url;
    unread.metadata.fileSize = cached.metadata.fileSize;
    unread.metadata.contentModificationDate = cached.metadata.contentModificationDate;
    unread.fastFingerprint = VisualFingerprint::empty(0);
    // Too dark was said of the content that was there.
    unread.libraryStatus =
        cached.libraryStatus == LibraryFileStatus::tooDark ? LibraryFileStatus::metadataOK : cached.libraryStatus;
    unread.fingerprintVersion = VisualFingerprint::kCurrentAlgorithmVersion;
    unread.isIgnored = cached.isIgnored;
    unread.isProtected = cached.isProtected;

    std::lock_guard lock(databaseLock_);
    const auto start = std::chrono::steady_clock::now();
    // Keeps the upsert and the clearing together, so other connections do not see an emptied row
    // that still carries the old snapshot and signature.
    SQLiteDatabase::Transaction transaction(database());
    saveUntracked(unread, std::nullopt);
    // The upsert keeps these for an unchanged size, time and identifiers: here they describe the
    // content that was there.
    const auto clear = preparedReads().use(
        "UPDATE fingerprints SET identity_snapshot=NULL,quick_signature=NULL,quick_version=NULL,probe_ready=0 "
        "WHERE path=?;");
    clear->bindText(1, cached.url.path());
    clear->run();
    transaction.commit();
    ScanPerformanceMonitor::shared().recordDatabaseWrite(1, 1, secondsSince(start));
}

void FingerprintStore::saveMissingIdentitySnapshots(
    const std::vector<std::pair<FileURL, VideoAsset::FileIdentitySnapshot>>& snapshots) {
    const auto start = std::chrono::steady_clock::now();
    std::lock_guard lock(databaseLock_);
    SQLiteDatabase::Transaction transaction(database());
    std::int64_t saved = 0;
    for (const auto& [url, snapshot] : snapshots) {
        // An empty signature says nothing about the content, and storing it would fill the column
        // and block a usable snapshot later, because the update only touches rows where it is
        // NULL.
        if (snapshot.sampleSignature.empty()) continue;
        const auto bytes = encodeJSON(Json(snapshot));
        // Fills gaps only: a snapshot already present wins, and the row must have exactly the
        // identity the snapshot describes. A row rewritten for a changed file in the meantime is
        // left alone.
        const auto statement = preparedReads().use(
            "UPDATE fingerprints SET identity_snapshot=? WHERE path=? AND identity_snapshot IS NULL AND file_size=? "
            "AND modified_at=? AND volume_identifier IS ? AND file_resource_identifier IS ?;");
        statement->bindData(1, bytes);
        statement->bindText(2, url.path());
        statement->bindInt64(3, snapshot.fileSize);
        statement->bindDouble(4, snapshot.modifiedAt);
        statement->bindOptionalText(5, snapshot.volumeIdentifier);
        statement->bindOptionalText(6, snapshot.fileResourceIdentifier);
        statement->run();
        ++saved;
    }
    transaction.commit();
    ScanPerformanceMonitor::shared().recordDatabaseWrite(saved, 1, secondsSince(start));
}

void FingerprintStore::markProbeReady(const VideoAsset& asset) {
    std::lock_guard lock(databaseLock_);
    // Matching the id as well as the path ties the mark to the state of the file the asset was
    // made from. A scan's id is derived from path, size and time, so a row rewritten since for a
    // changed file has another id and is not marked.
    const auto statement =
        preparedReads().use("UPDATE fingerprints SET probe_ready=1,preparation_retry_at=0 WHERE path=? AND id=?;");
    statement->bindText(1, asset.url.path());
    statement->bindText(2, asset.id);
    statement->run();
}

} // namespace veradon
