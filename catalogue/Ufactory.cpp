#include "Ufactory.h"

#include "Ufileio.h"

namespace {
// Defined before the factory so that it outlives the factory's destruction at exit.
std::string gAppDirectoryOverride;
std::unique_ptr<TFactory> gFactory;

std::string AppDirectory() { return gAppDirectoryOverride.empty() ? GetAppDirectory() : gAppDirectoryOverride; }
}  // namespace

std::string ListFileNameFor(const std::string &appDirectory) {
    if (FolderTakesNewFiles(appDirectory)) return appDirectory + "images.lst";
    return UserDataHome() + "/halvorix/images.lst";
}

void SetAppDirectoryOverride(const std::string &directory) { gAppDirectoryOverride = directory; }

TFactory::~TFactory() { SaveImagesList(); }

bool TFactory::SaveImagesList() {
    if (!FImagesList || FKeepListFile) return false;
    const std::string fileName = GetListFileName();
    MakeDirectories(ExtractFilePath(fileName));
    const bool written = FImagesList->Save(fileName);
    if (written)
        FWriteFailure.reset();
    else
        FWriteFailure = TWriteFailure{fileName, LastFileError()};
    // A pipe or a device has no word of the system's for it.
    if (!written && FileKindOf(fileName) == TFileKind::Other) FWriteFailure->reason = "not a regular file";
    if (FWriteObserver) FWriteObserver(FWriteFailure);
    return written;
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
