/*
 * Checks that a statement kept for its SQL text carries nothing over from one use to the next. The
 * tests take a handle, bind, step and let it go out of scope, which gives the statement back. A
 * second connection to the same file commits in between, so a read transaction left open would
 * show up as an old count.
 */
#include <gtest/gtest.h>

#include "core/store/PreparedReads.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::TempDir;

namespace {

constexpr std::string_view kNamesFrom = "SELECT name FROM t WHERE n >= ? ORDER BY n;";
constexpr std::string_view kCount = "SELECT COUNT(*) FROM t;";

class PreparedReadsTest : public ::testing::Test {
protected:
    TempDir dir;
    SQLiteDatabase db{dir / "t.sqlite"};
    // Another connection, whose commits the reads must see.
    SQLiteDatabase other{dir / "t.sqlite"};
    // Declared after db and so destroyed before it, while the connection is still open.
    PreparedReads reads{db};

    void SetUp() override {
        db.execute("CREATE TABLE t (n INTEGER, name TEXT); INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');");
    }
    std::int64_t rows() {
        const auto use = reads.use(kCount);
        EXPECT_TRUE(use->nextRow());
        return use->columnInt64(0);
    }
};

} // namespace

TEST_F(PreparedReadsTest, AReadLeftBetweenRowsHoldsNoSnapshotOnceGivenBack) {
    {
        const auto use = reads.use(kNamesFrom);
        use->bindInt64(1, 1);
        ASSERT_TRUE(use->nextRow());
        EXPECT_EQ(use->columnText(0), "one"); // two more rows left unread
    }
    other.execute("INSERT INTO t VALUES (4, 'four');");
    // rows() reads over the connection that left its read unfinished. Were that read still open,
    // its snapshot would keep the count at 3.
    EXPECT_EQ(rows(), 4);

    const auto use = reads.use(kNamesFrom);
    use->bindInt64(1, 4); // the earlier binding is gone, the statement starts at its first row
    ASSERT_TRUE(use->nextRow());
    EXPECT_EQ(use->columnText(0), "four");
    EXPECT_FALSE(use->nextRow());
}

TEST_F(PreparedReadsTest, AReadMadeInsideAnotherOfTheSameTextGetsAStatementOfItsOwn) {
    const auto outer = reads.use(kNamesFrom);
    outer->bindInt64(1, 2);
    ASSERT_TRUE(outer->nextRow());
    {
        const auto inner = reads.use(kNamesFrom);
        // With one shared statement, the inner bind and steps would cost the outer read its
        // position and its bound 2.
        EXPECT_NE(&*inner, &*outer);
        inner->bindInt64(1, 1);
        ASSERT_TRUE(inner->nextRow());
        EXPECT_EQ(inner->columnText(0), "one");
    }
    // The outer read goes on where it was.
    EXPECT_EQ(outer->columnText(0), "two");
    ASSERT_TRUE(outer->nextRow());
    EXPECT_EQ(outer->columnText(0), "three");
}

TEST_F(PreparedReadsTest, ATextThatDoesNotCompileThrowsEveryTime) {
    constexpr std::string_view kBroken = "SELECT nothing FROM nowhere;";
    EXPECT_THROW((void)reads.use(kBroken), SQLiteError);
    // The second call must compile again and throw, not find something kept from the first.
    EXPECT_THROW((void)reads.use(kBroken), SQLiteError);
    EXPECT_EQ(rows(), 3); // the reads that compile still work
}
