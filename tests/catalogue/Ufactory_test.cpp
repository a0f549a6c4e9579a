#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include "ChildProcess.h"
#include "Leftovers.h"
#include "CatalogueTestSupport.h"
#include "ScopedEnv.h"
#include "Ufactory.h"
#include "Ufileio.h"

namespace {
// Points the factory at a temporary program folder and a temporary user data
// folder, and puts everything back afterwards.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        FreeFactory();
        FDataHome.emplace("XDG_DATA_HOME", FDir.Path() + "data");
        mkdir(AppDir().c_str(), 0755);
        SetAppDirectoryOverride(AppDir());
    }
    void TearDown() override {
        FreeFactory();
        SetAppDirectoryOverride("");
        FDataHome.reset();
    }
    std::string AppDir() const { return FDir.Path() + "app/"; }
    std::string DataList() const { return FDir.Path() + "data/halvorix/images.lst"; }

    TempDir FDir;
    std::optional<ScopedEnv> FDataHome;
};

bool Exists(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}
}  // namespace

TEST_F(FactoryTest, OneFactoryUntilFreed) {
    TFactory *factory = GetFactory();
    EXPECT_EQ(GetFactory(), factory);
    EXPECT_EQ(factory->GetImagesList(), factory->GetImagesList());
    FreeFactory();
    FreeFactory();  // nothing left to free
    EXPECT_NE(GetFactory(), nullptr);
}

// Writers killed in other runs left their temporary files beside the list; the
// first load removes those a minute old, and only those.
TEST_F(FactoryTest, TheFirstLoadRemovesOldLeftoversBesideTheList) {
    const time_t now = ::time(nullptr);
    const std::vector<TLeftover> files = {
        {".images.lst.tmp-4242-1", now - 120, false},
        {".images.lst.tmp-4242-2", now, true},
        {"images.lst~", now - 120, true},  // the user's own
    };
    ASSERT_TRUE(WriteLeftovers(AppDir(), files));
    GetFactory()->GetImagesList();
    for (const auto &f : files) EXPECT_EQ(Exists(AppDir() + f.name), f.kept) << f.name;
}

TEST_F(FactoryTest, FirstRunStartsEmptyAndLeavesAnEmptyListFile) {
    EXPECT_EQ(GetFactory()->GetListFileName(), AppDir() + "images.lst");
    EXPECT_EQ(GetFactory()->GetImagesList()->GetCount(), 0);
    EXPECT_FALSE(Exists(AppDir() + "images.lst"));  // written only at the end
    FreeFactory();
    ASSERT_TRUE(Exists(AppDir() + "images.lst"));
    EXPECT_EQ(ReadBytes(AppDir() + "images.lst"), "");
}

// A list file the catalogue could read only in part (memory ran out) stays as
// it was: the list written back would lack the rest of its pictures.
TEST_F(FactoryTest, AListFileReadOnlyInPartIsLeftAsItWas) {
    class TFailingFactory : public TFactory {
        std::unique_ptr<TImagesList> MakeImagesList() override { return std::make_unique<TFailingLoadList>("b.png"); }
    };
    std::string text;
    for (const char *name : {"a.png", "b.png"}) {
        ASSERT_TRUE(WritePicture(FDir.File(name), 4, 4));
        text += FDir.File(name) + "\t4x4\t1\r\n";
    }
    ASSERT_TRUE(WriteBytes(AppDir() + "images.lst", text));
    {
        TCountingPool pool(2);
        TFailingFactory factory;
        factory.SetWorkPool(&pool);
        TImagesList *list = factory.GetImagesList();
        EXPECT_EQ(&list->WorkPool(), &pool);
        EXPECT_EQ(list->GetCount(), 0);
        ASSERT_NE(list->Add(FDir.File("a.png")), nullptr);
        EXPECT_FALSE(factory.SaveImagesList());
        ASSERT_TRUE(factory.LastWriteFailure());
        EXPECT_EQ(factory.LastWriteFailure()->file, AppDir() + "images.lst");
        EXPECT_EQ(factory.LastWriteFailure()->reason, "out of memory while reading it");
    }
    EXPECT_EQ(ReadBytes(AppDir() + "images.lst"), text);
}

TEST_F(FactoryTest, NoListFileWhenTheCatalogueWasNeverAskedFor) {
    GetFactory();
    FreeFactory();
    EXPECT_FALSE(Exists(AppDir() + "images.lst"));
}

