// The Run entry on Windows: a path with a blank is stored quoted, so that
// Windows starts this program and not C:\Program.exe.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include "RegistryFixture.h"
#include "Usysutils_run.h"

namespace {

using RunEntryWin32 = RegistryFixture;

const std::string RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The blank matters: read without quotes, this command would end at C:\Program.
const std::string Program = "C:\\Program Files\\Halvorix\\halvorix.exe";


// The program Windows would start for a command line, by its own rules.
std::string ProgramOfCommand(const std::string &command) {
    // Widens byte by byte, which is right for the ASCII paths used here but not for other
    // encodings.
    const std::wstring wide(command.begin(), command.end());
    int count = 0;
    // The result is null on failure and otherwise one block holding the pointers and the strings,
    // so the single LocalFree below releases everything.
    LPWSTR *argv = CommandLineToArgvW(wide.c_str(), &count);
    std::string program;
    if (argv && count > 0)
        for (const wchar_t *c = argv[0]; *c; ++c) program += char(*c);
    LocalFree(argv);
    return program;
}

}  // namespace

TEST_F(RunEntryWin32, APathWithABlankIsWrittenQuoted) {
    const ProgramPathOverride path(Program);
    SetRunEntry(RunValue, true, "", true);
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(Stored(RunKey, RunValue, type, data));
    EXPECT_EQ(data, "\"" + Program + "\"");
    // Parsing the command back gives the whole path, so the quotes do what they are for.
    EXPECT_EQ(ProgramOfCommand(data), Program);

    SetRunEntry(RunValue, true, "--tray", true);
    ASSERT_TRUE(Stored(RunKey, RunValue, type, data));
    // Only the program is quoted. With the parameters inside the quotes, Windows would take the
    // whole text as one file name.
    EXPECT_EQ(data, "\"" + Program + "\" --tray");
    EXPECT_EQ(ProgramOfCommand(data), Program);
}

TEST_F(RunEntryWin32, AnEntryWithThePathQuotedOrNotIsCurrent) {
    const ProgramPathOverride path(Program);
    // Both spellings name the same program, so turning on must accept either and leave the user's
    // form in place.
    for (const std::string &entry : {Program, "\"" + Program + "\""}) {
        Plant(RunKey, RunValue, REG_SZ, entry);
        SetRunEntry(RunValue, true, "", true);
        uint32_t type = 0;
        std::string data;
        ASSERT_TRUE(Stored(RunKey, RunValue, type, data));
        EXPECT_EQ(data, entry);  // not rewritten
        EXPECT_TRUE(IsInRun(RunValue, true));
    }
    // Other parameters are another command: rewritten, quoted.
    SetRunEntry(RunValue, true, "--tray", true);
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(Stored(RunKey, RunValue, type, data));
    EXPECT_EQ(data, "\"" + Program + "\" --tray");
}

TEST_F(RunEntryWin32, APathWithoutBlanksStaysUnquotedAndTheMachineKeyIsUsedWhenWritable) {
    const ProgramPathOverride path("C:\\Tools\\halvorix.exe");
    // The last argument chooses the current user's key, so this part needs no special rights.
    SetRunEntry(RunValue, true, "", true);
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(Stored(RunKey, RunValue, type, data));
    EXPECT_EQ(data, "C:\\Tools\\halvorix.exe");

    HKEY machineRun;
    // Asks for full access just as a writer would. The answer depends on the rights of the account
    // running the test, so the expected root is worked out here rather than fixed.
    const bool writable = RegOpenKeyExA(HKEY_LOCAL_MACHINE, RunKey.c_str(), 0, KEY_ALL_ACCESS, &machineRun) ==
                          ERROR_SUCCESS;
    // The handle is set only when the open succeeded, so only then is it closed.
    if (writable) RegCloseKey(machineRun);
    EXPECT_EQ(GetRunRootKey(false), writable ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER);
}
