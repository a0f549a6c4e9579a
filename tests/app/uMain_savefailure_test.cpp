// Saving that fails is told, once per failing file until a write of it succeeds
// again, and never damages the old file. Real failures: a full 64 KB tmpfs and a
// read-only bind mount (root only: a test that cannot mount is skipped), and the
// hive's place taken by a folder, a FIFO or a link to /dev/zero.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ScopedEnv.h"
#include "TestSupport.h"
#include "WindowTestSupport.h"
#include "Ufactory.h"
#include "Uimageslist.h"
#include "Usavefailurereporter.h"
#include "uFileList.h"
#include "Ucoalescingsaver.h"
#include "Usysutils_run.h"
#include "uMain.h"

namespace {

class SaveFailures : public WindowTest {
protected:
    SaveFailures() : WindowTest(46000.5) {}
    void TearDown() override {
        for (auto it = FMounts.rbegin(); it != FMounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        FDataHome.reset();
        WindowTest::TearDown();
    }

    // A tmpfs of 64 KB at a new folder; false when this user cannot mount.
    bool MountSmallTmpfs(const std::string &folder) {
        MakeFolder(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
        FMounts.push_back(folder);
        return true;
    }
    // The folder bound onto itself, read-only; false when this user cannot.
    bool MakeReadOnly(const std::string &folder) {
        if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        FMounts.push_back(folder);
        return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    bool MakeWritable(const std::string &folder) {
        return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND, nullptr) == 0;
    }
    // Fills the file system the folder is on with one file.
    static void Fill(const std::string &file) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // A last byte-sized rest, so not even a small file fits.
        while (::write(fd, "f", 1) > 0) {
        }
        ::close(fd);
    }

    // A window whose messages land in Told.
    std::unique_ptr<TfmMain> Window() {
        auto fm = std::make_unique<TTestWindow>();
        fm->SaveFailures().SetMessageBox([this](QWidget *, const QString &text) { Told.push_back(text); });
        return fm;
    }
    // A change of the period, saved as the program saves it soon after.
    static void ChangePeriod(TfmMain &fm, int index) {
        fm.cbSplashPeriod->setCurrentIndex(index);
        fm.SessionSaves();
    }

    std::vector<QString> Told;
    // The user data folder a test points elsewhere, put back once it is unmounted.
    std::optional<ScopedEnv> FDataHome;

private:
    std::vector<std::string> FMounts;
};

TEST_F(SaveFailures, AFullConfigFolderIsToldOnceAndTheNextChangeSavesWhenThereIsRoom) {
    const std::string mount = FDir.File("small");
    if (!MountSmallTmpfs(mount)) GTEST_SKIP() << "cannot mount a tmpfs here (not root)";
    SetConfigHome(mount + "/config");
    auto fm = Window();
    ChangePeriod(*fm, 3);
    ASSERT_TRUE(Told.empty());
    const std::string saved = Hive();
    ASSERT_NE(saved.find("\"period\"=dword:00000003"), std::string::npos);

    Fill(mount + "/filler");
    // Saved soon after the change, as a person makes it.
    fm->cbSplashPeriod->setCurrentIndex(4);
    ASSERT_TRUE(WaitFor([&] { return !Told.empty(); }));
    ASSERT_EQ(Told.size(), 1u);
    EXPECT_EQ(Told[0], QString::fromStdString("Halvorix could not save its settings to " + HiveFile() +
                                              ": No space left on device"));
    EXPECT_EQ(Hive(), saved);
    ChangePeriod(*fm, 5);  // the same file failing again: nothing more is said
    EXPECT_EQ(Told.size(), 1u);
    EXPECT_EQ(Hive(), saved);

    ASSERT_EQ(::unlink((mount + "/filler").c_str()), 0);
    ChangePeriod(*fm, 6);
    EXPECT_NE(Hive().find("\"period\"=dword:00000006"), std::string::npos);
    EXPECT_EQ(Told.size(), 1u);

    // Written in between, a new failure is told again.
    Fill(mount + "/filler");
    ChangePeriod(*fm, 7);
    EXPECT_EQ(Told.size(), 2u);
    EXPECT_NE(Hive().find("\"period\"=dword:00000006"), std::string::npos);
}

TEST_F(SaveFailures, AReadOnlyListFolderIsToldAndTheListIsWrittenOnceItIsWritableAgain) {
    const std::string folder = FDir.File("ro");
    MakeFolder(folder);
    MakeFolder(folder + "/data");
    MakeFolder(folder + "/data/halvorix");
    const std::string list = folder + "/data/halvorix/images.lst";
    ASSERT_TRUE(WriteBytes(list, "old\t1x1\t1\r\n"));
    SetAppDirectoryOverride(folder + "/");
    FDataHome.emplace("XDG_DATA_HOME", folder + "/data");
    if (!MakeReadOnly(folder)) GTEST_SKIP() << "cannot bind-mount read-only here (not root)";
    ASSERT_EQ(GetFactory()->GetListFileName(), list);

    auto fm = Window();
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string added = FDir.File("p.png");
    ASSERT_TRUE(picture.save(QString::fromStdString(added), "PNG"));
    ASSERT_TRUE(List().Add(added));
    fm->frmFiles->ListFileSaver().Changed();
    fm->SessionSaves();
    ASSERT_EQ(Told.size(), 1u);
    EXPECT_EQ(Told[0], QString::fromStdString("Halvorix could not save its list of pictures to " + list +
                                              ": Read-only file system"));
    EXPECT_EQ(ReadBytes(list), "old\t1x1\t1\r\n");
    fm->frmFiles->ListFileSaver().Changed();
    fm->SessionSaves();
    EXPECT_EQ(Told.size(), 1u);

    ASSERT_TRUE(MakeWritable(folder));
    fm->frmFiles->ListFileSaver().Changed();
    fm->SessionSaves();
    EXPECT_EQ(Told.size(), 1u);
    // Written where the list now goes: beside the program, whose folder takes files again.
    EXPECT_NE(ReadBytes(GetFactory()->GetListFileName()).find(added + "\t4x3\t"), std::string::npos);
    EXPECT_FALSE(GetFactory()->LastWriteFailure());
}

TEST_F(SaveFailures, AFilesPlaceTakenByNoFileIsToldWithoutWaiting) {
    struct Kind {
        const char *what;
        std::function<void(const std::string &)> make;
        const char *reason;
    } kinds[] = {
        {"a folder", [](const std::string &p) { ::mkdir(p.c_str(), 0700); }, "Is a directory"},
        {"a FIFO", [](const std::string &p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file"},
        {"a link to /dev/zero", [](const std::string &p) { (void)!::symlink("/dev/zero", p.c_str()); },
         "not a regular file"},
    };
    int n = 0;
    for (const auto &kind : kinds) {
        for (const bool settings : {true, false}) {
            SCOPED_TRACE(std::string(kind.what) + (settings ? " for the settings" : " for the list"));
            const std::string folder = FDir.File("case" + std::to_string(++n));
            MakeFolder(folder);
            SetConfigHome(folder + "/config");
            MakeFolder(Config());
            MakeFolder(Config() + "/halvorix");
            SetAppDirectoryOverride(folder + "/");
            FreeFactory();
            const std::string file = settings ? HiveFile() : folder + "/images.lst";
            kind.make(file);
            Told.clear();
            auto fm = Window();
            if (settings) {
                ChangePeriod(*fm, 2);
                ChangePeriod(*fm, 3);
            } else {
                fm->frmFiles->ListFileSaver().Changed();
                fm->SessionSaves();
            }
            ASSERT_EQ(Told.size(), 1u);
            EXPECT_EQ(Told[0], QString::fromStdString("Halvorix could not save its " +
                                                      std::string(settings ? "settings" : "list of pictures") +
                                                      " to " + file + ": " + kind.reason));
        }
    }
}

TEST_F(SaveFailures, AutostartThatNoDesktopWouldRunStaysOffAndSaysSo) {
    auto fm = Window();
    // A program path an autostart entry cannot name.
    const std::string program = FDir.File("100%/halvorix");
    SetProgramPathSource([program] { return program; });
    fm->cbAutoStart->setCurrentIndex(0);
    emit fm->cbAutoStart->activated(0);
    SetProgramPathSource({});
    ASSERT_EQ(Told.size(), 1u);
    EXPECT_EQ(Told[0], TSaveFailureReporter::AutostartRefused(program));
    EXPECT_TRUE(Told[0].contains(QString::fromStdString(program)));
    EXPECT_EQ(fm->cbAutoStart->currentIndex(), 1);  // shown as off, as it is
    EXPECT_FALSE(Exists(AutostartFile(AutoStartValueName)));

    // An autostart folder that cannot be made: the write's failure is told.
    WriteBytes(Config() + "/autostart", "a file in the folder's place");
    fm->acAutoStart->trigger();
    ASSERT_EQ(Told.size(), 2u);
    EXPECT_EQ(Told[1], QString::fromStdString("Halvorix could not save its autostart entry to " + Config() +
                                              "/autostart: Not a directory"));
    EXPECT_EQ(fm->cbAutoStart->currentIndex(), 1);
}

TEST(SaveFailureText, NamesTheFileWithTheHomeAsTildeAndTheReason) {
    const QString home = QDir::homePath();
    struct Case {
        TSaveFailureReporter::TFile file;
        std::string path;
        const char *want;
    } cases[] = {
        {TSaveFailureReporter::TFile::Settings, home.toStdString() + "/.config/halvorix/HKEY_CURRENT_USER.reg",
         "Halvorix could not save its settings to ~/.config/halvorix/HKEY_CURRENT_USER.reg: No space left on device"},
        {TSaveFailureReporter::TFile::PictureList, "/opt/h/images.lst",
         "Halvorix could not save its list of pictures to /opt/h/images.lst: No space left on device"},
        {TSaveFailureReporter::TFile::PictureList, home.toStdString() + "x/images.lst",
         nullptr},  // a folder beside the home is not in it
    };
    for (const auto &c : cases) {
        const QString text = TSaveFailureReporter::Text(c.file, TWriteFailure{c.path, "No space left on device"});
        if (c.want)
            EXPECT_EQ(text, QString::fromLatin1(c.want));
        else
            EXPECT_FALSE(text.contains(u'~')) << text.toStdString();
    }
}

}  // namespace
