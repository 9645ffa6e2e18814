// The agent's candidate lookup: which library files an arrived file could duplicate, read from the
// index without scanning the library again.

#include <algorithm>
#include <optional>

#include "core/model/tags/FinderMetadataReader.hpp"
#include "core/store/FingerprintBlob.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/settings/CleanupScanExclusions.hpp"
#include "platform/files/handles/FileError.hpp"

namespace veradon {

namespace {

// The tolerance of the duration window: 3 % of the duration, at least 2 seconds.
double durationTolerance(double duration) { return std::max(2.0, 0.03 * duration); }

// The version number goes into the SQL as literal digits rather than a bound value, so the
// dark-row rule can be spliced into a statement without shifting the positions of its ?
// parameters.
const std::string& versionDigits() {
    static const std::string digits = std::to_string(VisualFingerprint::kCurrentAlgorithmVersion);
    return digits;
}

// The inner join drops rows whose root is absent or has comparison switched off.
// candidateLookupSQL edits this text by searching for "f.path" and "fingerprints f", so both
// spellings have to stay in it.
constexpr std::string_view kComparisonJoin =
    "SELECT f.path FROM fingerprints f INNER JOIN library_roots lr ON lr.id=f.root_id AND lr.comparison_enabled=1";

// The columns a candidate's revision is made of (candidateAsset reads these and the records). The
// records themselves are not in it: every save of a row's records sets its updated_at, so that
// time stands for them, and the listing reads no column outside the candidate rows' index.
constexpr std::string_view kRevision =
    "f.path, f.id||'|'||f.file_size||'|'||f.modified_at||'|'||COALESCE(f.exact_hash,'')||'|'||"
    "COALESCE(f.status,'')||'|'||COALESCE(f.fingerprint_version,0)||'|'||COALESCE(f.ignored,0)||'|'||"
    "COALESCE(f.protected,0)||'|'||COALESCE(length(f.error_message),-1)||'|'||COALESCE(f.volume_identifier,'')||'|'||"
    "COALESCE(f.file_resource_identifier,'')||'|'||COALESCE(f.updated_at,0), "
    "f.file_size, f.modified_at, f.volume_identifier, f.file_resource_identifier";

// A NULL status fails this test as well, since NULL NOT IN (...) is not true in SQL. The status
// tooDark passes here; candidateLookupSQL restricts it separately, and only in the arms that go by
// duration.
constexpr std::string_view kUsableRow = "f.is_missing=0 AND f.ignored=0 AND f.status NOT IN ('corrupt','noVideo','ignored')";

// Needs a statement whose parameters are already bound and whose column 0 is the path. A row with
// a NULL path is skipped, and no match gives an empty list.
std::vector<std::string> collectPaths(SQLiteStatement& statement) {
    std::vector<std::string> paths;
    while (statement.step()) {
        if (auto path = statement.columnText(0)) paths.push_back(std::move(*path));
    }
    return paths;
}

// The visual-candidate statement selecting `columns` in place of the path alone; with
// `durationIndex`, the duration's rows are listed through that index.
std::string candidateLookupSQL(std::string_view columns, std::optional<std::string_view> durationIndex = std::nullopt) {
    std::string join(kComparisonJoin);
    // The 6 is the length of "f.path". The column list replaces it before the join is copied,
    // because the arms of a UNION must select the same columns.
    join.replace(join.find("f.path"), 6, columns);
    std::string durationJoin = join;
    if (durationIndex) {
        const std::string_view table = "fingerprints f";
        // The clause has to follow the table's alias directly, giving "fingerprints f INDEXED BY
        // name INNER JOIN ...". SQLite refuses to prepare such a statement when the named index
        // does not exist, so a caller passes the name only if the index is there.
        durationJoin.insert(durationJoin.find(table) + table.size(), " INDEXED BY " + std::string(*durationIndex));
    }
    const std::string usable(kUsableRow);
    // A tooDark row stays a candidate only if an older algorithm version judged it; a missing
    // version counts as 0 and so as older. The arm for equal file size leaves this rule out, so a
    // tooDark row of the same size is still listed.
    const std::string darkRule = "    AND (f.status!='tooDark' OR COALESCE(f.fingerprint_version,0)<" + versionDigits() + ")";
    // Three arms: equal size, duration inside the window, and duration unknown or not positive,
    // which cannot be ruled out by length. UNION removes repeats, so a row matching both size and
    // duration comes back once. The placeholders run size, path, lower bound, upper bound, path,
    // path, and bindCandidateLookup depends on that order.
    return join + "\nWHERE f.file_size=? AND f.path!=? AND " + usable + "\nUNION\n" + durationJoin +
           "\nWHERE f.duration_seconds BETWEEN ? AND ? AND f.path!=? AND " + usable + "\n" + darkRule + "\nUNION\n" +
           join + "\nWHERE (f.duration_seconds IS NULL OR f.duration_seconds<=0) AND f.path!=? AND " + usable + "\n" +
           darkRule + ";";
}

void bindCandidateLookup(SQLiteStatement& statement, std::int64_t fileSize, double duration, double tolerance,
                         std::string_view excluding) {
    statement.bindInt64(1, fileSize);
    statement.bindText(2, excluding);
    // BETWEEN includes both ends. With durationTolerance, a 100-second video gets 3 seconds and
    // the window 97 to 103; for a 30-second one 3 % is only 0.9, so the minimum of 2 applies and
    // the window is 28 to 32.
    statement.bindDouble(3, duration - tolerance);
    statement.bindDouble(4, duration + tolerance);
    statement.bindText(5, excluding);
    statement.bindText(6, excluding);
}

} // namespace

const std::string& FingerprintStore::incomingCandidateLookupSQL() {
    static const std::string sql = candidateLookupSQL("f.path");
    return sql;
}

std::vector<std::string> FingerprintStore::incomingCandidatePaths(std::int64_t fileSize, double duration,
                                                                  double tolerance, std::string_view excluding) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare(incomingCandidateLookupSQL());
    bindCandidateLookup(statement, fileSize, duration, tolerance, excluding);
    return collectPaths(statement);
}

