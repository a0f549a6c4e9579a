// A registry of the test's own, on whatever system the tests run: outside
// Windows a private configuration folder (the hive file and the autostart
// folder in a temporary folder); on Windows the user's real registry, with the
// keys and values the tests use removed before and after each test. The
// registry cases shared by every backend are written against this fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestSupport.h"
#include "Uregistry.h"
#include "Usysutils_run.h"

class RegistryFixture : public ::testing::Test {
public:
    // Every key the shared cases make lies below this one.
    static const std::string Base;  // "Software\Ruvo"
    // The Run entry's value name.
    static const std::string RunValue;  // "Vizirodu"

protected:
    void SetUp() override;
    void TearDown() override;

    // Puts a value of any registry type in place without the store (making its
    // key); strings are given without their terminating NUL.
    void Plant(const std::string &key, const std::string &name, uint32_t type, const std::string &data);
    // What is stored, read without the store; false when there is no such value.
    bool Stored(const std::string &key, const std::string &name, uint32_t &type, std::string &data);
    bool KeyStored(const std::string &key);
    // Nothing at all has been written since the test began.
    bool Untouched();
    // A key below Base that can be neither opened nor made.
    std::string UnopenableKey();

    TempDir FDir;
};

// The program's path the Run entry is written with, for one test (paths with
// blanks, as programs on Windows often have).
class ProgramPathOverride {
public:
    explicit ProgramPathOverride(std::string path) {
        SetProgramPathSource([path] { return path; });
    }
    ~ProgramPathOverride() { SetProgramPathSource({}); }
    ProgramPathOverride(const ProgramPathOverride &) = delete;
    ProgramPathOverride &operator=(const ProgramPathOverride &) = delete;
};
