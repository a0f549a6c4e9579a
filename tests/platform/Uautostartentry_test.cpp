// The Run key served by the XDG autostart folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "RegistryTestSupport.h"
#include "Uautostartentry.h"
#include "Uregistry.h"
#include "TestSupport.h"

namespace {

using RunKey = XdgConfigTest;

// A store opened on this path keeps each value as one desktop entry in the autostart folder of the
// config home.
const char *const RunPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

TEST_F(RunKey, AnEntryIsADesktopFileThatGivesBackItsCommand) {
    // A program whose path needs every kind of quoting a desktop reads alike.
    MakeFolder(FDir.File("My Apps"));
    // The name holds a blank, a dollar sign, double quotes, backquotes and a two-byte UTF-8
    // letter.
    const std::string program = FDir.File("My Apps/ha$l \"vo\" `x` caf\xc3\xa9");
    // The file has to exist: the command is stored without quotes, and where a path with blanks
    // ends is found by looking for a prefix that names a file.
    WriteBytes(program, "#!/bin/sh\n");

    auto store = CreateRegistryStore();
    store->OpenKey(RunPath, false);  // the folder is made when missing
    EXPECT_TRUE(Exists(Config() + "/autostart"));
    store->WriteString("Vizirodu", program);

    // Two layers of escaping lie on the Exec line. Quoting turns $ into \$, then the string escape
    // of desktop files doubles the backslash, so the file holds \\$ and the literal here needs
    // four backslashes. The blank and the UTF-8 bytes stay as they are.
    EXPECT_EQ(ReadBytes(AutostartFile("Vizirodu")),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Halvorix\n"
              "Comment=Flash a picture from your list onto the screen now and then\n"
              "Icon=org.halvorix.Halvorix\n"
              "Exec=\"" + FDir.Path() + "My Apps/ha\\\\$l \\\\\"vo\\\\\" \\\\`x\\\\` caf\xc3\xa9\"\n"
              "X-GNOME-Autostart-enabled=true\n");
    // Reading undoes both layers and gives the bare path, without the quotes of the Exec line.
    EXPECT_EQ(store->ReadString("Vizirodu"), program);
    EXPECT_EQ(store->GetDataType("Vizirodu"), rdString);
    EXPECT_EQ(store->GetValueNames(), std::vector<std::string>{"Vizirodu"});

    // With arguments: the longest prefix naming a file is the program.
    store->WriteString("Vizirodu", program + " --tray \"a b\"");
    EXPECT_EQ(store->ReadString("Vizirodu"), program + " --tray \"a b\"");
    // The quoted argument stays one word through splitting, building and parsing, so three words
    // come back and not four.
    EXPECT_EQ(ParseExecLine(BuildExecLine(SplitRunCommand(program + " --tray \"a b\""))),
              (std::vector<std::string>{program, "--tray", "a b"}));

    // Only text can be a command, so a number is refused.
    EXPECT_THROW(store->WriteInteger("Vizirodu", 1), ERegistryError);
    store->DeleteValue("Vizirodu");
    EXPECT_FALSE(Exists(AutostartFile("Vizirodu")));
    EXPECT_FALSE(store->ValueExists("Vizirodu"));
    // Deleting a value that is already gone is an error, not a silent success.
    EXPECT_THROW(store->DeleteValue("Vizirodu"), ERegistryError);
}

TEST_F(RunKey, EntriesOfOtherPrograms) {
    struct Case {
        const char *what;
        const char *file;
        bool present;
        // What ReadString gives where present is true; otherwise it must throw. In the string
        // escapes case the file holds four backslashes: the string escape leaves two, the quoting
        // one. There \s turns into a blank and %% into a single percent sign.
        const char *command;
    } cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nExec=/usr/bin/tool --start\n", true, "/usr/bin/tool --start"},
        {"quoted, field codes", "[Desktop Entry]\r\nExec = \"/opt/a b/tool\" %U \"--x=1 2\"\r\n", true,
         "/opt/a b/tool \"--x=1 2\""},
        {"string escapes", "[Desktop Entry]\nExec=\"/p/a\\\\\\\\b\" \\s%%\n", true, "/p/a\\b %"},
        {"hidden", "[Desktop Entry]\nExec=/usr/bin/tool\nHidden=true\n", false, ""},
        {"switched off", "[Desktop Entry]\nExec=/usr/bin/tool\nX-GNOME-Autostart-enabled=false\n", false, ""},
        {"no entry group", "[Other]\nExec=/usr/bin/tool\n", false, ""},
        {"other group after", "[Desktop Entry]\nExec=/a\n[Desktop Action x]\nExec=/b\nHidden=true\n", true, "/a"},
        {"no Exec", "[Desktop Entry]\nType=Application\n", true, ""},
    };
    auto store = CreateRegistryStore();
    store->OpenKeyReadOnly(RunPath);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The entry is replaced while the same store stays open, so each answer must come from the
        // file as it is now.
        PutAutostart("other", c.file);
        EXPECT_EQ(store->ValueExists("other"), c.present);
        // The marker tells a throw from an empty command: an entry without Exec is present and
        // reads as "".
        std::string command = "(none)";
        try {
            command = store->ReadString("other");
        } catch (const ERegistryError &) {
        }
        EXPECT_EQ(command, c.present ? c.command : "(none)");
    }
    // Read-only: the entry stays.
    EXPECT_THROW(store->DeleteValue("other"), ERegistryError);
    EXPECT_TRUE(Exists(AutostartFile("other")));
}

