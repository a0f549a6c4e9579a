// The Run entry helpers over the autostart folder: the entry files themselves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "RegistryTestSupport.h"
#include "Usysutils_run.h"

namespace {

using RunEntryFile = XdgConfigTest;  // the entry files; the rest is shared

const std::string Name = "Vizirodu";

std::string ProgramPath() { return QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString(); }

std::string EntryFor(const std::string &exec) {
    return "[Desktop Entry]\nType=Application\nName=Halvorix\n"
           "Comment=Flash a picture from your list onto the screen now and then\nIcon=org.halvorix.Halvorix\nExec=" +
           exec +
           "\nX-GNOME-Autostart-enabled=true\n";
}

TEST_F(RunEntryFile, OnWritesTheProgramPathOnceOffDeletesIt) {
    EXPECT_EQ(GetRunKeyPath(), "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    EXPECT_EQ(GetRunRootKey(true), HKEY_CURRENT_USER);
    EXPECT_EQ(GetRunRootKey(false), HKEY_CURRENT_USER);  // no machine-wide Run key here
    EXPECT_FALSE(IsInRun(Name, true));
    EXPECT_FALSE(Exists(Config() + "/autostart"));  // asking makes no folder

    SetRunEntry(Name, true, "", true);
    ASSERT_EQ(ProgramPath().find_first_of(" \"'\\$`%"), std::string::npos);  // quoting is tested elsewhere
    EXPECT_EQ(ReadBytes(AutostartFile(Name)), EntryFor(ProgramPath()));
    EXPECT_TRUE(IsInRun(Name, true));
    EXPECT_EQ(ReadRunEntry(Name, true), ProgramPath());

    // Again: nothing is written (a write would put a new file in place).
    const ino_t inode = Inode(AutostartFile(Name));
    SetRunEntry(Name, true, "", true);
    EXPECT_EQ(Inode(AutostartFile(Name)), inode);

    SetRunEntry(Name, false, "", true);
    EXPECT_FALSE(Exists(AutostartFile(Name)));
    EXPECT_FALSE(IsInRun(Name, true));
    SetRunEntry(Name, false, "", true);  // already off: nothing happens
    EXPECT_FALSE(Exists(AutostartFile(Name)));
}

TEST_F(RunEntryFile, ParametersGoToTheExecLineAndOddNamesAreNoEntries) {
    SetRunEntry(Name, true, "--tray", true);
    EXPECT_EQ(ReadBytes(AutostartFile(Name)), EntryFor(ProgramPath() + " --tray"));
    // A name that is no plain file name is refused, even where a file answers to it.
    MakeFolder(Config() + "/halvorix");
    ASSERT_TRUE(WriteBytes(Config() + "/halvorix/HKEY_CURRENT_USER.desktop",
                           "[Desktop Entry]\nExec=/bin/true\n"));
    EXPECT_FALSE(IsInRun("../halvorix/HKEY_CURRENT_USER", true));
}

TEST_F(RunEntryFile, AnUnusableFolderMeansOffAndWritesNothing) {
    WriteBytes(FDir.File("plain"), "x");
    SetConfigHome(FDir.File("plain"));
    SetRunEntry(Name, true, "", true);
    EXPECT_FALSE(IsInRun(Name, true));
    EXPECT_EQ(ReadBytes(FDir.File("plain")), "x");
}

}  // namespace
