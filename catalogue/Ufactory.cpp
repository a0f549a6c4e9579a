#include "Ufactory.h"

#include "Ufileio.h"

namespace {
// Defined before the factory so that it outlives the factory's destruction at exit.
std::string gAppDirectoryOverride;
std::unique_ptr<TFactory> gFactory;

std::string AppDirectory() { return gAppDirectoryOverride.empty() ? GetAppDirectory() : gAppDirectoryOverride; }
}  // namespace

// An installed program's folder is shared by every user of it (and by other
// programs): its list is the user's, whatever the folder allows. Installed means
// in the bin folder of the prefix it was built for or of its package, or in a bin
// folder that an install with another prefix filled, as the applications-menu
// entry installed beside it tells.
bool IsInstalledProgramFolder(const std::string &appDirectory) {
    for (const char *bin : {HALVORIX_INSTALL_BINDIR, HALVORIX_PACKAGE_BINDIR})
        if (appDirectory == std::string(bin) + "/") return true;
    return FileExists(appDirectory + "../share/applications/" HALVORIX_APP_ID ".desktop");
}

std::string ListFileNameFor(const std::string &appDirectory) {
    if (!IsInstalledProgramFolder(appDirectory) && FolderTakesNewFiles(appDirectory))
        return appDirectory + "images.lst";
    return UserDataHome() + "/halvorix/images.lst";
}

void SetAppDirectoryOverride(const std::string &directory) { gAppDirectoryOverride = directory; }

TFactory::~TFactory() { SaveImagesList(); }

bool TFactory::SaveImagesList() {
    if (!FImagesList || FKeepListFile) return false;
    const std::string fileName = GetListFileName();
    MakeDirectories(ExtractFilePath(fileName));
    return FImagesList->Save(fileName);
}

TImagesList *TFactory::GetImagesList() {
    if (!FImagesList) {
        FImagesList = std::make_unique<TImagesList>();
        std::string fileName = GetListFileName();
        // Until the user has a list of his own, the one beside a program in a
        // read-only folder (put there by whoever installed it) is the start.
        const std::string appDirectory = AppDirectory();
        if (!FileExists(fileName) && !appDirectory.empty()) fileName = appDirectory + "images.lst";
        FKeepListFile = !FImagesList->Load(fileName) && FileExists(fileName);
    }
    return FImagesList.get();
}

std::string TFactory::GetListFileName() {
    return ListFileNameFor(AppDirectory());
}

TFactory *GetFactory() {
    if (!gFactory) gFactory = std::make_unique<TFactory>();
    return gFactory.get();
}

bool HasFactory() { return gFactory != nullptr; }

void FreeFactory() { gFactory.reset(); }