std::vector<FingerprintStore::CandidateRow> FingerprintStore::incomingCandidateRows(const VideoMetadata& metadata,
                                                                                    std::string_view incomingPath) {
    // Listed through the index of the candidate columns while the file has it (one of a later
    // version may not), so that no row's large records are read.
    static const std::string sql = candidateLookupSQL(kRevision);
    // Only the duration arm names the index; the other two arms leave the choice to SQLite.
    static const std::string indexedSQL = candidateLookupSQL(kRevision, kCandidateRowsIndex);
    std::lock_guard lock(databaseLock_);
    // The flag must be right before preparing: the indexed text fails on a database without that
    // index, while the plain text asks for the same rows.
    auto statement = database().prepare(hasCandidateRowsIndex_ ? indexedSQL : sql);
    bindCandidateLookup(statement, metadata.fileSize, metadata.duration, durationTolerance(metadata.duration), incomingPath);
    std::vector<CandidateRow> rows;
    while (statement.step()) {
        auto path = statement.columnText(0);
        auto revision = statement.columnText(1);
        // In SQL, || with a NULL operand yields NULL, and kRevision leaves id, file_size and
        // modified_at without COALESCE. A row lacking one of these therefore has no revision and
        // is dropped here.
        if (!path || !revision) continue;
        rows.push_back({std::move(*path), std::move(*revision), statement.columnInt64(2), statement.columnDouble(3),
                        statement.columnText(4), statement.columnText(5)});
    }
    return rows;
}

bool FingerprintStore::CandidateRow::isStillIndexed() const {
    // As for a loaded candidate: the file must still be the indexed one.
    try {
        // Works from the values copied into the row, so it needs neither the database nor its
        // lock. A FileError from the capture counts as no longer indexed; other exceptions pass
        // through to the caller.
        return PersistentFileIdentity::capture(FileURL(path)).matches(fileSize, modifiedAt, volumeIdentifier,
                                                                      resourceIdentifier);
    } catch (const FileError&) {
        return false;
    }
}

std::optional<VideoAsset> FingerprintStore::loadCandidate(const std::string& path) {
    std::lock_guard lock(databaseLock_);
    // Leaves out both the file system metadata and the verification fingerprint;
    // candidateVerificationFingerprint reads the latter on its own. Unlike loadCandidates, this
    // path does not consult the scan exclusions.
    return candidateAsset(path, false, false);
}

