// What the file layer does alike on every system.
#include "Ufilesystem.h"

#include <mutex>
#include <set>

namespace {

bool AllDigits(const std::string &s, size_t from, size_t to) {
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

bool IsTemporaryFileName(const std::string &name) {
    static const std::string kMark = ".tmp-";
    const size_t mark = name.rfind(kMark);
    // A dot, the target's name (at least one character), the mark, then digits,
    // a dash and digits to the end.
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
    const size_t dash = name.find('-', mark + kMark.size());
    return dash != std::string::npos && AllDigits(name, mark + kMark.size(), dash) &&
           AllDigits(name, dash + 1, name.size());
}

void RemoveLeftoverTemporariesOnce(const std::string &folder) {
    static std::mutex guard;
    static std::set<std::string> swept;
    {
        const std::lock_guard<std::mutex> lock(guard);
        if (!swept.insert(folder).second) return;
    }
    RemoveLeftoverTemporaries(folder);
}
