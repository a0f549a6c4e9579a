// A write of one of the program's files that failed: which file, and the
// system's reason ("No space left on device"). Savers that never raise keep the
// last one, so whoever asked for the save can tell the user.
#pragma once

#include <string>

struct TWriteFailure {
    std::string file;
    std::string reason;
    bool operator==(const TWriteFailure &other) const = default;
};
