// The file layer over real files in temporary folders: what is opened, what a
// replace does to links, read-only files and the temporaries of killed writers,
// the folders it makes and the base directories it finds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <QCoreApplication>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "Ufilesystem.h"

namespace {

// Sorted, because a folder is listed in no fixed order and the tests compare whole lists with ==.
// Names that begin with a dot are included, so a leftover temporary file shows up here.
std::vector<std::string> Names(const std::string &folder) {
    std::vector<std::string> names;
    EXPECT_TRUE(ListFolder(folder, names));
    std::sort(names.begin(), names.end());
    return names;
}

// Uses lstat, not stat, so a symbolic link reports its own type; the S_ISLNK checks depend on
// that. A path that cannot be examined gives 0, which also satisfies a check like "& 0077 is 0",
// so such a check needs other proof that the path exists.
mode_t ModeOf(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(OpenFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("images.lst");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes to the FIFO: a blocking open would wait for ever.
    EXPECT_EQ(RunInChild([&] {
                  // Three paths in three modes make nine opens, and the lock is tried after each
                  // open that was refused. Each step returns its own non-zero number, so a failure
                  // tells which one went wrong.
                  for (const std::string &path : {fifo, std::string("/dev/null"), dir.Path()})
                      for (TOpenMode mode : {TOpenMode::ReadExisting, TOpenMode::ReadWrite, TOpenMode::ReadWriteTruncate})
                          if (OpenFile(path, mode) || AcquireLockFile(path)) return 1;
                  std::string bytes;
                  if (ReadWholeFile(fifo, bytes, 100) != TReadResult::NotRegular) return 2;
                  if (ReplaceFileContents(fifo, "x")) return 3;
                  return 0;
              }),
              0);
    // A replace that renamed a new file over the path would have turned the FIFO into a regular
    // file.
    EXPECT_TRUE(S_ISFIFO(ModeOf(fifo)));  // left as it was

    const std::string file = dir.File("plain");
    ASSERT_TRUE(WriteBytes(file, "12345"));
    const TFileHandle h = OpenFile(file, TOpenMode::ReadExisting);
    ASSERT_TRUE(h);
    EXPECT_EQ(HandleFileSize(h), 5);
    // -1 keeps "no file" apart from an empty file, whose size is 0.
    EXPECT_EQ(HandleFileSize(TFileHandle()), -1);
}

// The limit is inclusive: ten bytes are read under a limit of 10 and are TooLarge under 9.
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
        // Starts non-empty so that each failing case proves the output is cleared, not merely left
        // untouched.
        std::string bytes = "stale";
        EXPECT_EQ(ReadWholeFile(c.path, bytes, c.limit), c.result) << c.path;
        EXPECT_EQ(bytes, c.bytes) << c.path;
    }
    ::chmod(dir.File("ten").c_str(), 0);
    ::chmod(dir.Path().c_str(), 0755);
    // Permission bits do not hold root back, so the child gives up its rights first. The folder is
    // 0755, so the file can be reached and only its own mode 0 refuses the read: that is Failed,
    // not Missing.
    EXPECT_EQ(RunInChild([&] {
                  std::string bytes;
                  return BecomeOrdinaryUser() && ReadWholeFile(dir.File("ten"), bytes, 10) == TReadResult::Failed &&
                                 bytes.empty()
                             ? 0
                             : 1;
              }),
              0);
}

TEST(ReplaceFileContents, WritesThroughSymbolicLinksInTheTargetsFolder) {
    TempDir dir;
    ::mkdir(dir.File("home").c_str(), 0700);
    ::mkdir(dir.File("real").c_str(), 0700);
    ASSERT_TRUE(WriteBytes(dir.File("real/list.lst"), "old"));
    // home/images.lst -> home/link -> ../real/list.lst
    ASSERT_EQ(::symlink("../real/list.lst", dir.File("home/link").c_str()), 0);
    // Two hops, each relative to the folder holding the link, not to the working directory: "link"
    // is looked up in home, then "../real/list.lst" from home again.
    ASSERT_EQ(::symlink("link", dir.File("home/images.lst").c_str()), 0);

    EXPECT_TRUE(ReplaceFileContents(dir.File("home/images.lst"), "new"));
    // Renaming a new file over either link would replace the link itself and leave real/list.lst
    // with its old content.
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("home/images.lst"))));
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("home/link"))));
    EXPECT_EQ(ReadBytes(dir.File("real/list.lst")), "new");
    // Neither folder may keep a temporary file once the replace has succeeded.
    EXPECT_EQ(Names(dir.File("home")), (std::vector<std::string>{"images.lst", "link"}));
    EXPECT_EQ(Names(dir.File("real")), std::vector<std::string>{"list.lst"});

    // A link to a file not made yet makes it.
    ASSERT_EQ(::symlink(dir.File("real/new.lst").c_str(), dir.File("home/dangling").c_str()), 0);
    EXPECT_TRUE(ReplaceFileContents(dir.File("home/dangling"), "made"));
    EXPECT_EQ(ReadBytes(dir.File("real/new.lst")), "made");
    EXPECT_TRUE(S_ISLNK(ModeOf(dir.File("home/dangling"))));

    // A loop of links has no file to write.
    ASSERT_EQ(::symlink("loop", dir.File("home/loop").c_str()), 0);
    EXPECT_FALSE(ReplaceFileContents(dir.File("home/loop"), "x"));
}

