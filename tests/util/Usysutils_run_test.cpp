// The Run entry helpers over the system's own Run key (the autostart folder
// here, the registry on Windows).
#include <gtest/gtest.h>

#include "RegistryFixture.h"
#include "Ufilesystem.h"
#include "Usysutils_run.h"

namespace {

using RunEntry = RegistryFixture;

// Spelled out here so that a change of the path in the helpers is noticed.
const std::string RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST_F(RunEntry, OnWritesTheProgramPathOffDeletesIt) {
    EXPECT_EQ(GetRunKeyPath(), RunKey);
    EXPECT_EQ(GetRunRootKey(true), HKEY_CURRENT_USER);
    EXPECT_FALSE(IsInRun(RunValue, true));

    SetRunEntry(RunValue, true, "", true);
    const std::string program = ProgramFilePath();
    ASSERT_NE(program.find("util_tests"), std::string::npos) << program;
    // With no blank in the path, the stored text can be compared with it directly; a quoted form
    // would fail the check on data below.
    ASSERT_EQ(program.find(' '), std::string::npos) << "blanks are tested with a path of their own";
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(Stored(RunKey, RunValue, type, data));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, program);
    EXPECT_TRUE(IsInRun(RunValue, true));
    EXPECT_EQ(ReadRunEntry(RunValue, true), program);

    SetRunEntry(RunValue, false, "", true);
    // Off removes the value itself rather than emptying it.
    EXPECT_FALSE(Stored(RunKey, RunValue, type, data));
    EXPECT_FALSE(IsInRun(RunValue, true));
    SetRunEntry(RunValue, false, "", true);  // already off: nothing happens
    EXPECT_FALSE(IsInRun(RunValue, true));
}

TEST_F(RunEntry, AnotherPathIsReplacedAndParametersFollowOneBlank) {
    Plant(RunKey, RunValue, REG_SZ, "/old/place/halvorix");
    EXPECT_EQ(ReadRunEntry(RunValue, true), "/old/place/halvorix");
    // Turning on over another program's path replaces it, with no need to turn off first.
    SetRunEntry(RunValue, true, "", true);
    EXPECT_EQ(ReadRunEntry(RunValue, true), ProgramFilePath());

    SetRunEntry(RunValue, true, "--tray", true);
    // The parameters are part of what is compared, so the entry without them did not count as
    // current and was rewritten.
    EXPECT_EQ(ReadRunEntry(RunValue, true), ProgramFilePath() + " --tray");
}

TEST_F(RunEntry, AnEmptyEntryCountsAsAbsentAndIsLeftInPlace) {
    Plant(RunKey, RunValue, REG_SZ, "");
    EXPECT_FALSE(IsInRun(RunValue, true));
    // An empty entry already counts as off, so there is nothing to switch and the value is not
    // deleted, as the check of the store shows.
    SetRunEntry(RunValue, false, "", true);
    uint32_t type = 0;
    std::string data;
    EXPECT_TRUE(Stored(RunKey, RunValue, type, data));
    EXPECT_FALSE(IsInRun("NoSuchProgram", true));
}

TEST_F(RunEntry, APathWithBlanksReadsBackAsThatPath) {
    const std::string program = FDir.File("My Apps/halvorix run");
    // The override must be a named object: a temporary would end with its statement, and the calls
    // below would see the real program path.
    const ProgramPathOverride path(program);
    SetRunEntry(RunValue, true, "", true);
    EXPECT_TRUE(IsInRun(RunValue, true));
    const std::string stored = ReadRunEntry(RunValue, true);
    // Either form will do here, because the Windows registry keeps the quotes while another store
    // may give back the bare path.
    EXPECT_TRUE(stored == program || stored == '"' + program + '"') << stored;

    // Off removes it whichever form it has.
    SetRunEntry(RunValue, false, "", true);
    EXPECT_FALSE(IsInRun(RunValue, true));
}

}  // namespace