// Answers from the index row alone and does not compare the file on disk with it, as
// isStillIndexed and candidateAssetFromRow do. A missing row or a NULL verification record gives
// nullopt.
std::optional<VisualFingerprint> FingerprintStore::candidateVerificationFingerprint(const FileURL& url) {
    std::lock_guard lock(databaseLock_);
    auto row = database().prepare(
        "SELECT verification_fingerprint_json,fast_fingerprint_json FROM fingerprints WHERE path=? AND is_missing=0;");
    row.bindText(1, url.path());
    if (!row.step()) return std::nullopt;
    const auto bytes = row.columnData(0);
    if (!bytes) return std::nullopt;
    // The fast fingerprint's record goes along as the second argument, as candidateAssetFromRow
    // does with its decoded form.
    return FingerprintBlob::decode(*bytes, row.columnData(1));
}

std::vector<VideoAsset> FingerprintStore::candidateAssetsForIncomingMetadata(const VideoMetadata& metadata,
                                                                            std::string_view incomingPath,
                                                                            bool includeFilesystemMetadata) {
    // Held across both the lookup and the loading, so other threads using this lock cannot change
    // the index between them. incomingCandidatePaths takes the same lock again, which requires a
    // mutex its owning thread may lock repeatedly.
    std::lock_guard lock(databaseLock_);
    const auto paths =
        incomingCandidatePaths(metadata.fileSize, metadata.duration, durationTolerance(metadata.duration), incomingPath);
    return loadCandidates(paths, includeFilesystemMetadata);
}

// Equal size is required throughout; the quick signature only narrows the list further. With
// signature A, a row holding A at version 1 stays and one holding B at version 1 goes, while a row
// without a signature, or with one of another version, stays because it cannot be compared.
std::vector<VideoAsset> FingerprintStore::candidateAssetsMatchingFileSize(std::int64_t fileSize,
                                                                         std::string_view incomingPath,
                                                                         const std::optional<std::string>& quickSignature,
                                                                         bool includeFilesystemMetadata) {
    std::lock_guard lock(databaseLock_);
    const std::string join(kComparisonJoin);
    std::vector<std::string> paths;
    if (!quickSignature) {
        auto statement = database().prepare(join + "\nWHERE f.file_size=? AND f.path!=? AND " + std::string(kUsableRow) + ";");
        statement.bindInt64(1, fileSize);
        statement.bindText(2, incomingPath);
        paths = collectPaths(statement);
    } else {
        // The second arm tests for NULL explicitly because quick_version!=1 is not true for a NULL
        // version, and such rows would otherwise vanish from both arms.
        auto statement = database().prepare(
            join + "\nWHERE f.file_size=? AND f.path!=? AND f.quick_signature=? AND f.quick_version=1\n    AND " +
            std::string(kUsableRow) + "\nUNION\n" + join +
            "\nWHERE f.file_size=? AND f.path!=? AND (f.quick_signature IS NULL OR f.quick_version IS NULL OR "
            "f.quick_version!=1)\n    AND " +
            std::string(kUsableRow) + ";");
        statement.bindInt64(1, fileSize);
        statement.bindText(2, incomingPath);
        statement.bindText(3, *quickSignature);
        statement.bindInt64(4, fileSize);
        statement.bindText(5, incomingPath);
        paths = collectPaths(statement);
    }
    return loadCandidates(paths, includeFilesystemMetadata);
}

// Takes no lock itself; its callers here already hold databaseLock_. Excluded paths are skipped
// before their row is read, and paths that candidateAsset rejects are left out, so the result can
// be shorter than the input but keeps its order.
std::vector<VideoAsset> FingerprintStore::loadCandidates(const std::vector<std::string>& paths,
                                                         bool includeFilesystemMetadata) {
    CleanupScanExclusions::Matcher matcher;
    std::vector<VideoAsset> assets;
    for (const auto& path : paths) {
        if (matcher.contains(FileURL(path))) continue;
        if (auto asset = candidateAsset(path, includeFilesystemMetadata)) assets.push_back(std::move(*asset));
    }
    return assets;
}

