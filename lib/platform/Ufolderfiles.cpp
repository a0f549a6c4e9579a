/*
 * Tells folders from files and lists the files directly inside a folder, once for Windows and once
 * for POSIX. FilesInFolder puts the folder before each name with WithDelimiter and sorts the
 * result, as the system promises no order.
 */
#include "Ufolderfiles.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {
#ifdef _WIN32
constexpr char kDelimiter = '\\';
#else
constexpr char kDelimiter = '/';
#endif

std::string WithDelimiter(const std::string &folder) {
    if (!folder.empty() && folder.back() == kDelimiter) return folder;
    return folder + kDelimiter;
}
}  // namespace

#ifdef _WIN32
bool IsFolder(const std::string &path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> FilesInFolder(const std::string &folder) {
    const std::string base = WithDelimiter(folder);
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((base + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return {};
    do {
        // In a do-while, continue goes on to the loop's condition, so the next entry is still
        // fetched.
        if (data.cFileName[0] == '.' || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // The names share one prefix, so sorting them bare gives the same order as sorting the full
    // paths.
    std::sort(names.begin(), names.end());
    for (std::string &name : names) name = base + name;
    return names;
}
#else
bool IsFolder(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> FilesInFolder(const std::string &folder) {
    const std::string base = WithDelimiter(folder);
    DIR *dir = ::opendir(base.c_str());
    if (!dir) return {};
    std::vector<std::string> paths;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = base + entry->d_name;
        struct stat st {};
        // stat follows links, so a link to a file is kept, while a broken link fails and is left
        // out.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) paths.push_back(std::move(path));
    }
    ::closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}
#endif
