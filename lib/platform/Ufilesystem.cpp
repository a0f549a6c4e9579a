/*
 * Opens files and finds the running program's path, through Win32 on Windows and POSIX calls
 * elsewhere. Both versions of OpenNativeFile turn the system's failure value into an empty
 * TFileHandle, so callers test the handle and no platform code. The handle owns the open file: a
 * move hands it over, and Close gives it back to the system.
 */
#include "Ufilesystem.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

TFileHandle &TFileHandle::operator=(TFileHandle &&other) noexcept {
    if (this != &other) {
        // The file held so far is closed before the new one replaces it, or it would stay open
        // with no owner.
        Close();
        FNative = other.Release();
    }
    return *this;
}

void TFileHandle::Close() {
    if (FNative == kNone) return;
#ifdef _WIN32
    CloseHandle(reinterpret_cast<HANDLE>(FNative));
#else
    ::close(int(FNative));
#endif
    // Emptying the handle makes a second Close, such as the destructor's, do nothing.
    FNative = kNone;
}

#ifdef _WIN32

TFileHandle OpenNativeFile(const std::string &fileName, bool readOnly, bool overwrite) {
    const DWORD access = readOnly ? GENERIC_READ : (GENERIC_READ | GENERIC_WRITE);
    const DWORD creation = readOnly ? OPEN_EXISTING : (overwrite ? CREATE_ALWAYS : OPEN_ALWAYS);
    HANDLE h = CreateFileA(fileName.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return TFileHandle();
    return TFileHandle(reinterpret_cast<intptr_t>(h));
}

std::string ProgramFilePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return std::string();
        // A cut path returns the full buffer size, so only a smaller n proves it whole; otherwise
        // the buffer grows, from 260 to 520 and so on.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

#else

TFileHandle OpenNativeFile(const std::string &fileName, bool readOnly, bool overwrite) {
    int flags = O_CLOEXEC;
    if (readOnly)
        flags |= O_RDONLY;
    else
        flags |= O_RDWR | O_CREAT | (overwrite ? O_TRUNC : 0);
    int fd;
    do {
        fd = ::open(fileName.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return TFileHandle();
    return TFileHandle(fd);
}

std::string ProgramFilePath() {
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return std::string();
        // readlink cuts a long path without an error, so a completely filled buffer is tried again
        // at twice the size.
        if (size_t(n) < path.size()) {
            path.resize(size_t(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

#endif
