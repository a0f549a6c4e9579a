// The registry on Windows: the Win32 registry API with 8-bit (ANSI) names and
// strings, the program's bytes as they are.
#include "Uregistry.h"

#include <cstring>
#include <vector>

namespace {

// Throws ERegistryError. A code of 0 means there is no Win32 code to report and leaves the text
// bare; "cannot list keys" with code 5 becomes "cannot list keys (error 5)".
[[noreturn]] void Fail(const std::string &what, LONG code = 0) {
    throw ERegistryError(code ? what + " (error " + std::to_string(code) + ")" : what);
}

// The Win32 calls read a name only up to its first NUL, so "a\0b" would reach
// the value "a": a name holding NUL names nothing here.
bool HoldsNul(const std::string &name) { return name.find('\0') != std::string::npos; }

// For calls that must fail on a bad name instead of answering "not there". The pointer belongs to
// the string passed in, so that string has to outlive the call it is used in.
const char *CName(const std::string &name) {
    if (HoldsNul(name)) Fail("a name cannot hold NUL");
    return name.c_str();
}

// Owns at most one open handle, FCurrent. Value and listing calls need it and throw without it;
// path calls fall back to FRoot when no key is open.
class TWin32RegistryStore : public TRegistryStoreBase {
public:
    TWin32RegistryStore()
        : TRegistryStoreBase(KEY_ALL_ACCESS | KEY_WOW64_32KEY | KEY_WOW64_64KEY | MAXIMUM_ALLOWED) {}
    ~TWin32RegistryStore() override { CloseKey(); }

    // The new handle is opened before the old one is let go: a relative path needs FCurrent as its
    // base, and a failure leaves the current key open as it was.
    void OpenKey(const std::string &path, bool canCreate) override {
        HKEY base;
        const std::string sub = Resolve(path, base);
        HKEY key = nullptr;
        // The creating call also opens a key that already exists, and makes missing parent keys on
        // the way.
        const LONG r = canCreate ? RegCreateKeyExA(base, sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                   FAccess, nullptr, &key, nullptr)
                                 : RegOpenKeyExA(base, sub.c_str(), 0, FAccess, &key);
        if (r != ERROR_SUCCESS) Fail("cannot open key '" + path + "'", r);
        Replace(key);
    }
    void OpenKeyReadOnly(const std::string &path) override {
        HKEY base;
        const std::string sub = Resolve(path, base);
        HKEY key = nullptr;
        // KEY_READ in place of FAccess, so Windows refuses writes through this handle.
        const LONG r = RegOpenKeyExA(base, sub.c_str(), 0, KEY_READ, &key);
        if (r != ERROR_SUCCESS) Fail("cannot open key '" + path + "'", r);
        Replace(key);
    }
    void CloseKey() override { Replace(nullptr); }
    bool HasCurrentKey() const override { return FCurrent != nullptr; }

    std::vector<std::string> GetKeyNames() override {
        DWORD count = 0, maxLen = 0;
        LONG r = RegQueryInfoKeyA(Current(), nullptr, nullptr, nullptr, &count, &maxLen, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr);
        if (r != ERROR_SUCCESS) Fail("cannot list keys", r);
        std::vector<std::string> names;
        // The reported longest length leaves out the ending NUL, hence the extra byte.
        std::vector<char> buffer(maxLen + 1);
        for (DWORD i = 0; i < count; ++i) {
            // Set afresh in each round: the call takes the room in the buffer and leaves the
            // name's length without NUL in the same variable.
            DWORD len = DWORD(buffer.size());
            r = RegEnumKeyExA(Current(), i, buffer.data(), &len, nullptr, nullptr, nullptr, nullptr);
            // The count was taken earlier, so a subkey deleted since then ends the list early and
            // is no error.
            if (r == ERROR_NO_MORE_ITEMS) break;
            if (r != ERROR_SUCCESS) Fail("cannot list keys", r);
            names.emplace_back(buffer.data(), len);
        }
        return names;
    }

