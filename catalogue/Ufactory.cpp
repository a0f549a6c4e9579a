#include "Ufactory.h"

#include "Ufileio.h"

#include <new>

namespace {
// Why the file could not be read or written, the moment after it failed. A pipe
// or a device has no word of the system's for it.
std::string FailureReason(const std::string &fileName) {
    const std::string reason = LastFileError();
    return FileKindOf(fileName) == TFileKind::Other ? std::string("not a regular file") : reason;
}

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
    if (!FImagesList) return false;
    bool written = false;
    if (FKeepListFile) {
        // Not written, and the user is to know it: the changes of this run are not kept.
        FWriteFailure = FUnreadFile;
    } else {
        const std::string fileName = GetListFileName();
        MakeDirectories(ExtractFilePath(fileName));
        written = FImagesList->Save(fileName);
        if (written)
            FWriteFailure.reset();
        else
            FWriteFailure = TWriteFailure{fileName, FailureReason(fileName)};
    }
    if (FWriteObserver) FWriteObserver(FWriteFailure);
    return written;
}

TImagesList *TFactory::GetImagesList() {
    if (!FImagesList) {
        FImagesList = MakeImagesList();
        std::string fileName = GetListFileName();
        // The first load is the program's start: what writers of the list killed
        // in a save left beside it goes.
        RemoveLeftoverTemporariesOnce(ExtractFilePath(fileName));
        // Until the user has a list of his own, the one beside a program in a
        // read-only folder (put there by whoever installed it) is the start.
        const std::string appDirectory = AppDirectory();
        if (!FileExists(fileName) && !appDirectory.empty()) fileName = appDirectory + "images.lst";
        FImagesList->SetWorkPool(FWorkPool);
        try {
            if (!FImagesList->Load(fileName)) {
                const std::string reason = FailureReason(fileName);
                FKeepListFile = FileExists(fileName);
                FUnreadFile = TWriteFailure{fileName, reason};
            }
        } catch (const std::bad_alloc &) {
            KeepUnreadListFile(fileName, "out of memory while reading it");
        } catch (...) {
            KeepUnreadListFile(fileName, "not read in full");
        }
    }
    return FImagesList.get();
}

// Read only in part: writing the list back would lose the rest of the file's
// pictures.
void TFactory::KeepUnreadListFile(const std::string &fileName, const char *reason) {
    FImagesList->Clear();
    FKeepListFile = true;
    FUnreadFile = TWriteFailure{fileName, reason};
}

void TFactory::SetWorkPool(TWorkPool *pool) {
    FWorkPool = pool;
    if (FImagesList) FImagesList->SetWorkPool(pool);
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
