// Reads at an offset, on either system: what a reader of file headers relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "Ufilesystem.h"

namespace {

// The bytes of the file are their own offsets, so the text a case gets back shows where its read
// began as well as how much it took.
TEST(ReadFileAt, ReadsFromTheOffsetAndStopsAtTheEnd) {
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir.File("ten"), "0123456789"));
    TFileHandle h = OpenFile(dir.File("ten"), TOpenMode::ReadExisting);
    ASSERT_TRUE(h);
    struct Case {
        int64_t offset, size, count;
        std::string bytes;
    } cases[] = {
        {0, 4, 4, "0123"},
        {6, 4, 4, "6789"},
        {8, 4, 2, "89"},  // cut short by the end
        {10, 4, 0, ""},
        {50, 4, 0, ""},
        {2, 0, 0, ""},
        {3, 2, 2, "34"},  // earlier reads leave no position behind
    };
    // The cases share one handle and run in this order: the last one reads at 3 after reads at 10
    // and 50 that found nothing.
    for (const Case &c : cases) {
        char buffer[16] = {};
        // The call takes the size before the offset, while a case lists the offset first: {8, 4,
        // 2, "89"} asks for 4 bytes at 8 and gets the 2 that are there.
        EXPECT_EQ(ReadFileAt(h, buffer, c.size, c.offset), c.count) << c.offset;
        // A count of -1 cast to size_t would be a huge length, so a negative count is compared as
        // an empty string.
        EXPECT_EQ(std::string(buffer, size_t(c.count > 0 ? c.count : 0)), c.bytes) << c.offset;
    }
    char buffer[4];
    // Failure is -1 and the end of the file is 0, so a caller can tell a bad request from a short
    // file.
    EXPECT_EQ(ReadFileAt(h, buffer, 4, -1), -1);
    // A default handle holds no file.
    EXPECT_EQ(ReadFileAt(TFileHandle(), buffer, 4, 0), -1);
}

// A file in a folder shared with other programs, and what killed writers of
// ours left in such a folder, on either system.
TEST(ReplaceSharedFile, WritesAndReadsBackAndLeftoversGoWhenAMinuteOld) {
    TempDir dir;
    // The first call makes the file and the second finds it there, so both ways are taken.
    EXPECT_TRUE(ReplaceSharedFile(dir.File("a.png"), "first"));
    EXPECT_TRUE(ReplaceSharedFile(dir.File("a.png"), "second"));
    std::string bytes;
    EXPECT_EQ(ReadOwnedFile(dir.File("a.png"), bytes, 100), TReadResult::Read);
    EXPECT_EQ(bytes, "second");
    EXPECT_EQ(ReadOwnedFile(dir.File("b.png"), bytes, 100), TReadResult::Missing);
    EXPECT_FALSE(ReplaceSharedFile(dir.Path(), "x"));  // a folder

    // The time comes from the clock that last_write_time uses, so the age set below is a true two
    // minutes.
    const auto now = std::filesystem::file_time_type::clock::now();
    const struct {
        const char *name;
        bool old, kept;
    } files[] = {
        {".a.png.tmp-12-3", true, false},
        {".a.png.tmp-12-4", false, true},
        {".a.png.tmp-x-5", true, true},
        {"a.png.tmp-12-6", true, true},
    };
    // These are written after a.png, which stays in the folder and so turns up in the final list
    // as well.
    for (const auto &f : files) {
        ASSERT_TRUE(WriteBytes(dir.File(f.name), "x"));
        if (f.old) std::filesystem::last_write_time(dir.File(f.name), now - std::chrono::minutes(2));
    }
    // The result is the number of files removed. Only the first row passes on every count: a
    // leading dot, two numbers after ".tmp-" and an age over a minute. The second is too new, the
    // third has a letter for its first number and the fourth has no dot.
    EXPECT_EQ(RemoveLeftoverTemporaries(dir.Path()), 1);
    std::vector<std::string> names;
    ASSERT_TRUE(ListFolder(dir.Path(), names));
    // The order of a listing is not relied on; sorted, the names with a leading dot come first.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".a.png.tmp-12-4", ".a.png.tmp-x-5", "a.png", "a.png.tmp-12-6"}));
}

// A path holding NUL would reach the system cut at the NUL, naming the file
// before it: every call fails and that file is left as it was.
TEST(Files, APathHoldingNulNamesNothing) {
    TempDir dir;
    // Both exist, so a call given the cut path would find something to work on, and its success
    // would show.
    const std::string real = dir.File("a.png"), folder = dir.File("sub");
    ASSERT_TRUE(WriteBytes(real, "kept"));
    ASSERT_TRUE(MakeDirectories(folder));
    // The length is given because a plain "\0" literal would make an empty string and the paths
    // would hold no NUL at all.
    const std::string nul(1, '\0');
    const std::string path = real + nul + "x.png", inFolder = folder + nul + "x";
    // A cut path opened with ReadWriteTruncate would empty a.png, which the content check further
    // down would catch.
    for (TOpenMode mode : {TOpenMode::ReadExisting, TOpenMode::ReadWrite, TOpenMode::ReadWriteTruncate})
        EXPECT_FALSE(OpenFile(path, mode));
    std::string bytes;
    EXPECT_EQ(ReadWholeFile(path, bytes, 100), TReadResult::Failed);
    EXPECT_EQ(FileKindOf(path), TFileKind::Invalid);
    EXPECT_EQ(FileKindOf(inFolder), TFileKind::Invalid);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(FileModifiedSeconds(path), -1);
    EXPECT_EQ(FileVersionOf(path).modifiedSeconds, -1);
    EXPECT_EQ(FileVersionOf(path).size, -1);
    EXPECT_FALSE(FileIsWritable(path));
    EXPECT_FALSE(FolderTakesNewFiles(inFolder));
    EXPECT_FALSE(ReplaceFileContents(path, "lost"));
    EXPECT_FALSE(RemoveFile(path));
    // Cut at the NUL, this would move a.png to b.png, and the last listing would show it.
    EXPECT_FALSE(RenameFile(path, dir.File("b.png")));
    EXPECT_FALSE(RenameFile(dir.File("b.png"), path));
    std::vector<std::string> names;
    EXPECT_FALSE(ListFolder(inFolder, names));
    // A folder that is there already counts as made, so a cut path would give true here.
    EXPECT_FALSE(MakeDirectories(inFolder + "/deeper"));
    // Starts as true, so the call has to clear it: a failure for a bad path must not look like a
    // lock held by someone else.
    bool held = true;
    EXPECT_FALSE(TryLockFile(path, held));
    EXPECT_FALSE(held);
    EXPECT_FALSE(AcquireLockFile(path));
    EXPECT_EQ(ReadBytes(real), "kept");
    EXPECT_EQ(FileVersionOf(real).size, 4);
    // The two ways of asking for the time must agree on a good path, which also shows that the -1
    // results above come from the NUL alone.
    EXPECT_EQ(FileVersionOf(real).modifiedSeconds, FileModifiedSeconds(real));
    EXPECT_GT(FileModifiedSeconds(real), 0);
    ASSERT_TRUE(ListFolder(dir.Path(), names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "sub"}));
    ASSERT_TRUE(ListFolder(folder, names));
    EXPECT_TRUE(names.empty());
}

}  // namespace
