// The file layer over real files in temporary folders: what is opened, what a
// replace does to links, read-only files and the temporaries of killed writers,
// the folders it makes and the base directories it finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <QCoreApplication>

#include "ChildProcess.h"
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "Ufilesystem.h"

namespace {

// Sorted, so that tests can compare whole lists. A listing that fails is reported, but the caller
// still gets a list, an empty one at worst.
std::vector<std::string> Names(const std::string &folder) {
    std::vector<std::string> names;
    EXPECT_TRUE(ListFolder(folder, names));
    std::sort(names.begin(), names.end());
    return names;
}

// Uses lstat, so a link shows as a link and not as its target. A missing entry gives 0, which
// passes none of the S_IS tests.
mode_t ModeOf(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Dates the entry itself (a link, not its target) seconds back.
void Age(const std::string &path, int seconds) {
    // utimensat takes the access time first and the modification time second; both get the same
    // date.
    const timespec back{::time(nullptr) - seconds, 0}, times[2] = {back, back};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A FIFO, a device and a folder are each refused in every open mode and as a lock file. The exit
// code of the child tells which step went wrong: 1 for an open or a lock, 2 for the read, 3 for
// the replace.
TEST(OpenFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("images.lst");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes to the FIFO: a blocking open would wait for ever.
    EXPECT_EQ(RunInChild([&] {
                  for (const std::string &path : {fifo, std::string("/dev/null"), dir.Path()})
                      for (TOpenMode mode : {TOpenMode::ReadExisting, TOpenMode::ReadWrite, TOpenMode::ReadWriteTruncate})
                          if (OpenFile(path, mode) || AcquireLockFile(path)) return 1;
                  std::string bytes;
                  if (ReadWholeFile(fifo, bytes, 100) != TReadResult::NotRegular) return 2;
                  if (ReplaceFileContents(fifo, "x")) return 3;
                  return 0;
              }),
              0);
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));  // left as it was

    const std::string file = dir.File("plain");
    ASSERT_TRUE(WriteBytes(file, "12345"));
    const TFileHandle h = OpenFile(file, TOpenMode::ReadExisting);
    ASSERT_TRUE(h);
    EXPECT_EQ(HandleFileSize(h), 5);
    // No file gives -1, since 0 is the size of an empty one.
    EXPECT_EQ(HandleFileSize(TFileHandle()), -1);
}

// The limit is inclusive: ten bytes pass a limit of 10, and a limit of 9 gives TooLarge with no
// bytes, not the first nine.
TEST(ReadWholeFile, ResultsAndTheSizeLimit) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("ten"), "0123456789"));
    struct Case {
        std::string path;
        int64_t limit;
        TReadResult result;
        std::string bytes;
    } cases[] = {
        {dir.File("ten"), 10, TReadResult::Read, "0123456789"},
        {dir.File("ten"), 9, TReadResult::TooLarge, ""},
        {dir.File("missing"), 10, TReadResult::Missing, ""},
        {dir.File("ten/below"), 10, TReadResult::Missing, ""},  // a path through a file
        {dir.Path(), 10, TReadResult::NotRegular, ""},
    };
    for (const Case &c : cases) {
        // The old content must be gone after every result, so a caller that overlooks a failure
        // cannot use what an earlier read left there.
        std::string bytes = "stale";
        EXPECT_EQ(ReadWholeFile(c.path, bytes, c.limit), c.result) << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
    }
    ::chmod(dir.File("ten").c_str(), 0);
    ::chmod(dir.Path().c_str(), 0755);
    // Root can read a file of mode 0, so the read is made as an ordinary user, in a child because
    // the change of user must not reach the other tests. The folder was opened to 0755 so that the
    // refusal comes from the file itself. Failed, unlike Missing, tells the caller that something
    // is there.
    EXPECT_EQ(RunInChild([&] {
                  std::string bytes;
                  return BecomeOrdinaryUser() && ReadWholeFile(dir.File("ten"), bytes, 10) == TReadResult::Failed &&
                                 bytes.empty()
                             ? 0
                             : 1;
              }),
              0);
}

