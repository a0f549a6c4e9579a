/*
 * Runs a check in a child process that has given up root's rights.
 */
#include "ChildProcess.h"

#include "TestSupport.h"

bool InChildWithoutRoot(const std::function<bool()> &check) {
    // Only exit status 0 counts: a failed check (1), rights not given up (2) and a killed child
    // (-1) all give false.
    return RunInChild([&] { return BecomeOrdinaryUser() ? (check() ? 0 : 1) : 2; }) == 0;
}
