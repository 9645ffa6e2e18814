#include <gtest/gtest.h>

#include "core/store/FingerprintStore.hpp"
#include "core/store/LibraryRootPaths.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::TempDir;

namespace {

// Roots written on the lookup's own connection, in and out of transactions that commit or roll
// back: each lookup must see what the connection sees at that moment.
class LibraryRootLookup : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path databasePath = FingerprintStore::databasePath(dir.path());
    FingerprintStore schema{databasePath};
    SQLiteDatabase db{databasePath};
    PreparedReads reads{db};
    LibraryRootPaths roots{db, reads};

    std::string rootOf(const std::string& path) { return roots.rootHolding(path).value_or("none"); }
    void addRoot(const std::string& id, const std::string& path) {
        db.execute("INSERT INTO library_roots (id, bookmark_data, display_name, path, updated_at) VALUES ('" + id +
                   "', x'01', 'Media', '" + path + "', 1);");
    }
};

} // namespace

TEST_F(LibraryRootLookup, SeesItsOwnConnectionsWritesAndRollbacks) {
    EXPECT_EQ(rootOf("/m/Media/a.mov"), "none");
    addRoot("MEDIA", "/m/Media");
    EXPECT_EQ(rootOf("/m/Media/a.mov"), "MEDIA");

    db.execute("BEGIN IMMEDIATE;");
    addRoot("INNER", "/m/Media/inner");
    EXPECT_EQ(rootOf("/m/Media/inner/a.mov"), "INNER"); // the transaction's own view
    db.execute("ROLLBACK;");
    EXPECT_EQ(rootOf("/m/Media/inner/a.mov"), "MEDIA");

    {
        SQLiteDatabase::Transaction transaction(db);
        db.execute("UPDATE library_roots SET path = '/m/Moved' WHERE id = 'MEDIA';");
        EXPECT_EQ(rootOf("/m/Moved/a.mov"), "MEDIA");
        EXPECT_EQ(rootOf("/m/Media/a.mov"), "none");
        // Left without commit: rolled back.
    }
    EXPECT_EQ(rootOf("/m/Media/a.mov"), "MEDIA");
    EXPECT_EQ(rootOf("/m/Moved/a.mov"), "none");

    // Every row at once, which SQLite would otherwise run as a truncation of the table.
    db.execute("DELETE FROM library_roots;");
    EXPECT_EQ(rootOf("/m/Media/a.mov"), "none");
}

TEST_F(LibraryRootLookup, TheDeepestRootHoldsAPathAndOnlyWholeNamesMatch) {
    addRoot("MEDIA", "/m/Media");
    addRoot("INNER", "/m/Media/inner");
    addRoot("TOP", "/");
    const struct {
        const char* path;
        const char* root;
    } cases[] = {
        {"/m/Media", "MEDIA"},
        {"/m/Media/inner", "INNER"},
        {"/m/Media/inner/deeper/a.mov", "INNER"},
        {"/m/Media/innermost.mov", "MEDIA"},
        {"/m/MediaArchive/a.mov", "TOP"},
        {"/other.mov", "TOP"},
    };
    for (const auto& c : cases) EXPECT_EQ(rootOf(c.path), c.root) << c.path;
}