TEST_F(RunKey, NamesThatAreNoPlainFileNamesAreRefused) {
    auto store = CreateRegistryStore();
    store->OpenKey(RunPath, false);
    // This lies one level above the autostart folder, just where "../outside" would lead if names
    // were joined to the folder unchecked.
    WriteBytes(FDir.File("config/outside.desktop"), "[Desktop Entry]\nExec=/bin/true\n");
    // The last name needs its length given, or the string would end at the NUL and be a plain "a".
    for (const std::string &name : std::vector<std::string>{"../outside", "a/b", ".hidden", "", std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(store->WriteString(name, "/bin/true"), ERegistryError);
        EXPECT_FALSE(store->ValueExists(name));
        EXPECT_THROW(store->DeleteValue(name), ERegistryError);
    }
    EXPECT_TRUE(Exists(FDir.File("config/outside.desktop")));
    // No refused write left an entry behind.
    EXPECT_EQ(store->GetValueNames(), std::vector<std::string>{});
    // A command is text the desktop runs: no NUL, and nothing below the Run key.
    EXPECT_THROW(store->WriteString("x", std::string("/bin/true\0rm", 12)), ERegistryError);
    EXPECT_THROW(store->OpenKey("Sub", true), ERegistryError);
}

TEST_F(RunKey, TheKeyExistsWhileTheFolderCanBeMade) {
    auto store = CreateRegistryStore();
    EXPECT_TRUE(store->KeyExists(RunPath));
    EXPECT_TRUE(store->KeyExists("Software\\Microsoft\\Windows"));  // its parents with it
    WriteBytes(FDir.File("plain"), "x");
    // With a plain file as config home, no folder can be made below it.
    SetConfigHome(FDir.File("plain"));
    EXPECT_FALSE(store->KeyExists(RunPath));
    EXPECT_THROW(store->OpenKey(RunPath, true), ERegistryError);
    EXPECT_THROW(store->DeleteKey(RunPath), ERegistryError);
}

// The desktop's own tools on the file: silent when it is valid, gio running the
// program. Each is used where it is installed.
bool HaveTool(const char *tool) {
    // The shell's "command -v" exits with 0 when it finds the tool.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Puts s in single quotes for the shell. A single quote inside closes the quoting, stands escaped
// and opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string &s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

TEST_F(RunKey, EntriesAreOnesDesktopsStartAndPathsTheyCannotStartAreRefused) {
    const bool validate = HaveTool("desktop-file-validate");
    // gio launch came with glib 2.72.
    const bool gio = HaveTool("gio") && std::system("gio help launch >/dev/null 2>&1") == 0;
    struct Case {
        const char *what;
        // The overlong case is written as two literals because "\xafb" would be read as one hex
        // escape.
        std::string folder;
        bool storable;
    } cases[] = {
        {"plain", "plain", true},
        {"blanks", "My Apps", true},
        {"quotes and shell signs", "a\"b'c $d `e` ;&|", true},
        {"UTF-8", "caf\xc3\xa9", true},
        {"a percent sign", "100%", false},
        {"a backslash", "a\\b", false},
        {"a tab", "a\tb", false},
        {"a control character", "a\x01b", false},
        {"DEL", "a\x7f", false},
        {"Latin-1, not UTF-8", "caf\xe9", false},
        {"a broken UTF-8 sequence", "caf\xc3", false},
        {"an overlong UTF-8 form", "a\xc0\xaf" "b", false},
    };
    auto store = CreateRegistryStore();
    store->OpenKey(RunPath, false);
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The running number keeps folders and markers of different cases apart, as in "p1-plain"
        // and "ran1".
        const std::string folder = FDir.File("p" + std::to_string(++n) + "-" + c.folder);
        ::mkdir(folder.c_str(), 0700);
        const std::string program = folder + "/prog", marker = FDir.File("ran" + std::to_string(n));
        // The script leaves a marker file, which proves that the program itself was started and
        // not merely that the launcher succeeded.
        WriteBytes(program, "#!/bin/sh\ntouch " + Quoted(marker) + "\n");
        ::chmod(program.c_str(), 0700);
        EXPECT_EQ(AutostartCommandStorable(program), c.storable);
        if (!c.storable) {
            // Caught by hand, since the exception must also name the entry file it was about.
            try {
                store->WriteString("Vizirodu", program);
                ADD_FAILURE() << "an entry no desktop starts was written";
            } catch (const ERegistryError &e) {
                EXPECT_EQ(e.File(), AutostartFile("Vizirodu"));
            }
            EXPECT_FALSE(Exists(AutostartFile("Vizirodu")));
            continue;
        }
        store->WriteString("Vizirodu", program);
        const std::string entry = AutostartFile("Vizirodu");
        if (validate) {
            EXPECT_EQ(std::system(("desktop-file-validate " + Quoted(entry) + " >/dev/null 2>&1").c_str()), 0);
        }
        if (gio) {
            EXPECT_EQ(std::system(("gio launch " + Quoted(entry) + " >/dev/null 2>&1").c_str()), 0);
            // The launcher may return before the script has run, so the marker is waited for.
            EXPECT_TRUE(WaitFor([&] { return Exists(marker); }));
        }
        // A later refused case expects no entry file, so this one must go first.
        store->DeleteValue("Vizirodu");
    }
}

}  // namespace
