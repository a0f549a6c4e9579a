// The settings model against the system's own registry (the hive file here, the
// Win32 registry on Windows).
#include <gtest/gtest.h>

#include <functional>
#include <iterator>

#include "RegistryFixture.h"
#include "Uabstractsettings.h"

namespace {

using PersistentSettings = RegistryFixture;

const std::string KeyPath = "Software\\Ruvo\\Glarin";

// Gives the four bytes of a REG_DWORD, low byte first: 3600 is 0xe10 and becomes 10 0e 00 00.
std::string Dword(uint32_t v) {
    return std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)};
}

TEST_F(PersistentSettings, AnEmptyRegistryGivesTheDefaultsAndGetsTheKey) {
    TPersistentSettings stored(KeyPath);
    TMemoSettings memo;
    // A fresh memo has period 0, so the 10 expected below can only have come from the stored
    // settings through Assign.
    memo.Assign(stored);
    EXPECT_EQ(memo.GetPeriod(), 10);
    EXPECT_EQ(memo.GetTime(), 100);
    EXPECT_EQ(memo.GetPosition(), 1);
    EXPECT_EQ(memo.GetAlpha(), 255);
    EXPECT_EQ(memo.GetSortOrder(), 0);
    // Reading alone is enough to create the key, though it leaves the values unwritten.
    EXPECT_TRUE(KeyStored(KeyPath));
    uint32_t type;
    std::string data;
    EXPECT_FALSE(Stored(KeyPath, "period", type, data));  // reading writes no value
}

// Two values are planted first: "other" must survive the save, and "time" must change its type as
// well as its data, since it starts as a string.
TEST_F(PersistentSettings, SavingWritesTheFiveDwordsAndLeavesOtherValues) {
    Plant(KeyPath, "other", REG_SZ, "keep me");
    Plant(KeyPath, "time", REG_SZ, "500");
    TMemoSettings memo;
    memo.SetPeriod(3600);
    // Negative numbers are stored as two's complement, so -5 is expected as 0xfffffffb.
    memo.SetTime(-5);
    // The signed byte is widened with its sign: -1 fills the whole DWORD as 0xffffffff and must
    // load as -1 again.
    memo.SetPosition(-1);
    // Zero differs from the default 255, so a stored 0 taken for a missing value would show in
    // IsEqual.
    memo.SetAlpha(0);
    memo.SetSortOrder(4);
    {
        TPersistentSettings stored(KeyPath);
        EXPECT_EQ(stored.GetTime(), 100);  // a string is no integer
        stored.Assign(memo);
    }
    struct Value {
        const char *name;
        uint32_t type;
        std::string data;
    } expected[] = {
        {"other", REG_SZ, "keep me"},          {"time", REG_DWORD, Dword(0xfffffffb)},
        {"period", REG_DWORD, Dword(3600)},    {"position", REG_DWORD, Dword(0xffffffff)},
        {"alpha", REG_DWORD, Dword(0)},        {"sortOrder", REG_DWORD, Dword(4)},
    };
    for (const auto &e : expected) {
        uint32_t type = 0;
        std::string data;
        ASSERT_TRUE(Stored(KeyPath, e.name, type, data)) << e.name;
        EXPECT_EQ(type, e.type) << e.name;
        EXPECT_EQ(data, e.data) << e.name;
    }
    // A new object has to get its values from the registry, not from anything the saving object
    // held.
    TPersistentSettings loaded(KeyPath);
    EXPECT_TRUE(loaded.IsEqual(memo));
    EXPECT_EQ(loaded.GetPosition(), -1);
}

TEST_F(PersistentSettings, EveryGetterReadsAnewAndPositionKeepsItsLowByte) {
    TPersistentSettings stored(KeyPath);
    stored.SetAlpha(128);
    EXPECT_EQ(stored.GetAlpha(), 128);
    // Another program changes the values meanwhile.
    Plant(KeyPath, "alpha", REG_DWORD, Dword(64));
    // 0x107 is 263; only the low byte 0x07 fits the int8_t, so 7 is expected.
    Plant(KeyPath, "position", REG_DWORD, Dword(0x107));
    Plant(KeyPath, "period", REG_DWORD, Dword(15));
    EXPECT_EQ(stored.GetAlpha(), 64);
    EXPECT_EQ(stored.GetPosition(), 7);
    EXPECT_EQ(stored.GetPeriod(), 15);  // no range check
}

TEST_F(PersistentSettings, NothingIsTouchedUntilUsedAndFailuresGiveDefaults) {
    { TPersistentSettings unused(KeyPath); }
    // Creating and destroying the object without calling a getter or setter must leave the
    // registry alone.
    EXPECT_TRUE(Untouched());

    TPersistentSettings stored(UnopenableKey());
    // With a key that cannot be opened the setter fails silently, and the getter then gives the
    // default 10, not the 5 just set.
    stored.SetPeriod(5);
    EXPECT_EQ(stored.GetPeriod(), 10);
    EXPECT_EQ(stored.GetAlpha(), 255);
}

// Records the order in which Assign calls the setters.
class TRecordingSettings : public TMemoSettings {
public:
    // Each override notes its name and then passes the value on, so the object still holds real
    // settings for IsEqual.
    void SetPeriod(int32_t v) override { Calls += "period "; TMemoSettings::SetPeriod(v); }
    void SetTime(int32_t v) override { Calls += "time "; TMemoSettings::SetTime(v); }
    void SetPosition(int8_t v) override { Calls += "position "; TMemoSettings::SetPosition(v); }
    void SetAlpha(int32_t v) override { Calls += "alpha "; TMemoSettings::SetAlpha(v); }
    void SetSortOrder(int32_t v) override { Calls += "sortOrder "; TMemoSettings::SetSortOrder(v); }
    std::string Calls;
};

TEST(MemoSettings, AssignCopiesInOrderAndIsEqualSeesEveryField) {
    TMemoSettings a;
    EXPECT_EQ(a.GetPeriod(), 0);
    a.SetPeriod(60);
    a.SetTime(500);
    // The lowest int8_t, to show that the sign survives the copy.
    a.SetPosition(-128);
    a.SetAlpha(200);
    a.SetSortOrder(3);
    TRecordingSettings b;
    b.Assign(a);
    EXPECT_EQ(b.Calls, "period time position alpha sortOrder ");
    // Compared both ways round, because the two objects are of different classes.
    EXPECT_TRUE(b.IsEqual(a));
    EXPECT_TRUE(a.IsEqual(b));

    // Each entry changes one field, so a field that IsEqual left out would fail under its own
    // index.
    const std::function<void(TMemoSettings &)> changes[] = {
        [](TMemoSettings &s) { s.SetPeriod(61); },   [](TMemoSettings &s) { s.SetTime(501); },
        [](TMemoSettings &s) { s.SetPosition(127); }, [](TMemoSettings &s) { s.SetAlpha(201); },
        [](TMemoSettings &s) { s.SetSortOrder(4); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        TMemoSettings c;
        // Starts from an equal copy every time; otherwise an earlier change would hide a field
        // that is not compared.
        c.Assign(a);
        changes[i](c);
        EXPECT_FALSE(c.IsEqual(a)) << i;
        EXPECT_FALSE(a.IsEqual(c)) << i;
    }
}

}  // namespace