TEST_F(FactoryTest, LoadsOnFirstUseAndWritesBackAtTheEnd) {
    ASSERT_TRUE(WritePicture(FDir.File("kept.png"), 8, 6));
    ASSERT_TRUE(WritePicture(FDir.File("added.jpg"), 4, 4));
    ASSERT_TRUE(WriteBytes(AppDir() + "images.lst",
                           FDir.File("kept.png") + "\t1x1\t1\r\n" + FDir.File("gone.png") + "\t1x1\t1\r\n"));
    TImagesList *list = GetFactory()->GetImagesList();
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_NE(list->Add(FDir.File("added.jpg")), nullptr);
    FreeFactory();
    EXPECT_EQ(ReadBytes(AppDir() + "images.lst"),
              FDir.File("added.jpg") + "\t4x4\t" + std::to_string(FileSizeOf(FDir.File("added.jpg"))) +
                  "\r\n" + FDir.File("kept.png") + "\t8x6\t" +
                  std::to_string(FileSizeOf(FDir.File("kept.png"))) + "\r\n");
}

TEST_F(FactoryTest, ListMovesToTheUserDataFolderWhenTheProgramFolderTakesNoFiles) {
    // A path through a plain file cannot take files even for root.
    ASSERT_TRUE(WriteBytes(FDir.File("plainfile"), "x"));
    const std::string blocked = FDir.File("plainfile") + "/";
    EXPECT_EQ(ListFileNameFor(AppDir()), AppDir() + "images.lst");
    EXPECT_EQ(ListFileNameFor(blocked), DataList());
    EXPECT_EQ(ListFileNameFor(FDir.File("missing/")), DataList());
    EXPECT_EQ(ListFileNameFor(""), DataList());
    // Root writes into read-only folders: the program runs as an ordinary user.
    chmod(FDir.Path().c_str(), 0755);
    chmod(AppDir().c_str(), 0777);
    EXPECT_TRUE(InChildWithoutRoot([&] { return ListFileNameFor(AppDir()) == AppDir() + "images.lst"; }));
    chmod(AppDir().c_str(), 0555);
    EXPECT_TRUE(InChildWithoutRoot([&] { return ListFileNameFor(AppDir()) == DataList(); }));
    chmod(AppDir().c_str(), 0755);

    // The data folder is made when the list is written, and read at the next start.
    ASSERT_TRUE(WritePicture(FDir.File("p.png"), 3, 2));
    SetAppDirectoryOverride(blocked);
    EXPECT_EQ(GetFactory()->GetListFileName(), DataList());
    GetFactory()->GetImagesList()->Add(FDir.File("p.png"));
    FreeFactory();
    EXPECT_EQ(ReadBytes(DataList()),
              FDir.File("p.png") + "\t3x2\t" + std::to_string(FileSizeOf(FDir.File("p.png"))) + "\r\n");
    EXPECT_EQ(GetFactory()->GetImagesList()->GetCount(), 1);
}

// An installed program's bin folder is shared: whether root or the user may
// write there (cmake --install --prefix ~/.local), the list is the user's own.
TEST_F(FactoryTest, AnInstalledProgramKeepsItsListInTheUserDataFolder) {
    for (const std::string prefix : {"local", "usr"}) {
        const std::string bin = FDir.File(prefix + "/bin/");
        ASSERT_TRUE(MakeDirectories(bin));
        ASSERT_TRUE(MakeDirectories(FDir.File(prefix + "/share/applications")));
        EXPECT_EQ(ListFileNameFor(bin), bin + "images.lst") << "not installed yet";
        ASSERT_TRUE(WriteBytes(FDir.File(prefix + "/share/applications/org.halvorix.Halvorix.desktop"), "x"));
        EXPECT_TRUE(IsInstalledProgramFolder(bin));
        EXPECT_EQ(ListFileNameFor(bin), DataList()) << prefix;
    }
    // The folders an install and the package put the program in, as the build knows them.
    for (const char *bin : {HALVORIX_INSTALL_BINDIR, HALVORIX_PACKAGE_BINDIR}) {
        EXPECT_TRUE(IsInstalledProgramFolder(std::string(bin) + "/")) << bin;
        EXPECT_EQ(ListFileNameFor(std::string(bin) + "/"), DataList()) << bin;
    }
    EXPECT_FALSE(IsInstalledProgramFolder(AppDir()));

    // The list an earlier version left beside the installed program is the start.
    const std::string bin = FDir.File("local/bin/");
    ASSERT_TRUE(WritePicture(FDir.File("p.png"), 3, 2));
    ASSERT_TRUE(WriteBytes(bin + "images.lst", FDir.File("p.png") + "\t3x2\t1\r\n"));
    SetAppDirectoryOverride(bin);
    EXPECT_EQ(GetFactory()->GetImagesList()->GetCount(), 1);
    FreeFactory();
    EXPECT_TRUE(Exists(DataList()));
}