std::optional<VideoAsset> FingerprintStore::candidateAsset(const std::string& path, bool includeFilesystemMetadata,
                                                          bool includeVerification) {
    // Without the verification fingerprint, its column reads as NULL: the largest record stays on disk.
    auto row = database().prepare(
        std::string("SELECT id,path,file_size,modified_at,metadata_json,exact_hash,fast_fingerprint_json,") +
        (includeVerification ? "verification_fingerprint_json" : "NULL") +
        ",\n"
        "  status,fingerprint_version,ignored,protected,error_message,volume_identifier,file_resource_identifier\n"
        "FROM fingerprints WHERE path=? AND is_missing=0;");
    row.bindText(1, path);
    if (!row.step()) return std::nullopt;
    // The column positions in the SELECT are a contract with candidateAssetFromRow, which reads
    // them by number. Selecting NULL in place of the verification record keeps status at 8 and the
    // identifiers at 13 and 14.
    return candidateAssetFromRow(row, 1, includeFilesystemMetadata);
}

// Only the path's position can vary; the other columns must sit where candidateAsset selects them.
// The checks run from cheap to costly: missing columns and state first, then the file on disk, and
// decoding last.
std::optional<VideoAsset> FingerprintStore::candidateAssetFromRow(const SQLiteStatement& row, int pathIndex,
                                                                  bool includeFilesystemMetadata) {
    auto id = row.columnText(0);
    auto path = row.columnText(pathIndex);
    if (!id || !path) return std::nullopt;
    const auto metadataJSON = row.columnData(4);
    const auto fastJSON = row.columnData(6);
    if (!metadataJSON || !fastJSON) return std::nullopt;
    const LibraryFileState state = libraryState(row, 8);
    if (state.shouldSkipIndexing()) return std::nullopt;

    const FileURL url(*path);
    PersistentFileIdentity identity;
    try {
        identity = PersistentFileIdentity::capture(url);
    } catch (const FileError&) {
        return std::nullopt; // gone, unreadable or not a regular file: not a candidate
    }
    // The file must still be the indexed one, identified on both sides.
    if (!identity.matches(row.columnInt64(2), row.columnDouble(3), row.columnText(13), row.columnText(14))) {
        return std::nullopt;
    }

    VideoAsset asset = assetFromRow(url, std::move(*id), decodeRecord<VideoMetadata>(*metadataJSON), row.columnText(5),
                                    FingerprintBlob::decode(*fastJSON), state);
    // The fast fingerprint is already decoded into the asset at this point, and its address is
    // handed to the decoder, so this step must follow assetFromRow. A NULL column leaves the field
    // as assetFromRow set it.
    if (const auto verification = row.columnData(7)) {
        asset.verificationFingerprint = FingerprintBlob::decode(*verification, &asset.fastFingerprint);
    }
    if (includeFilesystemMetadata) {
        asset.finderTags = FinderMetadataReader::tags(url);
        asset.bundleContext = BundleContext::context(url);
    }
    return asset;
}

// Tells whether the candidate list may be incomplete because a compared root cannot be reached.
// candidateAssetFromRow drops files it cannot capture, so without this check an unreachable
// duplicate would look like no duplicate.
bool FingerprintStore::hasUnavailableComparisonCandidates(const VideoMetadata& metadata, std::string_view excluding) {
    std::lock_guard lock(databaseLock_);
    const double tolerance = durationTolerance(metadata.duration);
    for (const auto& root : libraryRoots()) {
        // Roots with comparison off never supply candidates, and reachable ones are covered by the
        // normal lookup, so neither counts.
        if (!root.comparisonEnabled || root.accessibleURL()) continue;
        // The videos of an unreachable root cannot be probed: any row that could match counts.
        auto statement = database().prepare(
            "SELECT 1 FROM fingerprints WHERE root_id=? AND is_missing=0 AND ignored=0 AND path!=?\n"
            "    AND status NOT IN ('corrupt','noVideo','ignored')\n"
            "    AND (file_size=? OR ((status!='tooDark' OR COALESCE(fingerprint_version,0)<" + versionDigits() + ")\n"
            "        AND (duration_seconds BETWEEN ? AND ? OR duration_seconds IS NULL OR duration_seconds<=0))) LIMIT 1;");
        statement.bindText(1, root.id);
        statement.bindText(2, excluding);
        statement.bindInt64(3, metadata.fileSize);
        statement.bindDouble(4, metadata.duration - tolerance);
        statement.bindDouble(5, metadata.duration + tolerance);
        if (statement.step()) return true;
    }
    return false;
}

} // namespace veradon
