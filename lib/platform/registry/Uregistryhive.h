// A hive held in memory and its REGEDIT4 text form. The text is read the lenient
// way a registry import reads it: what cannot be understood is skipped, and the
// caller learns that the text held something a rewrite would not keep.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct THiveValue {
    std::string name;  // "" is the key's default value
    uint32_t type;     // REG_SZ, REG_DWORD, ...; any number is kept
    std::string data;  // strings without their terminating NUL, a DWORD as 4 bytes little-endian
};

// Key and value names compare without regard to ASCII case, as on Windows.
bool SameRegistryName(const std::string &a, const std::string &b);

// Paths below the root, components joined by "\"; parents sort before children.
struct THivePathLess {
    bool operator()(const std::string &a, const std::string &b) const;
};

class THive {
public:
    using TValues = std::vector<THiveValue>;

    const TValues *Find(const std::string &path) const;
    TValues *Find(const std::string &path);
    // The key, made with its missing parents. The root ("") always exists.
    TValues &Ensure(const std::string &path);
    // Removes the key and everything below it; false when there was no such key.
    bool Remove(const std::string &path);
    // Names of the keys directly below path, as spelt where first seen.
    std::vector<std::string> SubKeyNames(const std::string &path) const;
    const std::map<std::string, TValues, THivePathLess> &Keys() const { return FKeys; }
    TValues &Root() { return FRoot; }
    const TValues &Root() const { return FRoot; }

    static const THiveValue *FindValue(const TValues &values, const std::string &name);
    // Replaces a value of the same name in place, or appends it.
    static void SetValue(TValues &values, THiveValue value);
    static bool RemoveValue(TValues &values, const std::string &name);

private:
    TValues FRoot;
    std::map<std::string, TValues, THivePathLess> FKeys;
};

// The name of the only root key a hive file holds.
extern const char *const HiveRootName;  // "HKEY_CURRENT_USER"

struct THiveParse {
    THive hive;
    // Something in the text was skipped or overridden: a rewrite would lose it.
    bool lossy = false;
};
THiveParse ParseHive(const std::string &text);
std::string FormatHive(const THive &hive);

// Splits a key path on "\", dropping empty parts, and joins it again.
std::string NormaliseKeyPath(const std::string &path);
