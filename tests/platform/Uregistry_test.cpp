// The registry stand-in over real files: the hive's text, lenient reading of
// damaged files, failures that leave the file as it was, two writers at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "ChildProcess.h"
#include "Leftovers.h"
#include "RegistryTestSupport.h"
#include "Ufilesystem.h"
#include "Uregistry.h"
#include "Uregistryhive.h"

namespace {

using RegistryStore = XdgConfigTest;

std::unique_ptr<TRegistryStore> OpenStore(const std::string &key, bool create = true) {
    auto store = CreateRegistryStore();
    store->OpenKey(key, create);
    return store;
}

std::vector<std::string> FilesIn(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(RegistryStore, WritesTheHiveAsRegedit4Text) {
    auto store = OpenStore("Software\\Ruvo\\Glarin");
    store->WriteInteger("period", 10);
    store->WriteInteger("position", -1);
    store->WriteString("path", "C:\\x \"y\"");
    store->WriteBinaryData("blob", std::string("\x01\xff\x00", 3));
    store->WriteString("", "default");
    store->WriteString("lines", std::string("a\nb\0c", 5));  // no quoted form can hold these
    store->WriteInteger("PERIOD", 11);                         // names ignore case

    // Keys without values of their own are implied by the keys below them.
    EXPECT_EQ(Hive(), R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Ruvo\Glarin]
"period"=dword:0000000b
"position"=dword:ffffffff
"path"="C:\\x \"y\""
"blob"=hex:01,ff,00
@="default"
"lines"=hex(1):61,0a,62,00,63,00

)");
    // Only the hive and its lock file: no temporary file is left behind.
    EXPECT_EQ(FilesIn(Config() + "/halvorix"),
              (std::vector<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));

    auto again = OpenStore("\\SOFTWARE\\ruvo\\GLARIN\\", false);
    EXPECT_EQ(again->ReadInteger("Period"), 11);
    EXPECT_EQ(again->ReadInteger("position"), -1);
    EXPECT_EQ(again->ReadString("path"), "C:\\x \"y\"");
    EXPECT_EQ(again->ReadBinaryData("blob"), std::string("\x01\xff\x00", 3));
    EXPECT_EQ(again->ReadString(""), "default");
    EXPECT_EQ(again->ReadString("lines"), std::string("a\nb\0c", 5));
    EXPECT_FALSE(Exists(BadFile()));
}

TEST_F(RegistryStore, ReadsWhatRegeditWrites) {
    // CR LF line ends, a hex value continued over lines, the other hex forms.
    PutHive("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ruvo\\Glarin]\r\n"
            "\"time\"=dword:000001F4\r\n"
            "\"blob\"=hex:01,02,\\\r\n  03,04\r\n"
            "\"exp\"=hex(2):25,50,41,54,48,25,00\r\n"
            "\"sz\"=hex(1):68,69,00\r\n"
            "\"dw\"=hex(4):2a,00,00,00\r\n"
            "\"multi\"=hex(7):61,00,00\r\n"
            "@=\"def\"\r\n");
    auto store = OpenStore("Software\\Ruvo\\Glarin", false);
    struct Case {
        const char *name;
        TRegDataType type;
    } cases[] = {{"time", rdInteger}, {"blob", rdBinary}, {"exp", rdExpandString}, {"sz", rdString},
                 {"dw", rdInteger},   {"multi", rdUnknown}, {"", rdString},      {"none", rdUnknown}};
    for (const auto &c : cases) EXPECT_EQ(store->GetDataType(c.name), c.type) << c.name;
    EXPECT_EQ(store->ReadInteger("time"), 500);
    EXPECT_EQ(store->ReadBinaryData("blob"), "\x01\x02\x03\x04");
    EXPECT_EQ(store->ReadString("exp"), "%PATH%");  // not expanded
    EXPECT_EQ(store->ReadString("sz"), "hi");
    EXPECT_EQ(store->ReadInteger("dw"), 42);
    EXPECT_EQ(store->ReadString(""), "def");
    EXPECT_THROW(store->ReadString("multi"), ERegistryError);

    // A change keeps every value in its own form.
    store->WriteInteger("time", 501);
    EXPECT_EQ(Hive(), R"(REGEDIT4

[HKEY_CURRENT_USER\Software\Ruvo\Glarin]
"time"=dword:000001f5
"blob"=hex:01,02,03,04
"exp"=hex(2):25,50,41,54,48,25,00
"sz"="hi"
"dw"=dword:0000002a
"multi"=hex(7):61,00,00
@="def"

)");
    EXPECT_FALSE(Exists(BadFile()));
}

TEST_F(RegistryStore, DamagedFilesGiveWhatCanBeReadAndLoseNothingUnseen) {
    const std::string good = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n";
    struct Case {
        const char *what;
        std::string bytes;
        int32_t a;     // what "a" reads as; -99 for unreadable
        bool lossy;    // the original must be kept aside
    } cases[] = {
        {"empty", "", -99, false},
        {"binary junk", std::string("\x00\xff\x13\x37\n\x89PNG\r\n\x1a\n", 13), -99, true},
        {"truncated mid-line", good + "\"b\"=dwo", 1, true},
        {"truncated string", good + "\"b\"=\"unfinished", 1, true},
        {"dword out of range", good + "\"b\"=dword:1ffffffff\n", 1, true},
        {"not hex", good + "\"b\"=dword:xyz\n", 1, true},
        {"hex byte of many digits", good + "\"b\"=hex:fffffffff\n", 1, true},
        {"duplicate value, later wins", good + "\"A\"=dword:00000002\n", 2, true},
        {"duplicate key", good + "[hkey_current_user\\k]\n\"b\"=dword:00000003\n", 1, false},
        {"value of another type", "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=\"1\"\n", -99, false},
        {"another root", good + "[HKEY_LOCAL_MACHINE\\X]\n\"c\"=dword:00000005\n", 1, true},
        {"no header", "[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n", 1, true},
        {"comment", good + "; a note\n", 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PutHive(c.bytes);
        ::unlink(BadFile().c_str());
        auto store = CreateRegistryStore();
        EXPECT_NO_THROW(store->OpenKey("K", true));
        int32_t a = -99;
        try {
            a = store->ReadInteger("a");
        } catch (const ERegistryError &) {
        }
        EXPECT_EQ(a, c.a);

        std::vector<std::string> before = store->GetValueNames();
        store->WriteInteger("new", 7);
        std::vector<std::string> after = store->GetValueNames();
        before.push_back("new");
        EXPECT_EQ(after, before);  // every value it could read is still there
        EXPECT_EQ(Exists(BadFile()), c.lossy);
        if (c.lossy) {
            EXPECT_EQ(ReadBytes(BadFile()), c.bytes);
        }
        // What was written reads back cleanly: nothing more to keep aside.
        EXPECT_FALSE(ParseHive(Hive()).lossy) << Hive();
    }
}

TEST_F(RegistryStore, DuplicateKeysMergeAndBigStringsSurvive) {
    const std::string big(3 * 1024 * 1024, 'x');
    PutHive("REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n\"big\"=\"" + big +
            "\"\n[HKEY_CURRENT_USER\\k]\n\"b\"=dword:00000002\n");
    auto store = OpenStore("K", false);
    EXPECT_EQ(store->ReadString("big"), big);
    EXPECT_EQ(store->ReadInteger("b"), 2);
    store->WriteString("big2", big + "y");
    auto again = OpenStore("K", false);
    EXPECT_EQ(again->ReadString("big2"), big + "y");
    EXPECT_EQ(again->ReadString("big"), big);
    EXPECT_EQ(again->ReadInteger("a"), 1);
}

TEST_F(RegistryStore, KeysPathsAndDeletion) {
    auto store = CreateRegistryStore();
    EXPECT_THROW(store->OpenKey("A\\B", false), ERegistryError);
    EXPECT_FALSE(Exists(HiveFile()));  // opening without creation writes nothing
    EXPECT_THROW(store->WriteInteger("x", 1), ERegistryError);  // no key is current

    store->OpenKey("A\\B", true);
    store->OpenKey("c", true);  // relative to the current key
    store->OpenKey("\\a\\b\\C", true);
    EXPECT_EQ(Hive(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\A\\B\\c]\n\n");
    EXPECT_TRUE(store->KeyExists("\\A\\B\\C"));
    EXPECT_TRUE(store->KeyExists("\\a"));
    store->OpenKey("\\A", false);
    store->WriteInteger("v", 1);
    EXPECT_EQ(store->GetKeyNames(), std::vector<std::string>{"B"});
    EXPECT_EQ(store->GetValueNames(), std::vector<std::string>{"v"});

    // A second instance deletes what this one has open.
    auto other = CreateRegistryStore();
    other->DeleteKey("A\\B");
    EXPECT_FALSE(store->KeyExists("\\A\\B\\C"));  // the whole subtree
    EXPECT_THROW(other->DeleteKey("A\\B"), ERegistryError);
    store->DeleteValue("V");
    EXPECT_FALSE(store->ValueExists("v"));
    EXPECT_THROW(store->DeleteValue("v"), ERegistryError);
    EXPECT_THROW(store->DeleteKey("\\"), ERegistryError);  // not the root

    // A key name the file could not hold is refused, so no line can be slipped in.
    EXPECT_THROW(store->OpenKey("\\A\\x\n[HKEY_CURRENT_USER\\Evil]", true), ERegistryError);
    EXPECT_THROW(store->WriteInteger("x\n\"e\"=dword:1", 1), ERegistryError);
    EXPECT_EQ(Hive().find("Evil"), std::string::npos);
    EXPECT_EQ(Hive().find("\"e\""), std::string::npos);

    // The access mask: a key opened for reading refuses changes.
    store->OpenKeyReadOnly("\\A");
    const std::string text = Hive();
    EXPECT_THROW(store->WriteInteger("w", 2), ERegistryError);
    EXPECT_THROW(store->DeleteValue("v"), ERegistryError);
    store->SetAccess(KEY_READ);
    store->OpenKey("\\A", true);
    EXPECT_THROW(store->WriteInteger("w", 2), ERegistryError);
    EXPECT_EQ(Hive(), text);
    EXPECT_THROW(store->SetAccess(0x80000000u), ERegistryError);

    // Only HKEY_CURRENT_USER exists here.
    store->SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(store->HasCurrentKey());
    EXPECT_THROW(store->OpenKey("Software", true), ERegistryError);
    EXPECT_FALSE(store->KeyExists("A"));
    EXPECT_THROW(store->SetRootKey(reinterpret_cast<HKEY>(uintptr_t(0x1234))), ERegistryError);
}

TEST_F(RegistryStore, UnwritablePlacesLeaveEverythingAsItWas) {
    // The configuration folder cannot be made: its parent is a regular file.
    WriteBytes(FDir.File("plain"), "x");
    SetConfigHome(FDir.File("plain") + "/config");
    auto store = CreateRegistryStore();
    EXPECT_THROW(store->OpenKey("K", true), ERegistryError);
    EXPECT_FALSE(store->KeyExists("K"));
    EXPECT_EQ(ReadBytes(FDir.File("plain")), "x");

    // The hive's place is taken by a folder.
    SetConfigHome(FDir.File("config"));
    MakeFolder(Config());
    MakeFolder(Config() + "/halvorix");
    MakeFolder(HiveFile());
    EXPECT_THROW(store->OpenKey("K", true), ERegistryError);
    EXPECT_THROW(store->KeyExists("K"), ERegistryError);
    ::rmdir(HiveFile().c_str());
    // ... or by a FIFO, which must not make a read wait for a writer.
    ASSERT_EQ(::mkfifo(HiveFile().c_str(), 0600), 0);
    EXPECT_THROW(store->KeyExists("K"), ERegistryError);
    EXPECT_THROW(store->OpenKey("K", true), ERegistryError);
    ::unlink(HiveFile().c_str());

    // A read-only hive stays as it is (root may write anything, so only as a user).
    const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n\n";
    PutHive(text);
    // Root writes anything: the writer is an ordinary user who may make files
    // beside the hive, so only the hive's own mode stops the write.
    ::chmod(HiveFile().c_str(), 0444);
    for (const std::string &folder : {FDir.Path(), Config(), Config() + "/halvorix"})
        ::chmod(folder.c_str(), 0777);
    EXPECT_TRUE(InChildWithoutRoot([&] {
        auto writer = CreateRegistryStore();
        writer->OpenKey("K", false);
        try {
            writer->WriteInteger("a", 2);
        } catch (const ERegistryError &) {
            return true;
        }
        return false;
    }));
    EXPECT_EQ(Hive(), text);
    ::chmod(HiveFile().c_str(), 0644);
}

TEST_F(RegistryStore, AFullDiskLeavesTheHiveIntact) {
    // The disk fills up part-way through the new file: a size limit in a child.
    const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n\n";
    PutHive(text);
    const pid_t child = fork();
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            auto store = OpenStore("K", false);
            store->WriteString("b", std::string(1000, 'b'));
        } catch (const ERegistryError &) {
            _exit(0);
        }
        _exit(1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Hive(), text);
    EXPECT_EQ(FilesIn(Config() + "/halvorix"),
              (std::vector<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
}

TEST_F(RegistryStore, WritersKilledMidWriteLeaveNothingTheNextWriteKeeps) {
    const std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n\n";
    PutHive(text);
    for (int i = 0; i < 3; ++i) {
        const pid_t writer = StartStoppedWriter([] { OpenStore("K", false)->WriteString("b", "long enough"); });
        ASSERT_GT(writer, 0);
        KillChild(writer);  // between making its temporary file and the rename
    }
    EXPECT_EQ(Hive(), text);
    EXPECT_GE(FilesIn(Config() + "/halvorix").size(), 3u);  // one left behind at least
    OpenStore("K", false)->WriteInteger("a", 2);
    EXPECT_EQ(FilesIn(Config() + "/halvorix"),
              (std::vector<std::string>{"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
}

// Writers killed in other runs left their temporary files beside the settings;
// the first store opened removes those a minute old, and only those.
TEST_F(RegistryStore, TheFirstStoreRemovesOldLeftoversBesideTheSettings) {
    const std::string folder = Config() + "/halvorix/";
    ASSERT_TRUE(MakeDirectories(folder));
    const time_t now = ::time(nullptr);
    const std::vector<TLeftover> files = {
        {".HKEY_CURRENT_USER.reg.tmp-4242-1", now - 120, false},
        {".HKEY_CURRENT_USER.reg.tmp-4242-2", now, true},
        {"HKEY_CURRENT_USER.reg.bak", now - 120, true},  // the user's own
    };
    ASSERT_TRUE(WriteLeftovers(folder, files));
    const auto store = CreateRegistryStore();
    for (const auto &f : files) EXPECT_EQ(FileExists(folder + f.name), f.kept) << f.name;
}

TEST_F(RegistryStore, LinkedAndReadOnlyFilesStayAsTheUserMadeThem) {
    // The hive is a link into the user's dotfiles: the link stays, its target changes.
    MakeFolder(Config());
    MakeFolder(Config() + "/halvorix");
    MakeFolder(FDir.File("dotfiles"));
    ASSERT_TRUE(WriteBytes(FDir.File("dotfiles/hive.reg"), "REGEDIT4\n\n"));
    ASSERT_EQ(::symlink(FDir.File("dotfiles/hive.reg").c_str(), HiveFile().c_str()), 0);
    OpenStore("K")->WriteInteger("a", 1);
    struct stat st {};
    ASSERT_EQ(::lstat(HiveFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(FDir.File("dotfiles/hive.reg")), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:00000001\n\n");

    // An autostart entry the user made read-only is not replaced.
    const char *const run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    PutAutostart("Vizirodu", "[Desktop Entry]\nExec=/usr/bin/old\n");
    ::chmod(AutostartFile("Vizirodu").c_str(), 0444);
    for (const std::string &folder : {FDir.Path(), Config(), Config() + "/autostart"}) ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(RunInChild([&] {
                  if (!BecomeOrdinaryUser()) return 2;
                  try {
                      OpenStore(run, false)->WriteString("Vizirodu", "/usr/bin/new");
                  } catch (const ERegistryError &) {
                      return 0;
                  }
                  return 1;
              }),
              0);
    EXPECT_EQ(ReadBytes(AutostartFile("Vizirodu")), "[Desktop Entry]\nExec=/usr/bin/old\n");
}

TEST_F(RegistryStore, TwoWritersKeepEachOthersValues) {
    constexpr int Writes = 1000;
    pid_t children[2];
    for (int w = 0; w < 2; ++w) {
        children[w] = fork();
        if (children[w] == 0) {
            try {
                auto store = OpenStore("Software\\Ruvo\\Glarin");
                const std::string name = w == 0 ? "first" : "second";
                for (int i = 1; i <= Writes; ++i) store->WriteInteger(name, i * (w + 1));
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
    }
    for (pid_t child : children) {
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const THiveParse parse = ParseHive(Hive());
    EXPECT_FALSE(parse.lossy);
    auto store = OpenStore("Software\\Ruvo\\Glarin", false);
    EXPECT_EQ(store->ReadInteger("first"), Writes);
    EXPECT_EQ(store->ReadInteger("second"), 2 * Writes);
}

TEST_F(RegistryStore, TheColourSchemeIsServedReadOnlyOnceProvided) {
    auto store = CreateRegistryStore();
    EXPECT_FALSE(store->KeyExists("Control Panel\\Colors"));
    EXPECT_THROW(store->OpenKey("Control Panel\\Colors", true), ERegistryError);

    SetColorSchemeProvider([] {
        return std::vector<std::pair<std::string, std::string>>{{"ButtonFace", "236 233 216"}};
    });
    store->OpenKeyReadOnly("Control Panel\\Colors");
    EXPECT_EQ(store->ReadString("buttonface"), "236 233 216");
    EXPECT_EQ(store->GetValueNames(), std::vector<std::string>{"ButtonFace"});
    store->OpenKey("\\Control Panel\\Colors", false);
    EXPECT_THROW(store->WriteString("ButtonFace", "0 0 0"), ERegistryError);
    EXPECT_THROW(store->OpenKey("\\Control Panel\\Colors\\Sub", true), ERegistryError);
    EXPECT_FALSE(Exists(HiveFile()));
    store->OpenKey("\\", false);
    // Beside it the Run key's parents: the autostart folder could be made.
    EXPECT_EQ(store->GetKeyNames(), (std::vector<std::string>{"Software", "Control Panel"}));
    EXPECT_FALSE(Exists(Config() + "/autostart"));  // listing makes nothing
}

}  // namespace
