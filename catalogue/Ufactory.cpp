#include "Ufactory.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Ufileio.h"

namespace {
// Defined before the factory so that it outlives the factory's destruction at exit.
std::string gAppDirectoryOverride;
std::unique_ptr<TFactory> gFactory;

std::string UserDataDirectory() {
    // Relative values are to be ignored, as the base directory rules say.
    const char *xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg);
    const char *home = std::getenv("HOME");
    std::string base;
    if (home && home[0] == '/') {
        base = home;
    } else if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        base = pw->pw_dir;
    }
    return base + "/.local/share";
}

// Creates every missing directory of path (which ends with "/").
void MakeDirectories(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}
}  // namespace

std::string ListFileNameFor(const std::string &appDirectory) {
    if (!appDirectory.empty() && ::access(appDirectory.c_str(), W_OK | X_OK) == 0)
        return appDirectory + "images.lst";
    return UserDataDirectory() + "/halvorix/images.lst";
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
        const std::string fileName = GetListFileName();
        struct stat st {};
        FKeepListFile = !FImagesList->Load(fileName) && ::stat(fileName.c_str(), &st) == 0;
    }
    return FImagesList.get();
}

std::string TFactory::GetListFileName() {
    return ListFileNameFor(gAppDirectoryOverride.empty() ? GetAppDirectory() : gAppDirectoryOverride);
}

TFactory *GetFactory() {
    if (!gFactory) gFactory = std::make_unique<TFactory>();
    return gFactory.get();
}

bool HasFactory() { return gFactory != nullptr; }

void FreeFactory() { gFactory.reset(); }
