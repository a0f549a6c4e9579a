// The file utilities on real Win32 handles: sharing, the handle's modes, sizes
// beyond 32 bits and the Windows path delimiters.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <vector>

#include "TestSupport.h"
#include "Ufileio.h"

namespace {

// The result is borrowed: h still owns the handle, so use it only while h lives and never close
// it.
HANDLE Native(const TFileHandle &h) { return reinterpret_cast<HANDLE>(h.Native()); }

// Another program's handle: open with the given sharing until destroyed.
class HeldOpen {
public:
    // The share mask says what other opens may do while this handle lives: 0 makes them fail with
    // a sharing violation. This handle itself asks for reading and writing, so another open must
    // share both to succeed beside it. OPEN_EXISTING never creates, so the file has to be written
    // first.
    HeldOpen(const std::string &path, DWORD share)
        : FHandle(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() {
        if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    }
    // Asserted right after construction: if the open had failed, nothing would be held and the
    // checks that follow would test an ordinary file.
    bool IsOpen() const { return FHandle != INVALID_HANDLE_VALUE; }

private:
    HANDLE FHandle;
};

TEST(Win32Files, AFileHeldOpenWithoutSharingCanBeNeitherSizedNorReadNorReplaced) {
    TempDir dir;
    const std::string path = dir.File("held.lst");
    ASSERT_TRUE(WriteBytes(path, "kept\r\n"));
    {
        HeldOpen other(path, 0);
        ASSERT_TRUE(other.IsOpen());
        // A failed size query gives 0, the same answer as for an empty file.
        EXPECT_EQ(FileSizeOf(path), 0);
        // The old text shows that a failed read still clears its output.
        std::string text = "stale";
        EXPECT_FALSE(ReadTextFile(path, text));
        EXPECT_EQ(text, "");
        EXPECT_FALSE(OpenFileHandle(path, true, false));
        EXPECT_FALSE(WriteTextFile(path, "lost"));
    }
    // Read only after the block, since the holder would have kept ReadBytes out as well.
    EXPECT_EQ(ReadBytes(path), "kept\r\n");
    {
        // One that shares reading and writing stands in nobody's way.
        HeldOpen other(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(other.IsOpen());
        // Four letters and the CR LF make 6 bytes; ReadTextFile drops that line end and gives back
        // 4.
        EXPECT_EQ(FileSizeOf(path), 6);
        std::string text;
        EXPECT_TRUE(ReadTextFile(path, text));
        EXPECT_EQ(text, "kept");
    }
}

TEST(Win32Files, HandlesShareReadingAndWritingInTheirModes) {
    TempDir dir;
    const std::string path = dir.File("h.bin");
    EXPECT_FALSE(OpenFileHandle(path, true, false));
    EXPECT_EQ(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);  // read-only never creates

    DWORD done = 0;
    {
        TFileHandle h = OpenFileHandle(path, false, false);  // created
        ASSERT_TRUE(h);
        EXPECT_EQ(GetFileType(Native(h)), DWORD(FILE_TYPE_DISK));
        ASSERT_TRUE(WriteFile(Native(h), "abc", 3, &done, nullptr));
        // Others may read and write meanwhile.
        TFileHandle second = OpenFileHandle(path, false, false);
        // Both handles ask for writing, so this succeeds only if each was opened sharing it.
        EXPECT_TRUE(second);
        // Also shows that the second open, without overwrite, kept the three bytes.
        EXPECT_EQ(ReadBytes(path), "abc");
    }
    {
        TFileHandle h = OpenFileHandle(path, true, true);  // read-only ignores overwrite
        ASSERT_TRUE(h);
        EXPECT_FALSE(WriteFile(Native(h), "z", 1, &done, nullptr));
        char buffer[4] = {};
        ASSERT_TRUE(ReadFile(Native(h), buffer, 3, &done, nullptr));
        // ReadFile left its count in done, so the string has exactly the bytes read. All three are
        // there, so the open with overwrite set did not truncate.
        EXPECT_EQ(std::string(buffer, done), "abc");
    }
    {
        TFileHandle h = OpenFileHandle(path, false, true);  // truncated
        ASSERT_TRUE(h);
    }
    EXPECT_EQ(ReadBytes(path), "");
}

TEST(Win32Files, SizesKeepTheirLow32BitsAsSigned) {
    TempDir dir;
    const std::string path = dir.File("big.bin");
    // ASSERT_TRUE returns from this lambda only, not from the test; a failure here still lets the
    // size checks run. The handle closes on return, before the size is asked for.
    const auto sizeTo = [&](LONGLONG size) {
        TFileHandle h = OpenFileHandle(path, false, false);
        ASSERT_TRUE(h);
        DWORD ignored = 0;
        // Sparse, so gigabytes of length take no real disk space. The result is ignored because
        // the checks depend on the length alone.
        DeviceIoControl(Native(h), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        LARGE_INTEGER at;
        at.QuadPart = size;
        // SetEndOfFile cuts or extends the file at the current position, so the pointer has to
        // move first.
        ASSERT_TRUE(SetFilePointerEx(Native(h), at, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(Native(h)));
    };
    // 2^32 + 10 is 0x10000000A; dropping the bits above 32 leaves 10.
    sizeTo((LONGLONG(1) << 32) + 10);
    EXPECT_EQ(FileSizeOf(path), 10);
    // 0xFFFFFFF0 is 4294967280, which as a signed 32-bit number is 4294967280 - 2^32 = -16.
    sizeTo(0xFFFFFFF0LL);
    EXPECT_EQ(FileSizeOf(path), -16);
}

TEST(Win32Files, PathsAndTheProgramsFolder) {
    EXPECT_EQ(ExtractFileName("C:\\Pictures\\a b.jpg"), "a b.jpg");
    EXPECT_EQ(ExtractFilePath("C:\\Pictures\\a b.jpg"), "C:\\Pictures\\");
    // A drive's colon delimits too, even with no slash after it, and stays with the path part.
    EXPECT_EQ(ExtractFileName("C:a.jpg"), "a.jpg");
    EXPECT_EQ(ExtractFilePath("C:a.jpg"), "C:");
    EXPECT_EQ(ExtractFileName("C:/Pictures/a.jpg"), "a.jpg");

    const std::string folder = GetAppDirectory();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    // The name is appended directly, which works because the folder ends with its delimiter.
    EXPECT_NE(GetFileAttributesA((folder + "util_tests.exe").c_str()), INVALID_FILE_ATTRIBUTES) << folder;
}

}  // namespace

namespace {

// Lists a folder's entries without "." and "..", sorted because the order of a Win32 search
// depends on the file system. The folder must end with a delimiter, as the pattern is appended to
// it. A search that fails gives an empty list.
std::vector<std::string> Names(const std::string &folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Win32Files, AReadOnlyFileIsLeftAlone) {
    TempDir dir;
    const std::string path = dir.File("images.lst");
    ASSERT_TRUE(WriteBytes(path, "kept\r\n"));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WriteTextFile(path, "lost"));
    EXPECT_EQ(ReadBytes(path), "kept\r\n");
    // The refused write left no temporary beside the file.
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"images.lst"});
    // Windows refuses to delete a read-only file, so the attribute is cleared before the folder
    // goes out of scope.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32Files, AKilledWritersTemporaryGoesButALiveWritersStays) {
    TempDir dir;
    const std::string path = dir.File("images.lst");
    // Temporaries carry the target's name between a leading dot and ".tmp-". The write below
    // removes leftovers of its own target, so the one for other.lst must survive.
    ASSERT_TRUE(WriteBytes(dir.File(".images.lst.tmp-99-1"), "a killed writer's"));
    ASSERT_TRUE(WriteBytes(dir.File(".other.lst.tmp-99-1"), "another file's"));
    const std::string live = dir.File(".images.lst.tmp-98-1");
    // A live writer holds its temporary open without letting it be deleted.
    HANDLE writer = CreateFileA(live.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(WriteTextFile(path, "mine"));
    // The dot sorts before letters, so the temporaries come first. The leftover ending in 99-1 is
    // gone, while the live one could not be deleted.
    EXPECT_EQ(Names(dir.Path()),
              (std::vector<std::string>{".images.lst.tmp-98-1", ".other.lst.tmp-99-1", "images.lst"}));
    CloseHandle(writer);
    EXPECT_EQ(ReadBytes(path), "mine\r\n");
}

// The lock another start finds held, taken at once when it is free.
TEST(Win32Files, ALockFileIsHeldUntilItsHandleGoes) {
    TempDir dir;
    const std::string path = dir.File("lock");
    // Before the first two calls the flag holds the opposite of what is expected, which proves
    // that TryLockFile sets it both ways.
    bool held = true;
    {
        const TFileHandle first = TryLockFile(path, held);
        ASSERT_TRUE(first);
        EXPECT_FALSE(held);
        EXPECT_FALSE(TryLockFile(path, held));
        EXPECT_TRUE(held);
    }
    // The temporary handle dies with this statement and frees the lock again.
    EXPECT_TRUE(TryLockFile(path, held));
    // Here the file cannot be opened at all. The flag tells this failure apart from a lock held
    // elsewhere.
    EXPECT_FALSE(TryLockFile(dir.File("missing\\lock"), held));
    EXPECT_FALSE(held);
}

}  // namespace
