// The accessor that never raises, over the system's own registry (the hive file
// here, the Win32 registry on Windows).
#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "Usaferegistry.h"

namespace {

using SafeRegistry = RegistryFixture;

// None of the predefined root keys has this value, so switching to it fails.
const HKEY InvalidRoot = reinterpret_cast<HKEY>(uintptr_t(0x1234));
const std::string Key = RegistryFixture::Base + "\\K";

TEST_F(SafeRegistry, ReadsGiveTheDefaultUnlessTheValueHasTheRightForm) {
    // The explicit length keeps the zero bytes, which would otherwise end the string at the first
    // one. A DWORD is stored low byte first.
    Plant(Key, "int", REG_DWORD, std::string("\x07\0\0\0", 4));
    Plant(Key, "str", REG_SZ, "text");
    Plant(Key, "exp", REG_EXPAND_SZ, "%A%");
    Plant(Key, "four", REG_BINARY, std::string("\x00\x00\x80\x3f", 4));
    Plant(Key, "zero", REG_DWORD, std::string(4, '\0'));
    TSafeRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(Key, false));
    EXPECT_EQ(registry.ReadInteger("missing", -5), -5);
    EXPECT_EQ(registry.ReadInteger("str", -5), -5);
    EXPECT_EQ(registry.ReadInteger("int", -5), 7);
    // An integer is not converted to text; the wrong type gives the default.
    EXPECT_EQ(registry.ReadString("int", "def"), "def");
    EXPECT_EQ(registry.ReadString("exp", "def"), "%A%");
    EXPECT_EQ(registry.ReadFloat("four", 2.5), 2.5);  // 4 bytes are no double
    EXPECT_TRUE(registry.ReadBool("int", false));     // any non-zero integer
    // The default is true, so false can only come from the stored zero.
    EXPECT_FALSE(registry.ReadBool("zero", true));
    EXPECT_TRUE(registry.ReadBool("str", true));
    EXPECT_EQ(registry.GetDataType("exp"), rdExpandString);
    EXPECT_EQ(registry.GetDataType("four"), rdBinary);

    registry.WriteFloat("pi", 3.25);
    registry.WriteBool("yes", true);
    EXPECT_EQ(registry.ReadFloat("pi", 0), 3.25);
    // A bool is stored as an integer, true as 1.
    EXPECT_EQ(registry.ReadInteger("yes", 0), 1);
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(Stored(Key, "pi", type, data));
    EXPECT_EQ(type, REG_BINARY);
    // 3.25 is the double 0x400A000000000000, stored low byte first, so 0a 40 comes last.
    EXPECT_EQ(data, std::string("\x00\x00\x00\x00\x00\x00\x0a\x40", 8));

    std::vector<std::string> names{"stale"};
    EXPECT_TRUE(registry.GetValueNames(names));
    // Five planted values plus "pi" and "yes"; the stale entry was replaced, not added to.
    EXPECT_EQ(names.size(), 7u);
    EXPECT_TRUE(registry.GetKeyNames(names));
    // A key without subkeys is a success with an empty list, unlike the failure in the next test,
    // which leaves the list alone.
    EXPECT_TRUE(names.empty());
}

