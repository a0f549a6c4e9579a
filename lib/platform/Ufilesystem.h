// The operating system's files, behind one small interface that is the same on
// every platform. Paths are byte strings exactly as the file system has them.
#pragma once

#include <cstdint>
#include <string>

// An open operating-system file, closed when the handle goes.
class TFileHandle {
public:
    TFileHandle() = default;
    explicit TFileHandle(intptr_t native) : FNative(native) {}
    TFileHandle(TFileHandle &&other) noexcept : FNative(other.Release()) {}
    TFileHandle &operator=(TFileHandle &&other) noexcept;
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

// readOnly: open an existing file for reading only. Otherwise read and write,
// creating the file when missing; overwrite also truncates it to 0 bytes.
// Other processes may read and write the file meanwhile. Empty on failure.
TFileHandle OpenNativeFile(const std::string &fileName, bool readOnly, bool overwrite);

// The full path of the running program's file; empty when it cannot be told.
std::string ProgramFilePath();
