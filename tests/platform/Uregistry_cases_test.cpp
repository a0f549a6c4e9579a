// What every registry backend does alike, run against the system's own
// registry: the hive file and the autostart folder here, the Win32 registry on
// Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "RegistryFixture.h"
#include "Uregistry.h"

namespace {

using RegistryCases = RegistryFixture;

const std::string Key = RegistryFixture::Base + "\\Cases";
// A leading backslash makes a path start at the root key; without one it is taken from the current
// key, if there is one. Tests that already have a key open therefore use this form.
const std::string AbsoluteKey = "\\" + Key;

// Two types none of the Read calls accepts: the table expects rdUnknown and three refusals for
// each.
constexpr uint32_t RegMultiSz = 7;
constexpr uint32_t RegQword = 11;

// One planted value and what each way of reading it must give. An unset optional means the read
// throws, which differs from a set but empty one: "empty string" must read as "".
struct TValueCase {
    const char *name;
    uint32_t type;
    std::string data;
    TRegDataType dataType;
    std::optional<std::string> asString;  // none: reading it as a string throws
    std::optional<int32_t> asInteger;
    bool asBinary;                        // reads as its bytes with ReadBinaryData
};

// Data holding NUL bytes is built with an explicit length, since a plain literal would end at the
// first one. Dwords are little-endian: 0a 00 00 00 reads as 10, and four ff bytes as -1.
const TValueCase ValueCases[] = {
    {"string", REG_SZ, "C:\\x \"y\"", rdString, "C:\\x \"y\"", {}, false},
    {"empty string", REG_SZ, "", rdString, "", {}, false},
    {"", REG_SZ, "the default value", rdString, "the default value", {}, false},
    {"expandable", REG_EXPAND_SZ, "%PATH%", rdExpandString, "%PATH%", {}, false},  // not expanded
    {"dword", REG_DWORD, std::string("\x0a\0\0\0", 4), rdInteger, {}, 10, false},
    {"negative dword", REG_DWORD, "\xff\xff\xff\xff", rdInteger, {}, -1, false},
    {"short dword", REG_DWORD, "\x01\x02\x03", rdInteger, {}, {}, false},
    {"binary", REG_BINARY, std::string("\x01\xff\x00", 3), rdBinary, {}, {}, true},
    {"empty binary", REG_BINARY, "", rdBinary, {}, {}, true},
    {"multi-string", RegMultiSz, std::string("a\0b\0\0", 5), rdUnknown, {}, {}, false},
    {"qword", RegQword, std::string("\x01\0\0\0\0\0\0\0", 8), rdUnknown, {}, {}, false},
};

// The whole table is planted in one key before any reading, so the list of names can be compared
// at the end too.
TEST_F(RegistryCases, EveryValueReadsOnlyInItsOwnForm) {
    for (const auto &c : ValueCases) Plant(Key, c.name, c.type, c.data);
    auto store = CreateRegistryStore();
    store->OpenKeyReadOnly(Key);
    std::vector<std::string> names;
    for (const auto &c : ValueCases) {
        SCOPED_TRACE(c.name);
        names.push_back(c.name);
        EXPECT_TRUE(store->ValueExists(c.name));
        EXPECT_EQ(store->GetDataType(c.name), c.dataType);
        if (c.asString) {
            EXPECT_EQ(store->ReadString(c.name), *c.asString);
        } else {
            // Nothing is converted: the dword 10 does not read as "10".
            EXPECT_THROW(store->ReadString(c.name), ERegistryError);
        }
        if (c.asInteger) {
            EXPECT_EQ(store->ReadInteger(c.name), *c.asInteger);
        } else {
            // The short dword ends up here although its type is rdInteger: three bytes are not a
            // whole dword.
            EXPECT_THROW(store->ReadInteger(c.name), ERegistryError);
        }
        if (c.asBinary) {
            EXPECT_EQ(store->ReadBinaryData(c.name), c.data);
        } else {
            EXPECT_THROW(store->ReadBinaryData(c.name), ERegistryError);
        }
    }
    // A missing value and one of an unsupported type both give rdUnknown, so only ValueExists
    // tells them apart.
    EXPECT_FALSE(store->ValueExists("missing"));
    EXPECT_EQ(store->GetDataType("missing"), rdUnknown);
    EXPECT_THROW(store->ReadString("missing"), ERegistryError);
    // Both lists are sorted because the order of listing is not part of what is checked. The
    // default value is listed under its empty name.
    std::vector<std::string> listed = store->GetValueNames();
    std::sort(listed.begin(), listed.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(listed, names);
}

TEST_F(RegistryCases, WritesStoreTheirOwnFormsAndReadBack) {
    auto store = CreateRegistryStore();
    store->OpenKey(Key, true);
    store->WriteString("s", "C:\\Program Files\\x.exe");
    store->WriteInteger("i", -2);
    store->WriteBinaryData("b", std::string("\x00\x01", 2));
    store->WriteInteger("I", 3);  // names ignore case

    struct Stored {
        const char *name;
        uint32_t type;
        std::string data;
    } expected[] = {
        {"s", REG_SZ, "C:\\Program Files\\x.exe"},
        {"i", REG_DWORD, std::string("\x03\0\0\0", 4)},
        {"b", REG_BINARY, std::string("\x00\x01", 2)},
    };
    // "i" must hold 3, not -2: the write to "I" replaced the same value instead of adding a
    // second.
    for (const auto &e : expected) {
        uint32_t type = 0;
        std::string data;
        // The local struct hides the fixture's method of the same name, hence this->.
        ASSERT_TRUE(this->Stored(Key, e.name, type, data)) << e.name;
        EXPECT_EQ(type, e.type) << e.name;
        EXPECT_EQ(data, e.data) << e.name;
    }
    auto again = CreateRegistryStore();
    // A trailing backslash is accepted and adds no level.
    again->OpenKey(AbsoluteKey + "\\", false);
    EXPECT_EQ(again->ReadInteger("I"), 3);
    EXPECT_EQ(again->ReadString("S"), "C:\\Program Files\\x.exe");
}

TEST_F(RegistryCases, KeysOpenFromTheRootOrTheCurrentKeyAndGoWithTheirSubtree) {
    auto store = CreateRegistryStore();
    EXPECT_THROW(store->OpenKey(Key + "\\A\\B", false), ERegistryError);
    EXPECT_FALSE(KeyStored(Key));  // opening without creation makes nothing
    EXPECT_THROW(store->WriteInteger("x", 1), ERegistryError);  // no key is current

    // Creation makes the missing levels in between as well, here A and then B.
    store->OpenKey(Key + "\\A\\B", true);
    store->OpenKey("c", true);  // relative to the current key
    EXPECT_TRUE(KeyStored(Key + "\\A\\B\\c"));
    store->OpenKey(AbsoluteKey + "\\a\\b\\C", true);  // the same key: names ignore case
    EXPECT_TRUE(store->KeyExists(AbsoluteKey + "\\A\\B\\C"));
    store->OpenKey(AbsoluteKey + "\\A", false);
    store->WriteInteger("v", 1);
    store->WriteInteger("w", 1);
    // Only direct children are listed, so "c" is absent, and "B" keeps the spelling it was created
    // with despite the later "\\b".
    EXPECT_EQ(store->GetKeyNames(), std::vector<std::string>{"B"});

    // A second store deletes what this one has open.
    auto other = CreateRegistryStore();
    // This store has no current key, so the path without a leading backslash starts at the root.
    other->DeleteKey(Key + "\\A\\B");
    EXPECT_FALSE(store->KeyExists(AbsoluteKey + "\\A\\B\\C"));  // the whole subtree
    EXPECT_FALSE(store->KeyExists(AbsoluteKey + "\\A\\B"));
    EXPECT_THROW(other->DeleteKey(Key + "\\A\\B"), ERegistryError);
    // The open key A is the parent of what was deleted, so it still takes changes. "w" stays for
    // the checks of access below.
    store->DeleteValue("V");
    EXPECT_FALSE(store->ValueExists("v"));
    EXPECT_THROW(store->DeleteValue("v"), ERegistryError);
    EXPECT_THROW(store->DeleteKey("\\"), ERegistryError);  // never the root

    // A key opened for reading refuses changes, and so does one opened with KEY_READ.
    store->OpenKeyReadOnly(AbsoluteKey + "\\A");
    EXPECT_THROW(store->WriteInteger("w", 2), ERegistryError);
    EXPECT_THROW(store->DeleteValue("w"), ERegistryError);
    store->SetAccess(KEY_READ);
    store->OpenKey(AbsoluteKey + "\\A", true);
    EXPECT_THROW(store->WriteInteger("w", 2), ERegistryError);
    // Reading still works under KEY_READ, and the 1 shows that neither refused write got through.
    EXPECT_EQ(store->ReadInteger("w"), 1);
    EXPECT_THROW(store->SetAccess(0x80000000u), ERegistryError);
    // A refused mask leaves the previous one in force.
    EXPECT_EQ(store->GetAccess(), KEY_READ);

    // Changing the root key closes the current one.
    store->SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(store->HasCurrentKey());
    EXPECT_EQ(store->GetRootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_THROW(store->SetRootKey(reinterpret_cast<HKEY>(uintptr_t(0x1234))), ERegistryError);
}

TEST_F(RegistryCases, ANameHoldingNulNamesNothing) {
    // The Win32 calls take names up to their first NUL: "a\0b" must not reach "a".
    Plant(Key, "a", REG_DWORD, std::string("\x01\0\0\0", 4));
    auto store = CreateRegistryStore();
    store->OpenKey(Key, false);
    const std::string withNul("a\0b", 3);
    EXPECT_FALSE(store->ValueExists(withNul));
    EXPECT_EQ(store->GetDataType(withNul), rdUnknown);
    EXPECT_THROW(store->ReadInteger(withNul), ERegistryError);
    EXPECT_THROW(store->WriteInteger(withNul, 2), ERegistryError);
    EXPECT_THROW(store->DeleteValue(withNul), ERegistryError);
    // Still the planted 1: neither the write of 2 nor the deletion reached "a".
    EXPECT_EQ(store->ReadInteger("a"), 1);

    const std::string keyWithNul = Key + std::string("\\x\0y", 4);
    EXPECT_THROW(store->OpenKey(keyWithNul, true), ERegistryError);
    EXPECT_FALSE(KeyStored(Key + "\\x"));
    EXPECT_FALSE(store->KeyExists(keyWithNul));
    store->OpenKey(AbsoluteKey, false);
    // Cut at its NUL, this path would name Key itself and delete it with its values.
    EXPECT_THROW(store->DeleteKey(std::string("\\") + Key + std::string("\0", 1)), ERegistryError);
    EXPECT_TRUE(KeyStored(Key));
}

TEST_F(RegistryCases, AKeyThatCannotBeMadeIsRefused) {
    auto store = CreateRegistryStore();
    const std::string key = UnopenableKey();
    // Refused even with creation allowed; afterwards no key is current, and KeyExists answers
    // false instead of throwing.
    EXPECT_THROW(store->OpenKey(key, true), ERegistryError);
    EXPECT_FALSE(store->HasCurrentKey());
    EXPECT_FALSE(store->KeyExists(key));
}

}  // namespace