TEST_F(SafeRegistry, AKeyThatCannotBeOpenedDropsWritesAndRaisesNothing) {
    TSafeRegistry registry(HKEY_CURRENT_USER);
    // The failed open leaves no current key, so the writes below have nowhere to go.
    EXPECT_FALSE(registry.OpenKey(UnopenableKey(), true));
    registry.WriteInteger("period", 5);
    registry.WriteString("s", "x");
    EXPECT_EQ(registry.ReadInteger("period", 10), 10);
    EXPECT_FALSE(registry.ValueExists("period"));
    EXPECT_FALSE(registry.DeleteValue("period"));
    std::vector<std::string> names{"kept"};
    EXPECT_FALSE(registry.GetValueNames(names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    // Failing to open a key does not clear the valid flag, though failing to change the root does.
    EXPECT_TRUE(registry.IsValid());
}

TEST_F(SafeRegistry, WithoutAnOpenKeyReadsAndWritesDoNothing) {
    TSafeRegistry fresh(HKEY_CURRENT_USER);
    fresh.WriteInteger("x", 1);
    EXPECT_EQ(fresh.ReadInteger("x", 3), 3);
    EXPECT_TRUE(Untouched());
}

TEST_F(SafeRegistry, OpeningCreatesOnlyWhenAllowed) {
    TSafeRegistry registry(HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.OpenKey(Key + "\\B", false));
    EXPECT_FALSE(registry.KeyExists(Key + "\\B"));
    EXPECT_TRUE(registry.OpenKey(Key + "\\B", true));
    // A leading backslash starts at the root. Without it the path would be taken below the key
    // just opened, as Key\B\Key\B.
    EXPECT_TRUE(registry.KeyExists("\\" + Key + "\\B"));
    EXPECT_TRUE(registry.OpenKeyReadOnly("\\" + Key));
    registry.WriteInteger("v", 1);  // read-only: dropped
    EXPECT_FALSE(registry.ValueExists("v"));
    // The name is relative to the current key. Deleting works although that key was opened
    // read-only, while the write above was dropped.
    EXPECT_TRUE(registry.DeleteKey("B"));
    EXPECT_FALSE(registry.DeleteKey("B"));
    EXPECT_FALSE(registry.KeyExists("\\" + Key + "\\B"));
}

TEST_F(SafeRegistry, TheValidFlag) {
    Plant(Key, "a", REG_DWORD, std::string("\x01\0\0\0", 4));
    Plant(Key, "b", REG_DWORD, std::string("\x02\0\0\0", 4));
    Plant(Key + "\\Sub", "x", REG_SZ, "");
    TSafeRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey(Key, false));
    EXPECT_EQ(registry.GetRootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(registry.GetAccess(), KEY_ALL_ACCESS);

    // The failed change clears the flag but does not close the key, which is why the deletions
    // below still find "b" and "Sub".
    registry.SetRootKey(InvalidRoot);
    EXPECT_FALSE(registry.IsValid());
    registry.SetRootKey(HKEY_CURRENT_USER);  // the root it has: the flag stays false
    EXPECT_FALSE(registry.IsValid());

    // While invalid: defaults, no writes, no opening, no asking; deleting still acts.
    EXPECT_EQ(registry.ReadInteger("a", -1), -1);
    registry.WriteInteger("c", 3);
    EXPECT_FALSE(registry.OpenKey(Key, false));
    EXPECT_FALSE(registry.ValueExists("a"));
    EXPECT_FALSE(registry.KeyExists("Sub"));
    EXPECT_EQ(registry.GetDataType("a"), rdUnknown);
    std::vector<std::string> names{"kept"};
    EXPECT_FALSE(registry.GetKeyNames(names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(registry.DeleteValue("b"));
    EXPECT_TRUE(registry.DeleteKey("Sub"));
    // Looks at the store itself, since the accessor answers nothing while invalid: "a" was kept,
    // "b" and "Sub" are gone, "c" was never written.
    uint32_t type = 0;
    std::string data;
    EXPECT_TRUE(Stored(Key, "a", type, data));
    EXPECT_FALSE(Stored(Key, "b", type, data));
    EXPECT_FALSE(Stored(Key, "c", type, data));
    EXPECT_FALSE(KeyStored(Key + "\\Sub"));

    // A successful change of access mask makes it valid again.
    registry.SetAccess(0xffffffffu);
    EXPECT_FALSE(registry.IsValid());
    registry.SetAccess(KEY_READ);
    EXPECT_TRUE(registry.IsValid());
    EXPECT_EQ(registry.ReadInteger("a", -1), 1);  // the key opened before stays current
    registry.SetRootKey(HKEY_LOCAL_MACHINE);     // and so does a change of root key
    EXPECT_TRUE(registry.IsValid());
    // The default comes back because no key is open now, not because the accessor is invalid;
    // OpenKey would be needed before reading again.
    EXPECT_EQ(registry.ReadInteger("a", -1), -1);  // which closed the key
}

TEST_F(SafeRegistry, AnAccessorNeverUsedTouchesNothing) {
    { TSafeRegistry registry(HKEY_CURRENT_USER); }
    {
        TSafeRegistry registry(HKEY_CURRENT_USER);
        EXPECT_EQ(registry.GetRootKey(), HKEY_CURRENT_USER);
    }
    // Neither constructing, asking for the root nor destroying may leave a trace in the store.
    EXPECT_TRUE(Untouched());
}

}  // namespace
