#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "ChildProcess.h"
#include "TestSupport.h"
#include "Ufileio.h"

TEST(ReadTextFile, MissingFileIsEmptyAndUnreadableFileFails) {
    TempDir dir;
    std::string text = "stale";
    EXPECT_TRUE(ReadTextFile(dir.File("missing.txt"), text));
    EXPECT_EQ(text, "");

    text = "stale";
    EXPECT_FALSE(ReadTextFile(dir.Path(), text));  // a directory cannot be read as a file
    EXPECT_EQ(text, "");

    // Root reads anything, so the reader is an ordinary user.
    const std::string locked = dir.File("locked.txt");
    WriteBytes(locked, "secret");
    chmod(locked.c_str(), 0);
    chmod(dir.Path().c_str(), 0777);
    EXPECT_TRUE(InChildWithoutRoot([&] {
        std::string got = "stale";
        return !ReadTextFile(locked, got) && got.empty();
    }));
}

TEST(WriteTextFile, ReplacesTheFileWholeAndLeavesNothingBehind) {
    TempDir dir;
    const std::string path = dir.File("list.lst");
    ASSERT_TRUE(WriteBytes(path, "old content that is longer than the new one\r\n"));
    chmod(path.c_str(), 0640);
    struct stat before {};
    stat(path.c_str(), &before);

    EXPECT_TRUE(WriteTextFile(path, "new"));
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed over the old one

    QDir qdir(QString::fromStdString(dir.Path()));
    EXPECT_EQ(qdir.entryList(QDir::Files | QDir::Hidden), QStringList{"list.lst"});
}

TEST(WriteTextFile, KeepsALinkAndAReadOnlyFileAsTheUserMadeThem) {
    TempDir dir;
    ::mkdir(dir.File("lists").c_str(), 0700);
    ASSERT_TRUE(WriteBytes(dir.File("lists/mine.lst"), "old\r\n"));
    ASSERT_EQ(::symlink("lists/mine.lst", dir.File("images.lst").c_str()), 0);
    EXPECT_TRUE(WriteTextFile(dir.File("images.lst"), "new"));
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File("images.lst").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(dir.File("lists/mine.lst")), "new\r\n");

    // Made read-only in a folder that takes files: refused, as the old in-place
    // write was. Root writes anything, so an ordinary user tries.
    const std::string readOnly = dir.File("lists/mine.lst");
    ::chmod(readOnly.c_str(), 0444);
    ::chmod(dir.Path().c_str(), 0777);
    ::chmod(dir.File("lists").c_str(), 0777);
    EXPECT_EQ(RunInChild([&] { return BecomeOrdinaryUser() && !WriteTextFile(readOnly, "theirs") ? 0 : 1; }), 0);
    EXPECT_EQ(ReadBytes(readOnly), "new\r\n");
}

TEST(WriteTextFile, FailureIsReportedAndTheOldFileSurvives) {
    TempDir dir;
    EXPECT_FALSE(WriteTextFile(dir.File("no/such/dir/f.txt"), "x"));
    EXPECT_FALSE(WriteTextFile(dir.Path(), "x"));  // the target is a directory

    // A full disk, played by a file size limit in a child process: the write fails
    // part-way and the good file stays as it was.
    const std::string full = dir.File("full.txt");
    WriteBytes(full, "good\r\n");
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(WriteTextFile(full, std::string(100, 'x')) ? 1 : 0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadBytes(full), "good\r\n");
    // A folder that takes no new files (root writes anywhere: an ordinary user).
    const std::string path = dir.File("kept.txt");
    WriteBytes(path, "good\r\n");
    chmod(path.c_str(), 0666);
    chmod(dir.Path().c_str(), 0555);
    EXPECT_TRUE(InChildWithoutRoot([&] { return !WriteTextFile(path, "bad"); }));
    chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(ReadBytes(path), "good\r\n");
}

TEST(FileUtilities, AFifoInAFilesPlaceIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("images.lst");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // No one writes to it: a blocking open would wait for ever.
    EXPECT_EQ(RunInChild([&] {
                  std::string text = "stale";
                  if (ReadTextFile(fifo, text) || !text.empty()) return 1;
                  if (FileSizeOf(fifo) != 0 || FileSizeOf("/dev/zero") != 0) return 2;
                  if (OpenFileHandle(fifo, true, false) || OpenFileHandle(fifo, false, false)) return 3;
                  return 0;
              }),
              0);
}

TEST(FileSizeOf, KeepsTheLowBitsAsSigned) {
    TempDir dir;
    const std::string path = dir.File("sparse.bin");
    {
        TFileHandle h = OpenFileHandle(path, false, true);
        ASSERT_TRUE(h);
        // 4 GiB + 10 bytes, sparse: the low 32 bits are 10.
        ASSERT_EQ(ftruncate(int(h.Native()), (off_t(1) << 32) + 10), 0);
    }
    EXPECT_EQ(FileSizeOf(path), 10);
    {
        TFileHandle h = OpenFileHandle(path, false, true);
        ASSERT_EQ(ftruncate(int(h.Native()), off_t(0xFFFFFFF0u)), 0);
    }
    EXPECT_EQ(FileSizeOf(path), -16);
}

TEST(OpenFileHandle, Modes) {
    TempDir dir;
    const std::string path = dir.File("h.bin");
    EXPECT_FALSE(OpenFileHandle(path, true, false));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));  // read-only never creates

    {
        TFileHandle h = OpenFileHandle(path, false, false);  // created
        ASSERT_TRUE(h);
        ASSERT_EQ(write(int(h.Native()), "abc", 3), 3);
    }
    {
        TFileHandle h = OpenFileHandle(path, false, false);  // kept
        ASSERT_TRUE(h);
    }
    EXPECT_EQ(ReadBytes(path), "abc");
    {
        TFileHandle h = OpenFileHandle(path, true, true);  // read-only ignores overwrite
        ASSERT_TRUE(h);
        EXPECT_EQ(write(int(h.Native()), "z", 1), -1);
    }
    EXPECT_EQ(ReadBytes(path), "abc");
    {
        TFileHandle h = OpenFileHandle(path, false, true);  // truncated
        ASSERT_TRUE(h);
    }
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(AppDirectory, IsTheFolderOfThisProgramWithItsDelimiter) {
    const std::string dir = GetAppDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(QString::fromStdString(dir),
              QCoreApplication::applicationDirPath() + "/");
}

TEST(PathParts, OnlySlashDelimitsHere) {
    EXPECT_EQ(ExtractFileName("/home/u/a:b\\c.jpg"), "a:b\\c.jpg");
    EXPECT_EQ(ExtractFilePath("/home/u/a:b\\c.jpg"), "/home/u/");
    EXPECT_EQ(ExtractFileName("plain"), "plain");
    EXPECT_EQ(ExtractFilePath("plain"), "");
}
