/*
 * Opens, reads, replaces, lists and locks files through the Win32 ANSI calls. A path with a NUL
 * byte is refused before the system sees it; FileKindOf then tells a missing file from one that
 * cannot be reached. New contents go into a temporary file beside the target and are moved over
 * it, so a reader finds the old bytes or the new ones. Failures come back as return values, with
 * the cause left in the thread's last error, so LastFileError has to be called before another
 * system call replaces it.
 */
#include "Ufilesystem.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <windows.h>

namespace {

// No file's name holds a NUL byte, and the system would be handed the path
// before it, naming another file: such a path names nothing.
bool Unnamable(const std::string &path) {
    if (path.find('\0') == std::string::npos) return false;
    // Leaves a code as a failed system call would, so that LastFileError can name the cause.
    SetLastError(ERROR_INVALID_NAME);
    return true;
}

std::string TemporaryPrefix(const std::string &name) { return "." + name + ".tmp-"; }

// The separator stays on, so a name can be appended directly: "C:\a\b.txt" gives "C:\a\", and
// "C:b.txt" gives "C:".
std::string FolderOf(const std::string &path) {
    const size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? std::string(".") : path.substr(0, at + 1);
}

std::string NameOf(const std::string &path) {
    const size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? path : path.substr(at + 1);
}

HANDLE Native(const TFileHandle &h) { return reinterpret_cast<HANDLE>(h.Native()); }

// Only disk files: a console, pipe or device name is refused.
TFileHandle Regular(HANDLE h) {
    if (h == INVALID_HANDLE_VALUE) return TFileHandle();
    // The wrapper takes the raw handle before the type is asked, so the refusal below has no
    // handle of its own to close.
    TFileHandle handle(reinterpret_cast<intptr_t>(h));
    if (GetFileType(h) != FILE_TYPE_DISK) return TFileHandle();
    return handle;
}

// A killed writer's temporary file can be deleted; a live writer's is open
// without delete sharing, so DeleteFileA fails on it.
void RemoveStaleTemporaries(const std::string &folder, const std::string &name) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + TemporaryPrefix(name) + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // The search returns bare names, so the folder is put in front again. Files still in use
        // are passed over because the result is ignored.
        DeleteFileA((folder + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Writes bytes into a new temporary file in folder (which ends in a separator)
// and moves it over path.
bool WriteAndRename(const std::string &folder, const std::string &path, const std::string &bytes) {
    // Process id and counter keep writers apart: process 1234 writing a.txt makes
    // ".a.txt.tmp-1234-1", then "-2". IsTemporaryFileName expects this shape, so change both
    // together.
    static std::atomic<unsigned> counter{0};
    const std::string temp = folder + TemporaryPrefix(NameOf(path)) +
                             std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
    // Share mode 0 keeps others from opening or deleting the file while it is written, and
    // CREATE_NEW fails rather than reuse an existing one.
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // The length is cut to 32 bits, and the comparison catches that: 4 GiB + 5 bytes would write
    // 5, which differs from bytes.size() where size_t has 64 bits.
    bool ok = bytes.empty() ||
              (WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size());
    // Flushed before the move, so that path does not come to name a file whose bytes are still in
    // the cache.
    ok = FlushFileBuffers(h) && ok;
    // Has to come before the move and the delete: both fail on a file that is open without delete
    // sharing.
    CloseHandle(h);
    ok = ok && MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

std::string BaseDirectory(const char *variable, const char *fallback) {
    const char *value = std::getenv(variable);
    // Taken only with a drive letter: "D:\cfg" passes, while "/home/me" or "cfg" gives way to the
    // fallback. An unset fallback yields an empty string.
    if (value && value[0] && value[1] == ':') return value;
    const char *appData = std::getenv(fallback);
    return appData ? appData : "";
}

}  // namespace

void TFileHandle::Close() {
    // Makes a second Close harmless, since FNative is reset below.
    if (FNative == kNone) return;
    CloseHandle(reinterpret_cast<HANDLE>(FNative));
    FNative = kNone;
}

// ReadWrite creates a missing file and keeps an existing one's bytes, ReadWriteTruncate empties
// it, and ReadExisting never creates. size is written on success only, as 0 when it cannot be
// read.
TFileHandle OpenFile(const std::string &path, TOpenMode mode, int64_t *size) {
    if (Unnamable(path)) return TFileHandle();
    const bool readOnly = mode == TOpenMode::ReadExisting;
    const DWORD access = readOnly ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
    const DWORD creation =
        readOnly ? OPEN_EXISTING : (mode == TOpenMode::ReadWriteTruncate ? CREATE_ALWAYS : OPEN_ALWAYS);
    // Without FILE_SHARE_DELETE the file cannot be deleted or replaced while this handle is open.
    TFileHandle handle = Regular(CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                             nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (size && handle) *size = std::max<int64_t>(HandleFileSize(handle), 0);
    return handle;
}

int64_t HandleFileSize(const TFileHandle &handle) {
    LARGE_INTEGER size{};
    if (!handle || !GetFileSizeEx(Native(handle), &size)) return -1;
    return size.QuadPart;
}

// ReadFileAt also moves the pointer of a synchronous handle, so a reader that starts at the
// current position needs this first.
bool RewindFile(const TFileHandle &handle) {
    LARGE_INTEGER start{};
    return handle && SetFilePointerEx(Native(handle), start, nullptr, FILE_BEGIN);
}

// Returns the bytes read, fewer than size when the file ends first, or -1 on an error, even if
// some bytes had arrived.
int64_t ReadFileAt(const TFileHandle &handle, void *buffer, int64_t size, int64_t offset) {
    if (!handle || size < 0 || offset < 0) return -1;
    auto *at = static_cast<char *>(buffer);
    int64_t got = 0;
    while (got < size) {
        // The offset rides in the OVERLAPPED record; the handle is synchronous.
        OVERLAPPED where{};
        // Split into two 32-bit halves: offset 5 GiB (0x140000000) gives OffsetHigh 1 and Offset
        // 0x40000000.
        const uint64_t from = uint64_t(offset + got);
        where.Offset = DWORD(from & 0xffffffffu);
        where.OffsetHigh = DWORD(from >> 32);
        // Keeps one request within a DWORD; 3 GiB takes at least three rounds.
        const DWORD want = DWORD(std::min<int64_t>(size - got, 1 << 30));
        DWORD r = 0;
        // With an OVERLAPPED offset, reading at the end fails with ERROR_HANDLE_EOF instead of
        // succeeding with 0 bytes; both count as the end.
        if (!ReadFile(Native(handle), at + got, want, &r, &where))
            return GetLastError() == ERROR_HANDLE_EOF ? got : -1;
        if (r == 0) break;
        got += r;
    }
    return got;
}

// bytes is left empty on any result but Read. A file of exactly maxBytes is still accepted.
TReadResult ReadWholeFile(const std::string &path, std::string &bytes, int64_t maxBytes) {
    bytes.clear();
    const TFileKind kind = FileKindOf(path);
    if (kind == TFileKind::Missing) return TReadResult::Missing;
    if (kind == TFileKind::Invalid) return TReadResult::Failed;
    if (kind != TFileKind::Regular) return TReadResult::NotRegular;
    TFileHandle h = OpenFile(path, TOpenMode::ReadExisting);
    if (!h) return TReadResult::Failed;
    if (HandleFileSize(h) > maxBytes) return TReadResult::TooLarge;
    char buffer[65536];
    DWORD got = 0;
    for (;;) {
        if (!ReadFile(Native(h), buffer, sizeof buffer, &got, nullptr)) {
            bytes.clear();
            return TReadResult::Failed;
        }
        if (got == 0) return TReadResult::Read;
        bytes.append(buffer, got);
        // Checked again because others may write while this reads: the file can outgrow the size
        // seen at opening.
        if (int64_t(bytes.size()) > maxBytes) {
            bytes.clear();
            return TReadResult::TooLarge;
        }
    }
}

bool ReplaceFileContents(const std::string &path, const std::string &bytes, bool /*privateToUser*/) {
    if (Unnamable(path)) return false;
    const TFileKind kind = FileKindOf(path);
    // Missing passes, since the move then creates the file.
    if (kind != TFileKind::Missing && kind != TFileKind::Regular) return false;
    if (kind == TFileKind::Regular && !FileIsWritable(path)) return false;
    const std::string folder = FolderOf(path);
    RemoveStaleTemporaries(folder, NameOf(path));
    return WriteAndRename(folder, path, bytes);
}

// Unlike ReplaceFileContents, this sweeps no stale temporaries and does not ask for the read-only
// attribute beforehand.
bool ReplaceSharedFile(const std::string &path, const std::string &bytes) {
    if (Unnamable(path) || FileKindOf(path) == TFileKind::Directory) return false;
    // The move replaces the entry itself, a link included.
    return WriteAndRename(FolderOf(path), path, bytes);
}

TReadResult ReadOwnedFile(const std::string &path, std::string &bytes, int64_t maxBytes) {
    bytes.clear();
    // A link (a reparse point) is never followed. The user's profile folders are
    // his alone, so no owner is asked for.
    const DWORD attributes = Unnamable(path) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would look like a link, so it is ruled out
    // first; ReadWholeFile then reports why the file cannot be read.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return TReadResult::NotRegular;
    return ReadWholeFile(path, bytes, maxBytes);
}

int RemoveLeftoverTemporaries(const std::string &folder) {
    // An empty folder has to stop here: below, size() - 1 would wrap to npos, match the failed
    // search and sweep the current folder.
    if (Unnamable(folder) || folder.empty()) return 0;
    const std::string prefix = folder.find_last_of("\\/:") == folder.size() - 1 ? folder : folder + "\\";
    FILETIME now;
    // A minute is 600,000,000 steps. Younger files stay, because a writer may have closed its file
    // and not yet moved it, when sharing no longer protects it.
    GetSystemTimeAsFileTime(&now);
    // FILETIME counts 100 ns steps.
    const uint64_t minuteAgo = ((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime) - 60ULL * 10000000ULL;
    WIN32_FIND_DATAA found;
    // The pattern is wider than the names wanted: ".a.tmp-old" matches it, and IsTemporaryFileName
    // turns it down.
    HANDLE search = FindFirstFileA((prefix + ".*.tmp-*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    int removed = 0;
    do {
        const uint64_t written =
            (uint64_t(found.ftLastWriteTime.dwHighDateTime) << 32) | found.ftLastWriteTime.dwLowDateTime;
        // A live writer's file is open without delete sharing: DeleteFileA fails on it.
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            IsTemporaryFileName(found.cFileName) && written < minuteAgo &&
            DeleteFileA((prefix + found.cFileName).c_str()))
            ++removed;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return removed;
}


// A missing parent folder counts as Missing too, while an error such as denied access gives
// Unreachable. For a symbolic link the attributes are the link's own.
TFileKind FileKindOf(const std::string &path) {
    if (Unnamable(path)) return TFileKind::Invalid;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? TFileKind::Missing
                                                                       : TFileKind::Unreachable;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TFileKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return TFileKind::Other;
    return TFileKind::Regular;
}

// True for folders and devices as well; false for Unreachable, though something may be there.
bool FileExists(const std::string &path) {
    const TFileKind kind = FileKindOf(path);
    return kind != TFileKind::Missing && kind != TFileKind::Unreachable && kind != TFileKind::Invalid;
}

int64_t FileModifiedSeconds(const std::string &path) { return FileVersionOf(path).modifiedSeconds; }

TFileVersion FileVersionOf(const std::string &path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (Unnamable(path) || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return {};
    // FILETIME counts 100 ns steps since 1601.
    const uint64_t ticks = (uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
    const int64_t size = int64_t((uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    // The subtraction moves the start from 1601 to 1970. Fractions are dropped, so two writes
    // within one second differ here by size at most.
    return {int64_t(ticks / 10000000ULL) - 11644473600LL, size};
}

// Looks at the read-only attribute alone; access rights can still make a write fail.
bool FileIsWritable(const std::string &path) {
    if (Unnamable(path)) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_READONLY);
}

bool FolderTakesNewFiles(const std::string &folder) {
    if (folder.empty() || FileKindOf(folder) != TFileKind::Directory) return false;
    char temp[MAX_PATH];
    // Passing 0 makes the system pick an unused name and create the file, which proves the folder
    // takes one and is why it is deleted next.
    if (!GetTempFileNameA(folder.c_str(), "hvx", 0, temp)) return false;
    DeleteFileA(temp);
    return true;
}

bool RemoveFile(const std::string &path) { return !Unnamable(path) && DeleteFileA(path.c_str()) != 0; }

std::string LastFileError() {
    const DWORD code = GetLastError();
    char text[512] = {};
    // IGNORE_INSERTS leaves placeholders like %1 in the text, as no arguments are given. "Access
    // is denied.\r\n" ends up as "Access is denied"; a code without text becomes "error 1234".
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   text, sizeof text, nullptr);
    std::string out(text, n);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == '.')) out.pop_back();
    return out.empty() ? "error " + std::to_string(code) : out;
}

// Replaces an existing target, but fails between volumes, since copying is not allowed to the
// system here.
bool RenameFile(const std::string &from, const std::string &to) {
    return !Unnamable(from) && !Unnamable(to) && MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool ListFolder(const std::string &folder, std::vector<std::string> &names) {
    names.clear();
    if (Unnamable(folder)) return false;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    // A drive's empty root has no "." entry and gives ERROR_FILE_NOT_FOUND: an empty list, not a
    // failure.
    if (search == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

bool MakeDirectories(const std::string &folder) {
    const TFileKind before = FileKindOf(folder);
    if (before == TFileKind::Directory) return true;
    if (before == TFileKind::Invalid) return false;
    // Starting at 3 skips the root: "C:\a\b" makes "C:\a" here and the whole path below. Results
    // are ignored because existing folders fail too; the last check decides.
    for (size_t at = folder.find_first_of("\\/", 3); at != std::string::npos; at = folder.find_first_of("\\/", at + 1))
        CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    return FileKindOf(folder) == TFileKind::Directory;
}

// Windows has no XDG folders; the roaming and local application data stand in.
std::string UserConfigHome() { return BaseDirectory("XDG_CONFIG_HOME", "APPDATA"); }
std::string UserDataHome() { return BaseDirectory("XDG_DATA_HOME", "LOCALAPPDATA"); }
// Without the XDG variables this is the same folder as UserDataHome.
std::string UserCacheHome() { return BaseDirectory("XDG_CACHE_HOME", "LOCALAPPDATA"); }
bool FolderIsPrivateToUser(const std::string &folder) {
    return !folder.empty() && FileKindOf(folder) == TFileKind::Directory;
}

std::string UserRuntimeHome() { return std::string(); }

std::string ProgramFilePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return std::string();
        // A buffer too small is filled and its full size returned, so n equal to the size means
        // trying again: 260, 520, 1040.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Waits until the lock is free. It lasts while the returned handle is open, so the caller has to
// keep that handle.
TFileHandle AcquireLockFile(const std::string &path) {
    TFileHandle h = OpenFile(path, TOpenMode::ReadWrite);
    if (!h) return TFileHandle();
    OVERLAPPED whole{};
    if (!LockFileEx(Native(h), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return TFileHandle();
    return h;
}

TFileHandle TryLockFile(const std::string &path, bool &held) {
    held = false;
    TFileHandle h = OpenFile(path, TOpenMode::ReadWrite);
    if (!h) return TFileHandle();
    OVERLAPPED whole{};
    if (LockFileEx(Native(h), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD, &whole))
        return h;
    // Tells a lock held elsewhere from other failures; a file that cannot be opened returns
    // earlier with held false.
    held = GetLastError() == ERROR_LOCK_VIOLATION;
    return TFileHandle();
}
