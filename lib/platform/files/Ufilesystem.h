// The operating system's files behind one small interface: handles, whole-file
// reads and atomic replaces, folders, the user's base directories and the
// program's own file. Paths are byte strings exactly as the file system has
// them. Nothing here throws; on POSIX a failure leaves errno saying why. A path
// holding a NUL byte names no file (the system would read it only up to the
// NUL, another file): every call here fails for it, EINVAL on POSIX.
//
// Files are opened as regular files only and never wait: a FIFO or a device in a
// file's place is refused at once, not read from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An open operating-system file, closed when the handle goes.
class TFileHandle {
public:
    TFileHandle() = default;
    explicit TFileHandle(intptr_t native) : FNative(native) {}
    TFileHandle(TFileHandle &&other) noexcept : FNative(other.Release()) {}
    TFileHandle &operator=(TFileHandle &&other) noexcept {
        if (this != &other) {
            Close();
            FNative = other.Release();
        }
        return *this;
    }
    TFileHandle(const TFileHandle &) = delete;
    TFileHandle &operator=(const TFileHandle &) = delete;
    ~TFileHandle() { Close(); }

    explicit operator bool() const { return FNative != kNone; }
    intptr_t Native() const { return FNative; }
    intptr_t Release() {
        intptr_t n = FNative;
        FNative = kNone;
        return n;
    }
    void Close();

    static constexpr intptr_t kNone = -1;

private:
    intptr_t FNative = kNone;
};

enum class TOpenMode {
    ReadExisting,       // read only; never creates
    ReadWrite,          // read and write; created when missing
    ReadWriteTruncate,  // read and write; created when missing, else cut to 0 bytes
};

// Opens a regular file; others may read and write it meanwhile. Empty on failure
// and for anything that is not a regular file. size, when given, receives the
// file's size in bytes as it was opened.
TFileHandle OpenFile(const std::string &path, TOpenMode mode, int64_t *size = nullptr);
// The open file's size in bytes; -1 when it cannot be told.
int64_t HandleFileSize(const TFileHandle &handle);
// Puts the handle's position back at the file's start, for a reader that reads
// on from wherever it stands; false on failure.
bool RewindFile(const TFileHandle &handle);
// Reads up to size bytes from offset on; fewer only at the file's end. The count
// read, or -1 on failure. The handle's own position is not to be relied on after.
int64_t ReadFileAt(const TFileHandle &handle, void *buffer, int64_t size, int64_t offset);

enum class TReadResult { Read, Missing, NotRegular, TooLarge, Failed };
// The whole content of a regular file of at most maxBytes. bytes is empty unless
// the result is Read. Missing: nothing by that name (or a path through a file).
TReadResult ReadWholeFile(const std::string &path, std::string &bytes, int64_t maxBytes);

// Replaces the file's content by bytes so that a reader sees the old content or
// the new, never a part: a temporary file beside it is written, flushed and
// renamed over it, and the folder is flushed. A symbolic link is written through
// (its target is replaced, in the target's folder); the mode of the replaced file
// is kept, a new file gets the default one. A file that is not a regular file, or
// that the user made read-only, is left alone: false. Temporary files that killed
// writers left behind are removed first, never one a live writer still holds.
// privateToUser gives the file mode 0600 whatever it had (POSIX only).
bool ReplaceFileContents(const std::string &path, const std::string &bytes, bool privateToUser = false);

// Replaces a file in a folder other programs share (the desktop's thumbnail
// cache), where an entry is never followed: whatever has the name, a link
// among them, is itself replaced by a new regular file private to the user, and
// a link's target keeps its bytes. Written atomically as above, its temporary
// file made new (never opened through a link). A folder in the file's place is
// left alone: false.
bool ReplaceSharedFile(const std::string &path, const std::string &bytes);
// ReadWholeFile for a file in such a folder: only a regular file of this user's
// own is read; a link or another user's file is NotRegular, whatever it names.
TReadResult ReadOwnedFile(const std::string &path, std::string &bytes, int64_t maxBytes);

// The temporary files the replaces above write beside their target are named
// ".<name>.tmp-<process>-<count>": this tells such a name.
bool IsTemporaryFileName(const std::string &name);
// Removes from the folder the temporary files that writers killed in the middle
// of a replace left behind: only names of that form, only regular files of this
// user's (never through a link), only those untouched for over a minute and
// held by no live writer. The count removed.
int RemoveLeftoverTemporaries(const std::string &folder);
// The same at most once per folder in the life of the process: a start's
// clean-up, for call sites reached again and again.
void RemoveLeftoverTemporariesOnce(const std::string &folder);

enum class TFileKind { Missing, Unreachable, Regular, Directory, Other, Invalid };
// What the path names, following symbolic links. Missing: no such entry;
// Unreachable: it cannot be told (no access, a path through a file); Invalid:
// no file can have the name (it holds a NUL byte), so none ever will.
TFileKind FileKindOf(const std::string &path);
// Something of any kind is there.
bool FileExists(const std::string &path);
// When the file's content last changed, in whole seconds since 1970 (UTC); -1
// when it cannot be told.
int64_t FileModifiedSeconds(const std::string &path);
// A file's version as others know it by: when its content last changed (as
// FileModifiedSeconds gives it) and its size in bytes, from one look at it;
// -1 each when it cannot be told.
struct TFileVersion {
    int64_t modifiedSeconds = -1;
    int64_t size = -1;
};
TFileVersion FileVersionOf(const std::string &path);
// The file may be written by this user.
bool FileIsWritable(const std::string &path);
// New files can be made in the folder.
bool FolderTakesNewFiles(const std::string &folder);
bool RemoveFile(const std::string &path);
// Why the last call here that failed did so, in the system's words ("No space
// left on device"); read it before anything else can change it.
std::string LastFileError();

// Gives the file a new name, replacing what had that name.
bool RenameFile(const std::string &from, const std::string &to);
// The names in a folder, without "." and ".."; false when it cannot be listed.
bool ListFolder(const std::string &folder, std::vector<std::string> &names);
// Makes the folder and its missing parents (private to the user); true when the
// folder is there afterwards.
bool MakeDirectories(const std::string &folder);
// The folder is there (links followed), belongs to this user and neither its
// group nor others may write to it: nobody else can put or replace files in it.
// On POSIX a failure leaves errno ENOTDIR (not a folder) or EPERM (someone else's,
// or writable by others); on Windows any folder passes (the profile's rights
// keep it the user's).
bool FolderIsPrivateToUser(const std::string &folder);

// The XDG base directories: the variable when it holds an absolute path, else
// the default below the user's home ($HOME when absolute, else the account's
// home directory). Empty when no home is known.
std::string UserConfigHome();  // $XDG_CONFIG_HOME, default ~/.config
std::string UserDataHome();    // $XDG_DATA_HOME, default ~/.local/share
std::string UserCacheHome();   // $XDG_CACHE_HOME, default ~/.cache
// $XDG_RUNTIME_DIR when it names an absolute path (the user's private folder for
// sockets and the like, gone at log-out); empty otherwise and on Windows.
std::string UserRuntimeHome();

// The full path of the running program's file; empty when it cannot be told.
std::string ProgramFilePath();

// Opens (making it when missing) and locks the file for this process alone,
// waiting while another holds it. The lock goes with the handle. Empty on failure.
TFileHandle AcquireLockFile(const std::string &path);
// The same without waiting: empty when another process holds the lock (held is
// then true) or when the file cannot be opened or locked (held false).
TFileHandle TryLockFile(const std::string &path, bool &held);