// Two links in a row are followed, the second a relative one that counts from its own folder:
// "../real/list.lst" in home is real/list.lst. The links must stay links and only the last file
// may change.
TEST(ReplaceFileContents, WritesThroughSymbolicLinksInTheTargetsFolder) {
    TempDir dir;
    ::mkdir(dir.File("home").c_str(), 0700);
    ::mkdir(dir.File("real").c_str(), 0700);
    ASSERT_TRUE(WriteBytes(dir.File("real/list.lst"), "old"));
    // home/images.lst -> home/link -> ../real/list.lst
    ASSERT_EQ(::symlink("../real/list.lst", dir.File("home/link").c_str()), 0);
    ASSERT_EQ(::symlink("link", dir.File("home/images.lst").c_str()), 0);

    EXPECT_TRUE(ReplaceFileContents(dir.File("home/images.lst"), "new"));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("home/images.lst"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("home/link"))));
    EXPECT_EQ(ReadBytes(dir.File("real/list.lst")), "new");
    // Both folders hold just what they held before: no temporary file is left in either, and no
    // plain file has taken the place of a link.
    EXPECT_EQ(Names(dir.File("home")), (std::vector<std::string>{"images.lst", "link"}));
    EXPECT_EQ(Names(dir.File("real")), std::vector<std::string>{"list.lst"});

    // A link to a file not made yet makes it.
    ASSERT_EQ(::symlink(dir.File("real/new.lst").c_str(), dir.File("home/dangling").c_str()), 0);
    EXPECT_TRUE(ReplaceFileContents(dir.File("home/dangling"), "made"));
    EXPECT_EQ(ReadBytes(dir.File("real/new.lst")), "made");
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("home/dangling"))));

    // A loop of links has no file to write.
    ASSERT_EQ(::symlink("loop", dir.File("home/loop").c_str()), 0);
    // The call has to give up by itself here and report failure, not follow the links round for
    // ever.
    EXPECT_FALSE(ReplaceFileContents(dir.File("home/loop"), "x"));
}

// A replaced file keeps its own permissions, a new one gets the usual ones, and a file its user
// may not write is refused even where the folder would allow the replacement.
TEST(ReplaceFileContents, KeepsTheModeAndLeavesReadOnlyFilesAlone) {
    TempDir dir;
    const std::string kept = dir.File("kept.lst");
    ASSERT_TRUE(WriteBytes(kept, "old"));
    ::chmod(kept.c_str(), 0640);
    EXPECT_TRUE(ReplaceFileContents(kept, "new"));
    // The mask drops the file type bits that lstat puts in the same field.
    EXPECT_EQ(ModeOf(kept) & 07777, 0640u);

    // The umask belongs to the whole process, so it is put back straight after the call. With 027,
    // 0666 loses write for the group and everything for others, which leaves 0640.
    const mode_t mask = ::umask(027);
    EXPECT_TRUE(ReplaceFileContents(dir.File("fresh.lst"), "x"));
    ::umask(mask);
    EXPECT_EQ(ModeOf(dir.File("fresh.lst")) & 07777, 0640u);  // 0666 less the umask

    // A file the user made read-only, in a folder that takes files.
    const std::string readOnly = dir.File("images.lst");
    ASSERT_TRUE(WriteBytes(readOnly, "mine"));
    ::chmod(readOnly.c_str(), 0444);
    ::chmod(dir.Path().c_str(), 0777);
    // The folder is open to everyone, so a new file could be renamed over this one; only the
    // file's own mode stands in the way. Root would pass over that mode, hence the ordinary user
    // in a child.
    EXPECT_EQ(RunInChild([&] { return BecomeOrdinaryUser() && !ReplaceFileContents(readOnly, "theirs") ? 0 : 1; }), 0);
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(ReadBytes(readOnly), "mine");
    EXPECT_EQ(ModeOf(readOnly) & 07777, 0444u);
    EXPECT_FALSE(ReplaceFileContents(dir.Path(), "x"));  // a folder
}