TEST(ReplaceFileContents, KeepsTheModeAndLeavesReadOnlyFilesAlone) {
    TempDir dir;
    const std::string kept = dir.File("kept.lst");
    ASSERT_TRUE(WriteBytes(kept, "old"));
    ::chmod(kept.c_str(), 0640);
    EXPECT_TRUE(ReplaceFileContents(kept, "new"));
    // The mask 07777 drops the file type bits that lstat puts in the same number.
    EXPECT_EQ(ModeOf(kept) & 07777, 0640u);

    // The umask belongs to the whole process, so it is put back straight after the one call. The
    // check in between is an EXPECT, since a failing ASSERT would leave the test with the umask
    // still changed. Here 0666 & ~027 gives 0640.
    const mode_t mask = ::umask(027);
    EXPECT_TRUE(ReplaceFileContents(dir.File("fresh.lst"), "x"));
    ::umask(mask);
    EXPECT_EQ(ModeOf(dir.File("fresh.lst")) & 07777, 0640u);  // 0666 less the umask

    // A file the user made read-only, in a folder that takes files.
    const std::string readOnly = dir.File("images.lst");
    ASSERT_TRUE(WriteBytes(readOnly, "mine"));
    ::chmod(readOnly.c_str(), 0444);
    ::chmod(dir.Path().c_str(), 0777);
    // In a 0777 folder this user may rename a new file over a read-only one, so the refusal has to
    // come from looking at the file's own mode. If the change of user fails, the child returns 1
    // and the test fails instead of passing for the wrong reason.
    EXPECT_EQ(RunInChild([&] { return BecomeOrdinaryUser() && !ReplaceFileContents(readOnly, "theirs") ? 0 : 1; }), 0);
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(ReadBytes(readOnly), "mine");
    EXPECT_EQ(ModeOf(readOnly) & 07777, 0444u);
    EXPECT_FALSE(ReplaceFileContents(dir.Path(), "x"));  // a folder
}

TEST(ReplaceFileContents, RemovesWhatKilledWritersLeftButNotALiveWritersFile) {
    TempDir dir;
    const std::string path = dir.File("images.lst");
    const std::string content(1000, 'x');
    // A writer stopped in the middle of its write holds its temporary file.
    const pid_t live = StartStoppedWriter([&] { ReplaceFileContents(path, content); });
    ASSERT_GT(live, 0);
    // The single name is the temporary file: images.lst does not exist yet, so the writer was
    // stopped before its rename.
    ASSERT_EQ(Names(dir.Path()).size(), 1u);
    EXPECT_TRUE(ReplaceFileContents(path, "first"));
    EXPECT_EQ(Names(dir.Path()).size(), 2u);  // the live writer's file stays

    // Killed where it stood, and a few more like it: each leaves its file behind
    // until the next write of the same file removes it.
    KillChild(live);
    // The writers run one after another, and each may clear away what its predecessor left before
    // it is stopped itself.
    for (int i = 0; i < 3; ++i) {
        const pid_t writer = StartStoppedWriter([&] { ReplaceFileContents(path, content); });
        ASSERT_GT(writer, 0);
        KillChild(writer);
    }
    // images.lst and at least one leftover. The exact number depends on how much the later writers
    // had already removed, hence no equality.
    EXPECT_GE(Names(dir.Path()).size(), 2u);
    // Shaped like a temporary file but for another target, so the clean-up must match the name of
    // the file being written and not just the pattern.
    ASSERT_TRUE(WriteBytes(dir.File(".other.lst.tmp-1-1"), "another file's"));
    EXPECT_TRUE(ReplaceFileContents(path, "second"));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{".other.lst.tmp-1-1", "images.lst"}));
    EXPECT_EQ(ReadBytes(path), "second");
}

