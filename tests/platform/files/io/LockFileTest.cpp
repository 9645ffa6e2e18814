/*
 * Exercises a file lock that belongs to the LockFile object rather than to the process, so two
 * objects on one path compete like strangers. Shared holders coexist, and an exclusive attempt
 * needs all others gone. A failed attempt returns false; a file that cannot be opened throws.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/io/LockFile.hpp"
#include "support/TempDir.hpp"

using namespace veradon;

TEST(LockFile, CreatesAnEmptyOwnerOnlyFile) {
    test::TempDir dir;
    const auto path = dir / "db.sqlite.work-lock";
    LockFile lock(path);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_THROW(LockFile(dir / "missing" / "x.lock"), std::system_error);
}

TEST(LockFile, TwoOpenFilesOfOneProcessExcludeEachOther) {
    test::TempDir dir;
    LockFile a(dir / "l"), b(dir / "l");
    EXPECT_TRUE(a.tryLock(LockFile::Mode::shared));
    EXPECT_TRUE(b.tryLock(LockFile::Mode::shared));
    LockFile c(dir / "l");
    EXPECT_FALSE(c.tryLock(LockFile::Mode::exclusive));
    // One holder lets go by unlock and the other by close; the exclusive attempt below needs both
    // gone.
    a.unlock();
    b.close();
    EXPECT_TRUE(c.tryLock(LockFile::Mode::exclusive));
    EXPECT_FALSE(a.tryLock(LockFile::Mode::shared));
}

TEST(LockFile, AnotherProcessHoldingTheLockMakesAttemptsBusy) {
    test::TempDir dir;
    const auto path = dir / "l";
    int ready[2];
    int release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LockFile held(path);
        const bool ok = held.tryLock(LockFile::Mode::exclusive);
        char c = ok ? '1' : '0';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // Ends the child here, so it neither runs on into the parent's checks nor unwinds dir.
        _exit(0);
    }
    char c = 0;
    // Blocks until the child has tried its lock, so the parent cannot get there first.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, '1');
    LockFile mine(path);
    EXPECT_FALSE(mine.tryLock(LockFile::Mode::shared));
    (void)!write(release[1], &c, 1);
    int status = 0;
    // The byte only tells the child to leave; its lock is surely gone once it has exited.
    waitpid(child, &status, 0);
    EXPECT_TRUE(mine.tryLock(LockFile::Mode::exclusive));
}