TEST_F(FactoryTest, UserDataFolderFollowsTheBaseDirectoryRules) {
    const std::string blocked = FDir.File("missing/");
    const ScopedEnv home("HOME", FDir.Path() + "home");
    FDataHome->Set(std::nullopt);
    EXPECT_EQ(ListFileNameFor(blocked), FDir.Path() + "home/.local/share/halvorix/images.lst");
    FDataHome->Set("relative/data");  // not absolute: ignored
    EXPECT_EQ(ListFileNameFor(blocked), FDir.Path() + "home/.local/share/halvorix/images.lst");
    FDataHome->Set("");
    EXPECT_EQ(ListFileNameFor(blocked), FDir.Path() + "home/.local/share/halvorix/images.lst");
}

TEST_F(FactoryTest, AListThatCannotBeReadIsNotReplacedAtTheEnd) {
    ASSERT_TRUE(WritePicture(FDir.File("p.png"), 3, 2));
    const std::string list = AppDir() + "images.lst";
    const std::string content = FDir.File("p.png") + "\t3x2\t1\r\n";
    ASSERT_TRUE(WriteBytes(list, content));
    // Root reads any file, so the run happens in a child without root's rights.
    chmod(FDir.Path().c_str(), 0777);
    chmod(AppDir().c_str(), 0777);
    chmod(list.c_str(), 0);
    EXPECT_TRUE(InChildWithoutRoot([&] {
        TImagesList *catalogue = GetFactory()->GetImagesList();
        const bool empty = catalogue->GetCount() == 0;
        catalogue->Add(FDir.File("p.png"));
        FreeFactory();
        return empty;
    }));
    chmod(list.c_str(), 0644);
    EXPECT_EQ(ReadBytes(list), content);

    // Readable again, it loads and is written back as usual.
    EXPECT_EQ(GetFactory()->GetImagesList()->GetCount(), 1);
    FreeFactory();
    EXPECT_EQ(ReadBytes(list),
              FDir.File("p.png") + "\t3x2\t" + std::to_string(FileSizeOf(FDir.File("p.png"))) + "\r\n");
}

TEST_F(FactoryTest, AFifoNamedLikeTheListNeitherStopsTheStartNorIsReplaced) {
    const std::string list = AppDir() + "images.lst";
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
    // No one writes to it: a blocking open would wait for ever.
    EXPECT_EQ(RunInChild([] {
                  const bool empty = GetFactory()->GetImagesList()->GetCount() == 0;
                  FreeFactory();
                  return empty ? 0 : 1;
              }),
              0);
    struct stat st {};
    ASSERT_EQ(lstat(list.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(FactoryTest, AListBesideAProgramInAReadOnlyFolderIsTheStartOfTheUsersOwn) {
    ASSERT_TRUE(WritePicture(FDir.File("p.png"), 3, 2));
    ASSERT_TRUE(WritePicture(FDir.File("q.png"), 5, 4));
    const std::string installed = AppDir() + "images.lst";
    const std::string content = FDir.File("p.png") + "\t1x1\t1\r\n";
    ASSERT_TRUE(WriteBytes(installed, content));
    // Root writes into read-only folders, so the runs happen as an ordinary user.
    chmod(FDir.Path().c_str(), 0777);
    chmod(AppDir().c_str(), 0555);
    const auto run = [&](const char *add) {
        return RunInChild([&] {
            if (!BecomeOrdinaryUser()) return 10;
            if (GetFactory()->GetListFileName() != DataList()) return 11;
            const int count = GetFactory()->GetImagesList()->GetCount();
            if (add) GetFactory()->GetImagesList()->Add(FDir.File(add));
            FreeFactory();
            return count;
        });
    };
    EXPECT_EQ(run("q.png"), 1);  // read from beside the program
    const std::string saved = ReadBytes(DataList());
    EXPECT_EQ(saved, FDir.File("p.png") + "\t3x2\t" + std::to_string(FileSizeOf(FDir.File("p.png"))) + "\r\n" +
                         FDir.File("q.png") + "\t5x4\t" + std::to_string(FileSizeOf(FDir.File("q.png"))) + "\r\n");
    EXPECT_EQ(ReadBytes(installed), content);
    // From now on the user's own list is the one read.
    EXPECT_EQ(run(nullptr), 2);
    chmod(AppDir().c_str(), 0755);
}
