#include "Ufilesystem.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

// No file's name holds a NUL byte, and the system would be handed the path
// before it, naming another file: such a path names nothing (EINVAL).
bool Unnamable(const std::string &path) {
    if (path.find('\0') == std::string::npos) return false;
    errno = EINVAL;
    return true;
}

// The temporary files of a replace are ".<name>.tmp-<pid>-<n>" beside the target.
std::string TemporaryPrefix(const std::string &name) { return "." + name + ".tmp-"; }

std::string FolderOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenNoWait(const std::string &path, int flags, mode_t mode = 0) {
    if (Unnamable(path)) return -1;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens without waiting (a FIFO would wait for a writer) and keeps the file only
// when it is a regular one; notRegular tells the two failures apart.
int OpenRegular(const std::string &path, int flags, bool &notRegular, mode_t mode = 0666,
                int64_t *size = nullptr) {
    notRegular = false;
    const int fd = OpenNoWait(path, flags | O_NONBLOCK, mode);
    if (fd < 0) return -1;
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int e = known ? (S_ISDIR(st.st_mode) ? EISDIR : EINVAL) : errno;
        notRegular = known;
        ::close(fd);
        errno = e;
        return -1;
    }
    if (size) *size = int64_t(st.st_size);
    // Writes to the regular file may block as usual. No other status flag
    // (O_APPEND and the like) is ever asked for, so this clears O_NONBLOCK
    // alone. A regular file's reads ignore the flag, so a file only read (a
    // list of pictures opens each) is spared the call.
    if ((flags & O_ACCMODE) != O_RDONLY) ::fcntl(fd, F_SETFL, 0);
    return fd;
}

bool WriteAll(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += size_t(w);
    }
    return true;
}

