// The accessor that never raises, over the real stand-in.
#include <gtest/gtest.h>

#include "RegistryTestSupport.h"
#include "Usaferegistry.h"

namespace {

using SafeRegistry = XdgConfigTest;

const HKEY InvalidRoot = reinterpret_cast<HKEY>(uintptr_t(0x1234));

TEST_F(SafeRegistry, ReadsGiveTheDefaultUnlessTheValueHasTheRightForm) {
    PutHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n"
            "\"int\"=dword:00000007\n\"str\"=\"text\"\n\"exp\"=hex(2):25,41,25,00\n"
            "\"four\"=hex:00,00,80,3f\n\"zero\"=dword:00000000\n");
    TSafeRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey("K", false));
    EXPECT_EQ(registry.ReadInteger("missing", -5), -5);
    EXPECT_EQ(registry.ReadInteger("str", -5), -5);
    EXPECT_EQ(registry.ReadInteger("int", -5), 7);
    EXPECT_EQ(registry.ReadString("int", "def"), "def");
    EXPECT_EQ(registry.ReadString("exp", "def"), "%A%");
    EXPECT_EQ(registry.ReadFloat("four", 2.5), 2.5);  // 4 bytes are no double
    EXPECT_TRUE(registry.ReadBool("int", false));     // any non-zero integer
    EXPECT_FALSE(registry.ReadBool("zero", true));
    EXPECT_TRUE(registry.ReadBool("str", true));
    EXPECT_EQ(registry.GetDataType("exp"), rdExpandString);
    EXPECT_EQ(registry.GetDataType("four"), rdBinary);

    registry.WriteFloat("pi", 3.25);
    registry.WriteBool("yes", true);
    EXPECT_EQ(registry.ReadFloat("pi", 0), 3.25);
    EXPECT_EQ(registry.ReadInteger("yes", 0), 1);
    EXPECT_NE(Hive().find("\"pi\"=hex:00,00,00,00,00,00,0a,40\n"), std::string::npos);

    std::vector<std::string> names{"stale"};
    EXPECT_TRUE(registry.GetValueNames(names));
    EXPECT_EQ(names.size(), 7u);
    EXPECT_TRUE(registry.GetKeyNames(names));
    EXPECT_TRUE(names.empty());
}

TEST_F(SafeRegistry, AKeyThatCannotBeOpenedDropsWritesAndRaisesNothing) {
    WriteBytes(FDir.File("plain"), "x");
    SetConfigHome(FDir.File("plain") + "/config");
    TSafeRegistry registry(HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.OpenKey("Software\\Ruvo\\Glarin", true));
    registry.WriteInteger("period", 5);
    registry.WriteString("s", "x");
    EXPECT_EQ(registry.ReadInteger("period", 10), 10);
    EXPECT_FALSE(registry.ValueExists("period"));
    EXPECT_FALSE(registry.DeleteValue("period"));
    std::vector<std::string> names{"kept"};
    EXPECT_FALSE(registry.GetValueNames(names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(registry.IsValid());

    // Without any key open, reads and writes do nothing either.
    SetConfigHome(FDir.File("config"));
    TSafeRegistry fresh(HKEY_CURRENT_USER);
    fresh.WriteInteger("x", 1);
    EXPECT_EQ(fresh.ReadInteger("x", 3), 3);
    EXPECT_FALSE(Exists(HiveFile()));
}

TEST_F(SafeRegistry, OpeningCreatesOnlyWhenAllowed) {
    TSafeRegistry registry(HKEY_CURRENT_USER);
    EXPECT_FALSE(registry.OpenKey("A\\B", false));
    EXPECT_FALSE(registry.KeyExists("A\\B"));
    EXPECT_TRUE(registry.OpenKey("A\\B", true));
    EXPECT_TRUE(registry.KeyExists("\\A\\B"));
    EXPECT_TRUE(registry.OpenKeyReadOnly("\\A"));
    registry.WriteInteger("v", 1);  // read-only: dropped
    EXPECT_FALSE(registry.ValueExists("v"));
    EXPECT_TRUE(registry.DeleteKey("B"));
    EXPECT_FALSE(registry.DeleteKey("B"));
    EXPECT_FALSE(registry.KeyExists("\\A\\B"));
}

TEST_F(SafeRegistry, TheValidFlag) {
    PutHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n\"b\"=dword:00000002\n"
            "[HKEY_CURRENT_USER\\K\\Sub]\n");
    TSafeRegistry registry(HKEY_CURRENT_USER);
    ASSERT_TRUE(registry.OpenKey("K", false));
    EXPECT_EQ(registry.GetRootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(registry.GetAccess(), KEY_ALL_ACCESS);

    registry.SetRootKey(InvalidRoot);
    EXPECT_FALSE(registry.IsValid());
    registry.SetRootKey(HKEY_CURRENT_USER);  // the root it has: the flag stays false
    EXPECT_FALSE(registry.IsValid());

    // While invalid: defaults, no writes, no opening, no asking; deleting still acts.
    EXPECT_EQ(registry.ReadInteger("a", -1), -1);
    registry.WriteInteger("c", 3);
    EXPECT_FALSE(registry.OpenKey("K", false));
    EXPECT_FALSE(registry.ValueExists("a"));
    EXPECT_FALSE(registry.KeyExists("Sub"));
    EXPECT_EQ(registry.GetDataType("a"), rdUnknown);
    std::vector<std::string> names{"kept"};
    EXPECT_FALSE(registry.GetKeyNames(names));
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
    EXPECT_TRUE(registry.DeleteValue("b"));
    EXPECT_TRUE(registry.DeleteKey("Sub"));
    EXPECT_EQ(Hive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n\n");

    // A successful change of access mask makes it valid again.
    registry.SetAccess(0xffffffffu);
    EXPECT_FALSE(registry.IsValid());
    registry.SetAccess(KEY_READ);
    EXPECT_TRUE(registry.IsValid());
    EXPECT_EQ(registry.ReadInteger("a", -1), 1);  // the key opened before stays current
    registry.SetRootKey(HKEY_LOCAL_MACHINE);     // and so does a change of root key
    EXPECT_TRUE(registry.IsValid());
    EXPECT_EQ(registry.ReadInteger("a", -1), -1);  // which closed the key
    EXPECT_FALSE(registry.OpenKey("Software", true));
}

TEST_F(SafeRegistry, AnAccessorNeverUsedTouchesNothing) {
    { TSafeRegistry registry(HKEY_CURRENT_USER); }
    {
        TSafeRegistry registry(HKEY_CURRENT_USER);
        EXPECT_EQ(registry.GetRootKey(), HKEY_CURRENT_USER);
    }
    EXPECT_FALSE(Exists(Config()));
}

}  // namespace
