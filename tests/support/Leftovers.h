// Files that killed writers leave behind, made for a test of their removal:
// each with its name, its age and whether the removal must keep it. POSIX.
#pragma once

#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "TestSupport.h"

struct TLeftover {
    std::string name;
    time_t when;  // its modification time
    bool kept;    // the removal must leave it
};

// Writes each file in folder (ending with "/"), dated; false when one fails.
inline bool WriteLeftovers(const std::string &folder, const std::vector<TLeftover> &files) {
    for (const TLeftover &f : files) {
        const utimbuf times{f.when, f.when};
        if (!WriteBytes(folder + f.name, "x") || ::utime((folder + f.name).c_str(), &times) != 0) return false;
    }
    return true;
}