bool LockExclusive(int fd, bool wait) {
    while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Follows symbolic links to the file they end at, which need not exist yet.
bool ResolveLinks(const std::string &path, std::string &target) {
    target = path;
    if (Unnamable(path)) return false;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0) return errno == ENOENT;
        if (!S_ISLNK(st.st_mode)) return true;
        std::string link(size_t(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) return false;
        link.resize(size_t(n));
        target = link[0] == '/' ? link : FolderOf(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// A writer killed between making its temporary file and the rename leaves it
// behind. A live writer holds a lock on its own, so only unlocked ones go.
void RemoveStaleTemporaries(const std::string &folder, const std::string &name) {
    const std::string prefix = TemporaryPrefix(name);
    std::vector<std::string> names;
    if (!ListFolder(folder, names)) return;
    for (const std::string &entry : names) {
        if (entry.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = folder + "/" + entry;
        const int fd = OpenNoWait(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            LockExclusive(fd, false) && ::lstat(path.c_str(), &now) == 0 &&
            now.st_ino == held.st_ino && now.st_dev == held.st_dev)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// A new temporary file beside the target, locked for as long as it is open.
int CreateTemporary(const std::string &folder, const std::string &name, std::string &tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + "/" + TemporaryPrefix(name) + std::to_string(::getpid()) + "-" +
                   std::to_string(++counter);
        // 0666: the umask gives a new file its default mode.
        // New, never through a link: O_EXCL refuses any name already there.
        const int fd = OpenNoWait(tempPath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Another writer may have taken it for stale in the moment before the lock.
        struct stat held {}, now {};
        if (LockExclusive(fd, true) && ::fstat(fd, &held) == 0 &&
            ::lstat(tempPath.c_str(), &now) == 0 && now.st_ino == held.st_ino)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

void SyncFolder(const std::string &folder) {
    const int fd = OpenNoWait(folder, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes bytes into a new temporary file in folder and renames it over target
// (a name in folder). mode < 0 leaves the one the umask gave.
bool WriteAndRename(const std::string &folder, const std::string &target, const std::string &bytes, int mode) {
    std::string temp;
    const int fd = CreateTemporary(folder, NameOf(target), temp);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    if (ok && mode >= 0) ok = ::fchmod(fd, mode_t(mode)) == 0;
    ok = ok && ::fsync(fd) == 0;
    // Renamed while still open and locked, so no one takes it for stale meanwhile.
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    const int savedErrno = errno;
    if (!ok) ::unlink(temp.c_str());
    ::close(fd);
    errno = savedErrno;
    if (ok) SyncFolder(folder);
    return ok;
}

// The rest of an open regular file, at most maxBytes of it; closes fd.
TReadResult ReadOpenFile(int fd, std::string &bytes, int64_t maxBytes) {
    const TFileHandle handle(fd);
    const int64_t size = HandleFileSize(handle);
    if (size > maxBytes) return TReadResult::TooLarge;
    // Room for all of it at once: a growing buffer would be copied again and again.
    if (size > 0) bytes.reserve(size_t(size) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            bytes.clear();
            return TReadResult::Failed;
        }
        if (r == 0) return TReadResult::Read;
        bytes.append(buffer, size_t(r));
        if (int64_t(bytes.size()) > maxBytes) {
            bytes.clear();
            return TReadResult::TooLarge;
        }
    }
}

std::string UserHome() {
    const char *home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return std::string();
}

// Relative values are to be ignored, as the base directory rules say.
std::string BaseDirectory(const char *variable, const char *belowHome) {
    const char *value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const std::string home = UserHome();
    return home.empty() ? home : home + belowHome;
}

}  // namespace

void TFileHandle::Close() {
    if (FNative == kNone) return;
    ::close(int(FNative));
    FNative = kNone;
}

TFileHandle OpenFile(const std::string &path, TOpenMode mode, int64_t *size) {
    int flags = O_RDONLY;
    if (mode == TOpenMode::ReadWrite) flags = O_RDWR | O_CREAT;
    if (mode == TOpenMode::ReadWriteTruncate) flags = O_RDWR | O_CREAT | O_TRUNC;
    bool notRegular = false;
    const int fd = OpenRegular(path, flags, notRegular, 0666, size);
    return fd < 0 ? TFileHandle() : TFileHandle(fd);
}

int64_t HandleFileSize(const TFileHandle &handle) {
    struct stat st {};
    if (!handle || ::fstat(int(handle.Native()), &st) != 0) return -1;
    return int64_t(st.st_size);
}

bool RewindFile(const TFileHandle &handle) {
    return handle && ::lseek(int(handle.Native()), 0, SEEK_SET) == 0;
}

int64_t ReadFileAt(const TFileHandle &handle, void *buffer, int64_t size, int64_t offset) {
    if (!handle || size < 0 || offset < 0) return -1;
    auto *at = static_cast<char *>(buffer);
    int64_t got = 0;
    while (got < size) {
        const ssize_t r = ::pread(int(handle.Native()), at + got, size_t(size - got), off_t(offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += r;
    }
    return got;
}

TReadResult ReadWholeFile(const std::string &path, std::string &bytes, int64_t maxBytes) {
    bytes.clear();
    bool notRegular = false;
    const int fd = OpenRegular(path, O_RDONLY, notRegular);
    if (fd < 0) {
        if (notRegular) return TReadResult::NotRegular;
        // No such file, or none can be there (a path through a file).
        return errno == ENOENT || errno == ENOTDIR ? TReadResult::Missing : TReadResult::Failed;
    }
    return ReadOpenFile(fd, bytes, maxBytes);
}

TReadResult ReadOwnedFile(const std::string &path, std::string &bytes, int64_t maxBytes) {
    bytes.clear();
    // The entry itself, never what a link names: O_NOFOLLOW fails on a link (ELOOP).
    const int fd = OpenNoWait(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ELOOP) return TReadResult::NotRegular;
        return errno == ENOENT || errno == ENOTDIR ? TReadResult::Missing : TReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        errno = EINVAL;
        return TReadResult::NotRegular;
    }
    return ReadOpenFile(fd, bytes, maxBytes);
}

bool ReplaceFileContents(const std::string &path, const std::string &bytes, bool privateToUser) {
    std::string target;
    if (!ResolveLinks(path, target)) return false;
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (!existed && errno != ENOENT) return false;
    if (existed && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // A file the user made read-only stays as it is.
    if (existed && !FileIsWritable(target)) return false;

    const std::string folder = FolderOf(target);
    RemoveStaleTemporaries(folder, NameOf(target));
    const int mode = privateToUser ? 0600 : existed ? int(old.st_mode & 07777) : -1;
    return WriteAndRename(folder, target, bytes, mode);
}

bool ReplaceSharedFile(const std::string &path, const std::string &bytes) {
    if (Unnamable(path)) return false;
    // No lstat first: the rename replaces the entry whatever it is then, a link
    // included, and fails on a folder.
    return WriteAndRename(FolderOf(path), path, bytes, 0600);
}

int RemoveLeftoverTemporaries(const std::string &folder) {
    std::vector<std::string> names;
    if (!ListFolder(folder, names)) return 0;
    const time_t minuteAgo = ::time(nullptr) - 60;
    int removed = 0;
    for (const std::string &entry : names) {
        if (!IsTemporaryFileName(entry)) continue;
        const std::string path = folder + "/" + entry;
        const int fd = OpenNoWait(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        // Still the same file when it goes: not swapped for another meanwhile.
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::getuid() &&
            held.st_mtime < minuteAgo && LockExclusive(fd, false) && ::lstat(path.c_str(), &now) == 0 &&
            now.st_ino == held.st_ino && now.st_dev == held.st_dev && ::unlink(path.c_str()) == 0)
            ++removed;
        ::close(fd);
    }
    return removed;
}

TFileKind FileKindOf(const std::string &path) {
    if (Unnamable(path)) return TFileKind::Invalid;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? TFileKind::Missing : TFileKind::Unreachable;
    if (S_ISREG(st.st_mode)) return TFileKind::Regular;
    if (S_ISDIR(st.st_mode)) return TFileKind::Directory;
    return TFileKind::Other;
}

bool FileExists(const std::string &path) {
    const TFileKind kind = FileKindOf(path);
    return kind != TFileKind::Missing && kind != TFileKind::Unreachable && kind != TFileKind::Invalid;
}

int64_t FileModifiedSeconds(const std::string &path) {
    struct stat st {};
    return !Unnamable(path) && ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_mtime) : -1;
}

TFileVersion FileVersionOf(const std::string &path) {
    struct stat st {};
    if (Unnamable(path) || ::stat(path.c_str(), &st) != 0) return {};
    return {int64_t(st.st_mtime), int64_t(st.st_size)};
}

bool FileIsWritable(const std::string &path) { return !Unnamable(path) && ::access(path.c_str(), W_OK) == 0; }

bool FolderTakesNewFiles(const std::string &folder) {
    return !folder.empty() && !Unnamable(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool RemoveFile(const std::string &path) { return !Unnamable(path) && ::unlink(path.c_str()) == 0; }

std::string LastFileError() { return std::strerror(errno); }

bool RenameFile(const std::string &from, const std::string &to) {
    return !Unnamable(from) && !Unnamable(to) && ::rename(from.c_str(), to.c_str()) == 0;
}

bool ListFolder(const std::string &folder, std::vector<std::string> &names) {
    names.clear();
    if (Unnamable(folder)) return false;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) return false;
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return true;
}

bool MakeDirectories(const std::string &folder) {
    const TFileKind before = FileKindOf(folder);
    if (before == TFileKind::Directory) return true;
    if (before == TFileKind::Invalid) return false;
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    const TFileKind kind = FileKindOf(folder);
    if (kind == TFileKind::Regular || kind == TFileKind::Other) errno = ENOTDIR;
    return kind == TFileKind::Directory;
}

bool FolderIsPrivateToUser(const std::string &folder) {
    if (folder.empty() || Unnamable(folder)) return false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    // The owner and the bits themselves, not access(): root may write anywhere.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        errno = EPERM;
        return false;
    }
    return true;
}

std::string UserConfigHome() { return BaseDirectory("XDG_CONFIG_HOME", "/.config"); }
std::string UserDataHome() { return BaseDirectory("XDG_DATA_HOME", "/.local/share"); }
std::string UserCacheHome() { return BaseDirectory("XDG_CACHE_HOME", "/.cache"); }

std::string UserRuntimeHome() {
    const char *value = std::getenv("XDG_RUNTIME_DIR");
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string ProgramFilePath() {
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return std::string();
        if (size_t(n) < path.size()) {
            path.resize(size_t(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

TFileHandle AcquireLockFile(const std::string &path) {
    bool notRegular = false;
    const int fd = OpenRegular(path, O_RDWR | O_CREAT, notRegular, 0600);
    if (fd < 0) return TFileHandle();
    TFileHandle handle(fd);
    if (!LockExclusive(fd, true)) return TFileHandle();
    return handle;
}

TFileHandle TryLockFile(const std::string &path, bool &held) {
    held = false;
    bool notRegular = false;
    const int fd = OpenRegular(path, O_RDWR | O_CREAT, notRegular, 0600);
    if (fd < 0) return TFileHandle();
    TFileHandle handle(fd);
    if (LockExclusive(fd, false)) return handle;
    held = errno == EWOULDBLOCK;
    return TFileHandle();
}
