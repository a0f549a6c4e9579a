// A hive held in memory and its REGEDIT4 text form. The text is read the lenient
// way a registry import reads it: what cannot be understood is skipped, and the
// caller learns that the text held something a rewrite would not keep.
//
// Keys are a tree of names, so reading and writing take time and memory in
// proportion to the text, however deep or wide its keys go; keys beyond the
// bounds Windows sets (a name of 255 characters, 512 levels) count as damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct THiveValue {
    std::string name;  // "" is the key's default value
    uint32_t type;     // REG_SZ, REG_DWORD, ...; any number is kept
    std::string data;  // strings without their terminating NUL, a DWORD as 4 bytes little-endian
};

// Key and value names compare without regard to ASCII case, as on Windows.
bool SameRegistryName(const std::string &a, const std::string &b);

// The name in the one case names are compared in (ASCII letters in lower case).
std::string FoldedRegistryName(std::string_view name);

// The longest key name and the deepest key tree the hive holds.
constexpr size_t MaxKeyNameLength = 255;
constexpr size_t MaxKeyDepth = 512;
// A path below the root (NormaliseKeyPath's form) within both bounds.
bool KeyPathFits(const std::string &path);

class THive {
public:
    using TValues = std::vector<THiveValue>;

    THive();
    ~THive();
    THive(THive &&) noexcept;
    THive &operator=(THive &&) noexcept;

    const TValues *Find(const std::string &path) const;
    TValues *Find(const std::string &path);
    // The key, made with its missing parents. The root ("") always exists. The
    // path must fit the bounds (KeyPathFits).
    TValues &Ensure(const std::string &path);
    // Removes the key and everything below it; false when there was no such key.
    bool Remove(const std::string &path);
    // Names of the keys directly below path, as spelt where first seen.
    std::vector<std::string> SubKeyNames(const std::string &path) const;
    TValues &Root();
    const TValues &Root() const;

    static const THiveValue *FindValue(const TValues &values, const std::string &name);
    // Replaces a value of the same name in place, or appends it.
    static void SetValue(TValues &values, THiveValue value);
    static bool RemoveValue(TValues &values, const std::string &name);

    struct TKey {
        std::string name;  // as spelt where first seen
        TValues values;
        // By folded name, so they sort and are found without regard to case.
        std::map<std::string, std::unique_ptr<TKey>> children;
        ~TKey();
    };
    const TKey &Top() const { return *FTop; }

private:
    const TKey *FindKey(const std::string &path) const;
    std::unique_ptr<TKey> FTop;
};

// The name of the only root key a hive file holds.
extern const char *const HiveRootName;  // "HKEY_CURRENT_USER"

struct THiveParse {
    THive hive;
    // Something in the text was skipped or overridden: a rewrite would lose it.
    bool lossy = false;
};
THiveParse ParseHive(const std::string &text);
// Keys without values are written only where no key below them says they exist.
std::string FormatHive(const THive &hive);

// Splits a key path on "\", dropping empty parts, and joins it again.
std::string NormaliseKeyPath(const std::string &path);
