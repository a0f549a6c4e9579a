// The settings model against a real hive file.
#include <gtest/gtest.h>

#include "RegistryTestSupport.h"
#include "Uabstractsettings.h"

namespace {

using PersistentSettings = XdgConfigTest;

const std::string KeyPath = "Software\\Ruvo\\Glarin";

TEST_F(PersistentSettings, AnEmptyRegistryGivesTheDefaultsAndGetsTheKey) {
    TPersistentSettings stored(KeyPath);
    TMemoSettings memo;
    memo.Assign(stored);
    EXPECT_EQ(memo.GetPeriod(), 10);
    EXPECT_EQ(memo.GetTime(), 100);
    EXPECT_EQ(memo.GetPosition(), 1);
    EXPECT_EQ(memo.GetAlpha(), 255);
    EXPECT_EQ(memo.GetSortOrder(), 0);
    EXPECT_EQ(Hive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Ruvo]\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Ruvo\\Glarin]\n\n");
}

TEST_F(PersistentSettings, SavingWritesTheFiveDwordsAndLeavesOtherValues) {
    PutHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ruvo\\Glarin]\n\"other\"=\"keep me\"\n"
            "\"time\"=\"500\"\n");
    TMemoSettings memo;
    memo.SetPeriod(3600);
    memo.SetTime(-5);
    memo.SetPosition(-1);
    memo.SetAlpha(0);
    memo.SetSortOrder(4);
    {
        TPersistentSettings stored(KeyPath);
        EXPECT_EQ(stored.GetTime(), 100);  // a string is no integer
        stored.Assign(memo);
    }
    EXPECT_EQ(Hive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software]\n\n[HKEY_CURRENT_USER\\Software\\Ruvo]\n\n"
                      "[HKEY_CURRENT_USER\\Software\\Ruvo\\Glarin]\n"
                      "\"other\"=\"keep me\"\n"
                      "\"time\"=dword:fffffffb\n"
                      "\"period\"=dword:00000e10\n"
                      "\"position\"=dword:ffffffff\n"
                      "\"alpha\"=dword:00000000\n"
                      "\"sortOrder\"=dword:00000004\n\n");
    TPersistentSettings loaded(KeyPath);
    EXPECT_TRUE(loaded.IsEqual(memo));
    EXPECT_EQ(loaded.GetPosition(), -1);
}

TEST_F(PersistentSettings, EveryGetterReadsAnewAndPositionKeepsItsLowByte) {
    TPersistentSettings stored(KeyPath);
    stored.SetAlpha(128);
    EXPECT_EQ(stored.GetAlpha(), 128);
    // Another program changes the file meanwhile.
    PutHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Ruvo\\Glarin]\n\"alpha\"=dword:00000040\n"
            "\"position\"=dword:00000107\n\"period\"=dword:0000000f\n");
    EXPECT_EQ(stored.GetAlpha(), 64);
    EXPECT_EQ(stored.GetPosition(), 7);
    EXPECT_EQ(stored.GetPeriod(), 15);  // no range check
}

TEST_F(PersistentSettings, NothingIsTouchedUntilUsedAndFailuresGiveDefaults) {
    { TPersistentSettings unused(KeyPath); }
    EXPECT_FALSE(Exists(Config()));

    WriteBytes(FDir.File("plain"), "x");
    SetConfigHome(FDir.File("plain") + "/config");
    TPersistentSettings stored(KeyPath);
    stored.SetPeriod(5);
    EXPECT_EQ(stored.GetPeriod(), 10);
    EXPECT_EQ(stored.GetAlpha(), 255);
}

// Records the order in which Assign calls the setters.
class TRecordingSettings : public TMemoSettings {
public:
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
    a.SetPosition(-128);
    a.SetAlpha(200);
    a.SetSortOrder(3);
    TRecordingSettings b;
    b.Assign(a);
    EXPECT_EQ(b.Calls, "period time position alpha sortOrder ");
    EXPECT_TRUE(b.IsEqual(a));
    EXPECT_TRUE(a.IsEqual(b));

    const std::function<void(TMemoSettings &)> changes[] = {
        [](TMemoSettings &s) { s.SetPeriod(61); },   [](TMemoSettings &s) { s.SetTime(501); },
        [](TMemoSettings &s) { s.SetPosition(127); }, [](TMemoSettings &s) { s.SetAlpha(201); },
        [](TMemoSettings &s) { s.SetSortOrder(4); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        TMemoSettings c;
        c.Assign(a);
        changes[i](c);
        EXPECT_FALSE(c.IsEqual(a)) << i;
        EXPECT_FALSE(a.IsEqual(c)) << i;
    }
}

}  // namespace