    std::vector<std::string> GetValueNames() override {
        DWORD count = 0, maxLen = 0;
        LONG r = RegQueryInfoKeyA(Current(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                                  &maxLen, nullptr, nullptr, nullptr);
        if (r != ERROR_SUCCESS) Fail("cannot list values", r);
        std::vector<std::string> names;
        std::vector<char> buffer(maxLen + 1);
        // The same scheme as GetKeyNames: the count bounds the loop, and values that vanish
        // meanwhile just shorten the list.
        for (DWORD i = 0; i < count; ++i) {
            DWORD len = DWORD(buffer.size());
            r = RegEnumValueA(Current(), i, buffer.data(), &len, nullptr, nullptr, nullptr, nullptr);
            if (r == ERROR_NO_MORE_ITEMS) break;
            if (r != ERROR_SUCCESS) Fail("cannot list values", r);
            names.emplace_back(buffer.data(), len);
        }
        return names;
    }

    // Answers false for a name holding NUL before Resolve could throw over it. The handle is only
    // a probe, closed at once, and the current key stays as it is.
    bool KeyExists(const std::string &path) override {
        if (HoldsNul(path)) return false;
        HKEY base;
        const std::string sub = Resolve(path, base);
        HKEY key = nullptr;
        const LONG r = RegOpenKeyExA(base, sub.c_str(), 0, KEY_QUERY_VALUE, &key);
        if (r == ERROR_SUCCESS) RegCloseKey(key);
        // Being refused access proves that the key is there, so it counts as existing.
        return r == ERROR_SUCCESS || r == ERROR_ACCESS_DENIED;
    }

    bool ValueExists(const std::string &name) override {
        // Fetched before the name is looked at, so having no open key throws even when the name
        // holds NUL.
        const HKEY key = Current();
        DWORD type = 0;
        return !HoldsNul(name) &&
               RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
    }

    TRegDataType GetDataType(const std::string &name) override {
        const HKEY key = Current();
        DWORD type = 0;
        // With no buffer given, the call reports the type alone and copies no data. Any failure
        // reads as rdUnknown, not as an exception.
        if (HoldsNul(name) || RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
            return rdUnknown;
        return DataTypeOfRegType(type);
    }

    std::string ReadString(const std::string &name) override {
        DWORD type = 0;
        std::string data = Query(name, type);
        if (type != REG_SZ && type != REG_EXPAND_SZ) Fail("Invalid data type for '" + name + "'");
        // Stored text normally ends in a NUL that counts in its size, but other programs may leave
        // it out. One is dropped if present: "ab\0" gives "ab", and "ab" stays.
        if (!data.empty() && data.back() == '\0') data.pop_back();
        return data;
    }
    void WriteString(const std::string &name, const std::string &text) override {
        // The size includes the ending NUL, as the API expects for strings; ReadString takes it
        // off again.
        Set(name, REG_SZ, text.c_str(), DWORD(text.size() + 1));
    }

    int32_t ReadInteger(const std::string &name) override {
        DWORD type = 0;
        const std::string data = Query(name, type);
        // The size is checked as well as the type, because the registry does not force a REG_DWORD
        // to be 4 bytes and the copy below reads exactly 4.
        if (type != REG_DWORD || data.size() != 4) Fail("Invalid data type for '" + name + "'");
        int32_t value;
        memcpy(&value, data.data(), 4);
        return value;
    }
    void WriteInteger(const std::string &name, int32_t value) override {
        Set(name, REG_DWORD, &value, sizeof value);
    }

    std::string ReadBinaryData(const std::string &name) override {
        DWORD type = 0;
        std::string data = Query(name, type);
        if (type != REG_BINARY) Fail("Invalid data type for '" + name + "'");
        return data;
    }
    void WriteBinaryData(const std::string &name, const std::string &bytes) override {
        Set(name, REG_BINARY, bytes.data(), DWORD(bytes.size()));
    }

    void DeleteValue(const std::string &name) override {
        const LONG r = RegDeleteValueA(Current(), CName(name));
        if (r != ERROR_SUCCESS) Fail("cannot delete value '" + name + "'", r);
    }

    void DeleteKey(const std::string &path) override {
        HKEY base;
        const std::string sub = Resolve(path, base);
        // An empty path would empty the base key itself.
        if (sub.empty()) Fail("cannot delete key '" + path + "'");
        // Takes the key with all its subkeys and values.
        const LONG r = RegDeleteTreeA(base, sub.c_str());
        if (r != ERROR_SUCCESS) Fail("cannot delete key '" + path + "'", r);
    }

private:
    // The guard for calls that need an open key: it throws, so callers never pass a null handle on
    // to Windows.
    HKEY Current() const {
        if (!FCurrent) Fail("no key is open");
        return FCurrent;
    }

    // A leading backslash starts at the root; otherwise the current key, if any.
    std::string Resolve(const std::string &path, HKEY &base) const {
        const bool absolute = !path.empty() && path[0] == '\\';
        // With "Software" open, "\X" means X under FRoot and "X" means Software\X. Both mean the
        // same when no key is open.
        base = (absolute || !FCurrent) ? FRoot : FCurrent;
        std::string sub = absolute ? path.substr(1) : path;
        if (HoldsNul(sub)) Fail("a key name cannot hold NUL");
        while (!sub.empty() && sub.back() == '\\') sub.pop_back();
        return sub;
    }

    // Takes over ownership of the handle and closes the former one; null just closes. Call it only
    // once the new handle has been obtained.
    void Replace(HKEY key) {
        if (FCurrent) RegCloseKey(FCurrent);
        FCurrent = key;
    }

    // Reads a value's raw bytes and type, leaving the caller to check the type. The first call
    // passes no buffer and learns the size only.
    std::string Query(const std::string &name, DWORD &type) {
        DWORD size = 0;
        LONG r = RegQueryValueExA(Current(), CName(name), nullptr, &type, nullptr, &size);
        std::string data;
        // Another process may enlarge the value between the two calls. ERROR_MORE_DATA then brings
        // the new size, and the loop tries again with that much room; any other error leaves the
        // loop and throws.
        while (r == ERROR_SUCCESS || r == ERROR_MORE_DATA) {
            data.resize(size);
            r = RegQueryValueExA(Current(), name.c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE *>(data.data()), &size);
            if (r == ERROR_SUCCESS) {
                // The value may also have shrunk, so the string is cut to what was really read.
                data.resize(size);
                return data;
            }
        }
        Fail("cannot read value '" + name + "'", r);
    }

    void Set(const std::string &name, DWORD type, const void *data, DWORD size) {
        const LONG r = RegSetValueExA(Current(), CName(name), 0, type, static_cast<const BYTE *>(data), size);
        if (r != ERROR_SUCCESS) Fail("Failed to set data for '" + name + "'", r);
    }

    HKEY FCurrent = nullptr;
};

}  // namespace

// Windows runs whatever text the value holds.
bool RunCommandStorable(const std::string &) { return true; }

// The new store has no key open, so its first relative path starts at the root.
std::unique_ptr<TRegistryStore> CreateRegistryStore() { return std::make_unique<TWin32RegistryStore>(); }

// Windows keeps the user's colour scheme in the registry itself.
void SetColorSchemeProvider(TColorSchemeProvider) {}
