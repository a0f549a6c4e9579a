// The registry behind TSafeRegistry: a small set of key and value operations on
// one root key. Every failure is thrown as ERegistryError; answers to questions
// ("does it exist?") are plain results. One backend per platform, chosen at build
// time: the Win32 registry on Windows, files in the XDG folders elsewhere.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
// The Windows names and values, so code that names a root key, an access right
// or a data type reads the same on every platform.
using HKEY = struct HKEY__ *;
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(uintptr_t(0x80000001u));
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(uintptr_t(0x80000002u));

constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr uint32_t KEY_WOW64_64KEY = 0x0100;
constexpr uint32_t KEY_WOW64_32KEY = 0x0200;
constexpr uint32_t KEY_READ = 0x00020019;
constexpr uint32_t KEY_ALL_ACCESS = 0x000F003F;

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
#endif

// A value's data type as the accessor reports it.
enum TRegDataType : int { rdUnknown = 0, rdString = 1, rdExpandString = 2, rdInteger = 3, rdBinary = 4 };

// The data type a stored value of registry type `type` reads as.
inline TRegDataType DataTypeOfRegType(uint32_t type) {
    switch (type) {
    case REG_SZ: return rdString;
    case REG_EXPAND_SZ: return rdExpandString;
    case REG_DWORD: return rdInteger;
    case REG_BINARY: return rdBinary;
    default: return rdUnknown;
    }
}

// The handles Windows predefines as root keys (0x80000000 to 0x80000006). The
// Windows headers sign-extend them to the pointer's width (HKEY_CURRENT_USER is
// 0xffffffff80000001 in a 64-bit program); the names above do not.
inline bool IsPredefinedRoot(HKEY root) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(root);
    const uint32_t low = uint32_t(v);
    const bool extended = v == low || v == uintptr_t(intptr_t(int32_t(low)));
    return extended && low >= 0x80000000u && low <= 0x80000006u;
}

class ERegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // A failure of the file a key is kept in: which file, and the system's reason.
    ERegistryError(const std::string &what, std::string file, std::string reason)
        : std::runtime_error(what), FFile(std::move(file)), FReason(std::move(reason)) {}
    // Empty when the failure was not one of a file.
    const std::string &File() const { return FFile; }
    const std::string &Reason() const { return FReason; }

private:
    std::string FFile, FReason;
};

// One root key, an access mask and a current key (none at first). Key paths with
// a leading backslash start at the root; others are relative to the current key,
// or to the root when none is current. Value operations act on the current key.
class TRegistryStore {
public:
    virtual ~TRegistryStore() = default;

    virtual HKEY GetRootKey() const = 0;
    // Closes the current key. Throws for a handle that is no predefined root key.
    virtual void SetRootKey(HKEY root) = 0;
    virtual uint32_t GetAccess() const = 0;
    // Applies to keys opened afterwards. Throws for bits that are no access right.
    virtual void SetAccess(uint32_t mask) = 0;

    // Makes the key current, with the access mask; creates it when missing and
    // canCreate is set. Throws when it cannot.
    virtual void OpenKey(const std::string &path, bool canCreate) = 0;
    // Makes the key current for reading only.
    virtual void OpenKeyReadOnly(const std::string &path) = 0;
    virtual void CloseKey() = 0;
    virtual bool HasCurrentKey() const = 0;

    virtual std::vector<std::string> GetKeyNames() = 0;
    virtual std::vector<std::string> GetValueNames() = 0;
    virtual bool KeyExists(const std::string &path) = 0;
    virtual bool ValueExists(const std::string &name) = 0;
    // rdUnknown for a missing value or a type the accessor has no name for.
    virtual TRegDataType GetDataType(const std::string &name) = 0;

    // REG_SZ or REG_EXPAND_SZ, not expanded.
    virtual std::string ReadString(const std::string &name) = 0;
    virtual void WriteString(const std::string &name, const std::string &text) = 0;
    // REG_DWORD only.
    virtual int32_t ReadInteger(const std::string &name) = 0;
    virtual void WriteInteger(const std::string &name, int32_t value) = 0;
    // REG_BINARY only; the bytes as stored.
    virtual std::string ReadBinaryData(const std::string &name) = 0;
    virtual void WriteBinaryData(const std::string &name, const std::string &bytes) = 0;

    // Throw when there is nothing to delete or it cannot be deleted.
    virtual void DeleteValue(const std::string &name) = 0;
    virtual void DeleteKey(const std::string &path) = 0;
};

// What every backend shares: the root key and the access mask, checked the same
// way. knownAccess is the set of access bits the backend understands.
class TRegistryStoreBase : public TRegistryStore {
public:
    explicit TRegistryStoreBase(uint32_t knownAccess) : FKnownAccess(knownAccess) {}

    HKEY GetRootKey() const override { return FRoot; }
    void SetRootKey(HKEY root) override {
        if (!IsPredefinedRoot(root)) throw ERegistryError("not a root key");
        CloseKey();
        FRoot = root;
    }
    uint32_t GetAccess() const override { return FAccess; }
    void SetAccess(uint32_t mask) override {
        if (mask & ~FKnownAccess) throw ERegistryError("not an access mask");
        FAccess = mask;
    }

protected:
    HKEY FRoot = HKEY_CURRENT_USER;
    uint32_t FAccess = KEY_ALL_ACCESS;

private:
    uint32_t FKnownAccess;
};

// A fresh store on this platform's registry: root HKEY_CURRENT_USER, access
// KEY_ALL_ACCESS, no current key.
std::unique_ptr<TRegistryStore> CreateRegistryStore();

// Whether a Run entry with this command starts the program at log-on. Outside
// Windows the entry is a desktop file, which cannot name every path.
bool RunCommandStorable(const std::string &command);

// The user's colour scheme that HKEY_CURRENT_USER\Control Panel\Colors serves
// outside Windows: value names such as "ButtonFace" with "R G B" texts. The GUI
// installs one at start-up; without one the key does not exist.
using TColorSchemeProvider = std::function<std::vector<std::pair<std::string, std::string>>()>;
void SetColorSchemeProvider(TColorSchemeProvider provider);