TEST(Folders, KindsAndMaking) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("file"), "x"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("file", dir.File("link").c_str()), 0);
    ASSERT_EQ(::symlink("nothing", dir.File("dangling").c_str()), 0);
    // Links are followed: one to a file counts as Regular, one to nothing as Missing. A path
    // through a file is Unreachable here, while ReadWholeFile reports the same situation as
    // Missing.
    const std::pair<std::string, TFileKind> kinds[] = {
        {"file", TFileKind::Regular},       {"link", TFileKind::Regular},
        {"", TFileKind::Directory},         {"fifo", TFileKind::Other},
        {"missing", TFileKind::Missing},    {"dangling", TFileKind::Missing},
        {"file/below", TFileKind::Unreachable},
    };
    for (const auto &[name, kind] : kinds) {
        EXPECT_EQ(FileKindOf(dir.File(name)), kind) << name;
        // Existing does not mean regular: the folder and the FIFO count too.
        EXPECT_EQ(FileExists(dir.File(name)), kind != TFileKind::Missing && kind != TFileKind::Unreachable) << name;
    }

    EXPECT_TRUE(MakeDirectories(dir.File("a/b/c/")));
    EXPECT_EQ(FileKindOf(dir.File("a/b/c")), TFileKind::Directory);
    // Checked on a middle level, since the folders made on the way must be as private as the last
    // one.
    EXPECT_EQ(ModeOf(dir.File("a/b")) & 0077, 0u);  // private to the user
    // A folder that is already there is a success; a file in the way, as a parent or as the last
    // part, is a failure.
    EXPECT_TRUE(MakeDirectories(dir.File("a/b/c")));
    EXPECT_FALSE(MakeDirectories(dir.File("file/sub")));
    EXPECT_FALSE(MakeDirectories(dir.File("file")));

    EXPECT_TRUE(FolderTakesNewFiles(dir.Path()));
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("file/")));
    EXPECT_FALSE(FolderTakesNewFiles(dir.File("missing/")));
    EXPECT_FALSE(FolderTakesNewFiles(""));
    ::chmod(dir.File("a").c_str(), 0555);
    ::chmod(dir.Path().c_str(), 0755);
    // The outer folder is 0755 so that the user can reach "a", and only the missing write
    // permission on "a" itself can decide the answer.
    EXPECT_EQ(RunInChild([&] { return BecomeOrdinaryUser() && !FolderTakesNewFiles(dir.File("a/")) ? 0 : 1; }), 0);
    ::chmod(dir.File("a").c_str(), 0755);

    EXPECT_TRUE(RemoveFile(dir.File("file")));
    EXPECT_FALSE(RemoveFile(dir.File("file")));
    std::vector<std::string> names{"stale"};
    EXPECT_FALSE(ListFolder(dir.File("missing"), names));
    EXPECT_TRUE(names.empty());
}

TEST(AcquireLockFile, HoldsOthersOffUntilTheHandleGoes) {
    TempDir dir;
    const std::string path = dir.File("x.lock");
    // Probes from another process with its own open of the file, because flock ties a lock to the
    // open file description. The child's exit drops whatever lock it got, so a probe leaves
    // nothing held. It opens without O_CREAT, so the lock file has to exist already.
    const auto othersCanLock = [&] {
        return RunInChild([&] {
                   const int fd = ::open(path.c_str(), O_RDWR);
                   return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
               }) == 0;
    };
    {
        const TFileHandle lock = AcquireLockFile(path);
        ASSERT_TRUE(lock);
        EXPECT_EQ(ModeOf(path) & 0077, 0u);
        EXPECT_FALSE(othersCanLock());
        // Set to the opposite of the expected answer, here and again below, so that each call is
        // seen to write it.
        bool held = false;
        EXPECT_FALSE(TryLockFile(path, held));
        EXPECT_TRUE(held);
    }
    // The handle went out of scope at the brace above, which released the lock. The file itself
    // must remain, or the probe could not open it.
    EXPECT_TRUE(othersCanLock());
    bool held = true;
    const TFileHandle again = TryLockFile(path, held);
    EXPECT_TRUE(again);
    EXPECT_FALSE(held);
    EXPECT_FALSE(othersCanLock());
    EXPECT_FALSE(TryLockFile(dir.File("missing/x.lock"), held));
    EXPECT_FALSE(held) << "a lock that cannot be made is not held by another";
}

// Sets the variables for one test and puts them back afterwards.
class BaseDirectories : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const char *v = std::getenv(name);
            // Copied into a string because a later setenv may invalidate the pointer from getenv.
            // An empty optional records "not set", which is different from set to an empty value.
            FSaved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
        }
    }
    // googletest runs this even after a failed ASSERT in the test body, so changed variables do
    // not reach the tests that follow.
    void TearDown() override {
        for (const auto &[name, value] : FSaved) Set(name.c_str(), value ? value->c_str() : nullptr);
    }
    static void Set(const char *name, const char *value) {
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

TEST_F(BaseDirectories, AbsoluteValuesThenHomeThenTheAccount) {
    const passwd *pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // Copied at once, since getpwuid returns static storage that a later lookup may overwrite.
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
    // Each variable is judged on its own: in the last case the relative HOME is passed over for
    // the account's folder, while the absolute "/d" is still used for data.
    for (const Case &c : cases) {
        Set("HOME", c.home);
        Set("XDG_CONFIG_HOME", c.config);
        Set("XDG_DATA_HOME", c.data);
        EXPECT_EQ(UserConfigHome(), c.wantConfig) << (c.home ? c.home : "no HOME");
        EXPECT_EQ(UserDataHome(), c.wantData) << (c.home ? c.home : "no HOME");
    }
}

// Qt works out the path independently, but only once a QCoreApplication exists, so the test
// program must have created one before this runs.
TEST(ProgramFilePath, IsThisProgramsFile) {
    EXPECT_EQ(QString::fromStdString(ProgramFilePath()), QCoreApplication::applicationFilePath());
}

}  // namespace