// A replace also clears the temporaries that dead writers of the same file left. It does so
// without waiting for them to grow old, so it has to tell a dead writer's file from a live one's
// by other means than age.
TEST(ReplaceFileContents, RemovesWhatKilledWritersLeftButNotALiveWritersFile) {
    TempDir dir;
    const std::string path = dir.File("images.lst");
    const std::string content(1000, 'x');
    // A writer stopped in the middle of its write holds its temporary file.
    const pid_t live = StartStoppedWriter([&] { ReplaceFileContents(path, content); });
    ASSERT_GT(live, 0);
    // The one entry is the temporary file: images.lst itself does not appear before its content is
    // complete.
    ASSERT_EQ(Names(dir.Path()).size(), 1u);
    // A stopped writer does not hold up another one.
    EXPECT_TRUE(ReplaceFileContents(path, "first"));
    EXPECT_EQ(Names(dir.Path()).size(), 2u);  // the live writer's file stays

    // Killed where it stood, and a few more like it: each leaves its file behind
    // until the next write of the same file removes it.
    KillChild(live);
    // A new writer may clear what the one before it left, so the number of files after this loop
    // is not fixed. Certain are images.lst and the last writer's temporary, hence at least 2
    // below.
    for (int i = 0; i < 3; ++i) {
        const pid_t writer = StartStoppedWriter([&] { ReplaceFileContents(path, content); });
        ASSERT_GT(writer, 0);
        KillChild(writer);
    }
    EXPECT_GE(Names(dir.Path()).size(), 2u);
    // It has the form of a temporary but belongs to another file, so a replace of images.lst must
    // pass it over.
    ASSERT_TRUE(WriteBytes(dir.File(".other.lst.tmp-1-1"), "another file's"));
    EXPECT_TRUE(ReplaceFileContents(path, "second"));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{".other.lst.tmp-1-1", "images.lst"}));
    EXPECT_EQ(ReadBytes(path), "second");
}

// The desktop's thumbnail cache is every program's: a link there may point
// anywhere, at the user's own files among others.
TEST(ReplaceSharedFile, ReplacesALinkItselfAndNeverWhatItNames) {
    TempDir dir;
    ::mkdir(dir.File("cache").c_str(), 0700);
    ASSERT_TRUE(WriteBytes(dir.File("diary.txt"), "my own words"));
    ::chmod(dir.File("diary.txt").c_str(), 0644);
    // The three names used below start out differently: a.png links to a file that exists, b.png
    // to one that does not, and c.png is not there at all.
    ASSERT_EQ(::symlink(dir.File("diary.txt").c_str(), dir.File("cache/a.png").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("not-yet.txt").c_str(), dir.File("cache/b.png").c_str()), 0);

    // However the name started, it ends as a regular file with the new content.
    for (const char *name : {"cache/a.png", "cache/b.png", "cache/c.png"}) {
        EXPECT_TRUE(ReplaceSharedFile(dir.File(name), "thumbnail")) << name;
        EXPECT_TRUE(S_ISREG(ModeOf(dir.File(name)))) << name;
        // The mode is private whatever was there before: the 0644 of the linked file is not taken
        // over, where ReplaceFileContents keeps the mode it finds.
        EXPECT_EQ(ModeOf(dir.File(name)) & 07777, 0600u) << name;
        EXPECT_EQ(ReadBytes(dir.File(name)), "thumbnail") << name;
    }
    EXPECT_EQ(ReadBytes(dir.File("diary.txt")), "my own words");
    EXPECT_EQ(ModeOf(dir.File("diary.txt")) & 07777, 0644u);
    // Following the dangling link would have made this file, as ReplaceFileContents does with such
    // a link.
    EXPECT_FALSE(FileExists(dir.File("not-yet.txt")));
    EXPECT_EQ(Names(dir.File("cache")), (std::vector<std::string>{"a.png", "b.png", "c.png"}));

    ::mkdir(dir.File("cache/folder.png").c_str(), 0700);
    // The folder stays, so the count below is the three pictures and this folder.
    EXPECT_FALSE(ReplaceSharedFile(dir.File("cache/folder.png"), "x"));
    EXPECT_EQ(Names(dir.File("cache")).size(), 4u);  // no temporary file left
}

// Links are refused as such, whether or not their target exists, and so are files of another user.
// Both come back as NotRegular, so a caller cannot tell them from a folder or a FIFO.
TEST(ReadOwnedFile, ReadsOnlyARegularFileOfTheUsersOwn) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("own"), "mine"));
    ASSERT_TRUE(WriteBytes(dir.File("target"), "secret"));
    ASSERT_EQ(::symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("gone").c_str(), dir.File("dangling").c_str()), 0);
    ::mkdir(dir.File("folder").c_str(), 0700);
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    const struct {
        const char *name;
        TReadResult result;
        const char *bytes;
    } cases[] = {
        {"own", TReadResult::Read, "mine"},
        {"link", TReadResult::NotRegular, ""},
        {"dangling", TReadResult::NotRegular, ""},
        {"folder", TReadResult::NotRegular, ""},
        {"fifo", TReadResult::NotRegular, ""},  // refused at once, not waited on
        {"missing", TReadResult::Missing, ""},
        {"own/below", TReadResult::Missing, ""},
    };
    for (const auto &c : cases) {
        std::string bytes = "stale";
        // In a child first: a read that waits would wait for ever.
        if (RunInChild([&] { return ReadOwnedFile(dir.File(c.name), bytes, 100) == c.result ? 0 : 1; }, 5) != 0) {
            ADD_FAILURE() << c.name;
            continue;
        }
        // The child worked on its own copy of memory, so bytes still holds "stale" here and this
        // second call is the one that shows it cleared.
        EXPECT_EQ(ReadOwnedFile(dir.File(c.name), bytes, 100), c.result) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
    std::string bytes;
    // The file has 4 bytes, one over the limit.
    EXPECT_EQ(ReadOwnedFile(dir.File("own"), bytes, 3), TReadResult::TooLarge);

    // The skip leaves the test at this point, so whatever needs no root has to come before it.
    if (::geteuid() != 0) GTEST_SKIP() << "making a file another user's takes root";
    ASSERT_TRUE(WriteBytes(dir.File("theirs"), "theirs"));
    ASSERT_EQ(::chown(dir.File("theirs").c_str(), 65534, 65534), 0);
    // A regular file in every way but its owner, and readable by root: the owner alone makes the
    // difference.
    EXPECT_EQ(ReadOwnedFile(dir.File("theirs"), bytes, 100), TReadResult::NotRegular);
    EXPECT_EQ(bytes, "");
}

// A writer killed in the middle of a replace leaves its temporary file; the
// next start removes it, and nothing but such files.
TEST(RemoveLeftoverTemporaries, RemovesOnlyOurOwnOldTemporaryFiles) {
    TempDir dir;
    // Path() ends in a slash, so the name is simply appended; folder itself has none, and each
    // name below brings its own.
    const std::string folder = dir.Path() + "cache";
    ::mkdir(folder.c_str(), 0700);
    // Unlike ReplaceFileContents, a shared replace leaves the temporaries of earlier writers
    // alone: after two killed writers there are two files.
    for (int i = 0; i < 2; ++i) {
        const pid_t writer = StartStoppedWriter([&] { ReplaceSharedFile(folder + "/a.png", std::string(1000, 'x')); });
        ASSERT_GT(writer, 0);
        KillChild(writer);
    }
    const std::vector<std::string> killed = Names(folder);
    ASSERT_EQ(killed.size(), 2u);
    // One second over the minute after which a leftover counts as abandoned. The names are taken
    // from the listing because the writers choose them.
    for (const std::string &name : killed) Age(folder + "/" + name, 61);

    ASSERT_TRUE(WriteBytes(dir.File("target"), "the user's"));
    // The target is old as well, so a sweep that judged the link by its target would find it ripe
    // for removal.
    Age(dir.File("target"), 3600);
    // Old files that each miss the pattern in one way: no leading dot, no numbers, only one
    // number, a letter for a number, or no file name before ".tmp-". The first two rows have the
    // right form and differ only in age.
    const struct {
        const char *name;
        int age;
        bool kept;
    } others[] = {
        {".images.lst.tmp-12-3", 0, true},  // a writer's, just now
        {".images.lst.tmp-12-4", 3600, false},
        {"images.lst", 3600, true},
        {".images.lst.tmp-", 3600, true},
        {".images.lst.tmp-12-", 3600, true},
        {".images.lst.tmp-x-4", 3600, true},
        {"images.lst.tmp-12-5", 3600, true},
        {".tmp-12-6", 3600, true},
        {"a.png.XYZ123", 3600, true},  // another program's
    };
    for (const auto &o : others) {
        ASSERT_TRUE(WriteBytes(folder + "/" + o.name, "x"));
        // Dated after the write, which would set the time to now again.
        Age(folder + "/" + o.name, o.age);
    }
    // A link by our name is never followed, nor removed; a folder neither.
    ASSERT_EQ(::symlink(dir.File("target").c_str(), (folder + "/.link.png.tmp-1-1").c_str()), 0);
    Age(folder + "/.link.png.tmp-1-1", 3600);
    ::mkdir((folder + "/.dir.png.tmp-1-2").c_str(), 0700);
    Age(folder + "/.dir.png.tmp-1-2", 3600);
    // One a live writer holds, however old.
    ASSERT_TRUE(WriteBytes(folder + "/.held.png.tmp-1-3", "x"));
    Age(folder + "/.held.png.tmp-1-3", 3600);
    // An flock belongs to the open file, not to the process, so this one also stops the sweep,
    // which runs in the same process but opens the file anew. The descriptor has to stay open
    // until the sweep is done.
    const int held = ::open((folder + "/.held.png.tmp-1-3").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    bool othersUser = false;
    // Only root can give a file away, so for other users this entry is neither made nor expected.
    if (::geteuid() == 0) {
        ASSERT_TRUE(WriteBytes(folder + "/.theirs.png.tmp-1-4", "x"));
        ASSERT_EQ(::chown((folder + "/.theirs.png.tmp-1-4").c_str(), 65534, 65534), 0);
        Age(folder + "/.theirs.png.tmp-1-4", 3600);
        othersUser = true;
    }

    // The three are the two killed writers' files and .images.lst.tmp-12-4.
    EXPECT_EQ(RemoveLeftoverTemporaries(folder), 3);
    ::close(held);
    // What must survive besides the rows marked as kept. The list is sorted afterwards, as Names
    // sorts its own.
    std::vector<std::string> kept = {".dir.png.tmp-1-2", ".held.png.tmp-1-3", ".link.png.tmp-1-1"};
    for (const auto &o : others)
        if (o.kept) kept.push_back(o.name);
    if (othersUser) kept.push_back(".theirs.png.tmp-1-4");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(folder), kept);
    EXPECT_EQ(ReadBytes(dir.File("target")), "the user's");

    // Once per folder: a second start's worth of leftovers stays until the next run.
    RemoveLeftoverTemporariesOnce(folder);
    EXPECT_EQ(Names(folder).size(), kept.size() - 1);  // the held one goes now it is free
    ASSERT_TRUE(WriteBytes(folder + "/.late.png.tmp-1-5", "x"));
    Age(folder + "/.late.png.tmp-1-5", 3600);
    // This file would go in any ordinary sweep, being old, well named and held by nobody. It stays
    // because the folder has had its one sweep.
    RemoveLeftoverTemporariesOnce(folder);
    EXPECT_TRUE(FileExists(folder + "/.late.png.tmp-1-5"));
    // A folder that is not there yet counts as having nothing to remove.
    EXPECT_EQ(RemoveLeftoverTemporaries(dir.File("missing")), 0);
}

// FileKindOf follows links, so a link has the kind of its target and a dangling one is Missing. A
// path that leads through a file is Unreachable here, though the read functions call it Missing.
// The empty name stands for the temporary folder itself.
TEST(Folders, KindsAndMaking) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("file"), "x"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("file", dir.File("link").c_str()), 0);
    ASSERT_EQ(::symlink("nothing", dir.File("dangling").c_str()), 0);
    const std::pair<std::string, TFileKind> kinds[] = {
        {"file", TFileKind::Regular},       {"link", TFileKind::Regular},
        {"", TFileKind::Directory},         {"fifo", TFileKind::Other},
        {"missing", TFileKind::Missing},    {"dangling", TFileKind::Missing},
        {"file/below", TFileKind::Unreachable},
    };
    for (const auto &[name, kind] : kinds) {
        EXPECT_EQ(FileKindOf(dir.File(name)), kind) << name;
        EXPECT_EQ(FileExists(dir.File(name)), kind != TFileKind::Missing && kind != TFileKind::Unreachable) << name;
    }

    // Three levels are made in one call, and the slash at the end does no harm.
    EXPECT_TRUE(MakeDirectories(dir.File("a/b/c/")));
    EXPECT_EQ(FileKindOf(dir.File("a/b/c")), TFileKind::Directory);
    // The mask covers every right of the group and of others.
    EXPECT_EQ(ModeOf(dir.File("a/b")) & 0077, 0u);  // private to the user
    EXPECT_TRUE(MakeDirectories(dir.File("a/b/c")));
    // A file in the way is an error both as a parent and as the folder asked for, though a folder
    // already there is not.
    EXPECT_FALSE(MakeDirectories(dir.File("file/sub")));
    EXPECT_FALSE(MakeDirectories(dir.File("file")));

    EXPECT_TRUE(FolderTakesNewFiles(dir.Path()));
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("file/")));
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("missing/")));
    // An empty path is not taken for the current folder.
    EXPECT_FALSE(FolderTakesNewFiles(""));
    ::chmod(dir.File("a").c_str(), 0555);
    ::chmod(dir.Path().c_str(), 0755);
    // The outer folder can be entered by all and only a/ itself is without write permission, so
    // the refusal is about a/. Root would not be refused, hence the ordinary user.
    EXPECT_EQ(RunInChild([&] { return BecomeOrdinaryUser() && !FolderTakesNewFiles(dir.File("a/")) ? 0 : 1; }), 0);
    ::chmod(dir.File("a").c_str(), 0755);

    EXPECT_TRUE(RemoveFile(dir.File("file")));
    // Removing what is no longer there counts as a failure.
    EXPECT_FALSE(RemoveFile(dir.File("file")));
    // Filled first, to show that a failed listing empties the list and does not leave old names in
    // it.
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(ListFolder(dir.File("missing"), names));
    EXPECT_TRUE(names.empty());
}

TEST(AcquireLockFile, HoldsOthersOffUntilTheHandleGoes) {
    TempDir dir;
    const std::string path = dir.File("x.lock");
    // Tries the lock from a child through an open of its own, which competes with the handle under
    // test as any other program would. LOCK_NB makes a held lock fail at once. A lock the child
    // does get goes when the child ends, so asking changes nothing.
    const auto othersCanLock = [&] {
        return RunInChild([&] {
                   const int fd = ::open(path.c_str(), O_RDWR);
                   return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
               }) == 0;
    };
    {
        // The handle lives to the end of this block, and the lock with it.
        const TFileHandle lock = AcquireLockFile(path);
        ASSERT_TRUE(lock);
        EXPECT_EQ(ModeOf(path) & 0077, 0u);
        EXPECT_FALSE(othersCanLock());
        bool held = false;
        // A second try from the same process is turned away too, and held tells that the lock is
        // taken, not that the file could not be opened.
        EXPECT_FALSE(TryLockFile(path, held));
        EXPECT_TRUE(held);
    }
    // The check opens without O_CREAT, so this also shows that the lock file stays on disk after
    // the handle is gone.
    EXPECT_TRUE(othersCanLock());
    bool held = true;
    const TFileHandle again = TryLockFile(path, held);
    EXPECT_TRUE(again);
    EXPECT_FALSE(held);
    EXPECT_FALSE(othersCanLock());
    EXPECT_FALSE(TryLockFile(dir.File("missing/x.lock"), held));
    EXPECT_FALSE(held) << "a lock that cannot be made is not held by another";
}

// A case's variable: null for none at all.
std::optional<std::string> Value(const char *value) {
    // An empty string is kept apart from null: a variable that is set but empty is a case of its
    // own.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// An absolute XDG value is used as it is. Otherwise the folder hangs below HOME, and when HOME is
// missing or relative, below the home folder of the user's account entry. Each variable is judged
// alone: in the last row the data folder is "/d" while the config folder falls back to the
// account.
TEST(BaseDirectories, AbsoluteValuesThenHomeThenTheAccount) {
    const passwd *pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // Copied because getpwuid returns shared storage, which a later call, such as one made by the
    // code under test, may overwrite.
    const std::string account = pw->pw_dir;
    struct Case {
        const char *home, *config, *data;
        std::string wantConfig, wantData;
    } cases[] = {
        {"/h", "/c", "/d", "/c", "/d"},
        {"/h", nullptr, nullptr, "/h/.config", "/h/.local/share"},
        {"/h", "rel/c", "", "/h/.config", "/h/.local/share"},  // relative or empty: ignored
        {nullptr, nullptr, nullptr, account + "/.config", account + "/.local/share"},
        {"relative", nullptr, "/d", account + "/.config", "/d"},
    };
    ScopedEnv home("HOME", std::nullopt), config("XDG_CONFIG_HOME", std::nullopt),
        data("XDG_DATA_HOME", std::nullopt);
    for (const Case &c : cases) {
        // All three are set or cleared for every row, so nothing carries over from the row before.
        home.Set(Value(c.home));
        config.Set(Value(c.config));
        data.Set(Value(c.data));
        EXPECT_EQ(UserConfigHome(), c.wantConfig) << (c.home ? c.home : "no HOME");
        EXPECT_EQ(UserDataHome(), c.wantData) << (c.home ? c.home : "no HOME");
    }
}

TEST(ProgramFilePath, IsThisProgramsFile) {
    // Qt finds the path by its own means, which needs an application object to exist before the
    // test runs.
    EXPECT_EQ(QString::fromStdString(ProgramFilePath()), QCoreApplication::applicationFilePath());
}

}  // namespace
