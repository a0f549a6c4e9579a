// A private configuration folder per test: XDG_CONFIG_HOME points into a
// temporary folder, so the hive and the autostart entries are real files there.
// XDG_CACHE_HOME too, so the preview's thumbnails stay out of the user's cache.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <sys/stat.h>

#include "ScopedEnv.h"
#include "TestSupport.h"
#include "Uregistry.h"

class XdgConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetConfigHome(FDir.File("config"));
        FCacheHome.emplace("XDG_CACHE_HOME", CacheHome());
    }
    void TearDown() override {
        SetColorSchemeProvider({});
        FConfigHome.reset();
        FCacheHome.reset();
    }
    std::string CacheHome() const { return FDir.File("cache"); }

    void SetConfigHome(const std::string &path) {
        FConfig = path;
        if (FConfigHome)
            FConfigHome->Set(path);
        else
            FConfigHome.emplace("XDG_CONFIG_HOME", path);
    }
    const std::string &Config() const { return FConfig; }
    std::string HiveFile() const { return FConfig + "/halvorix/HKEY_CURRENT_USER.reg"; }
    std::string BadFile() const { return HiveFile() + ".bad"; }
    std::string AutostartFile(const std::string &name) const {
        return FConfig + "/autostart/" + name + ".desktop";
    }
    std::string Hive() const { return ReadBytes(HiveFile()); }
    // Puts a hive file in place, making the folders.
    void PutHive(const std::string &bytes) {
        MakeFolder(FConfig);
        MakeFolder(FConfig + "/halvorix");
        ASSERT_TRUE(WriteBytes(HiveFile(), bytes));
    }
    void PutAutostart(const std::string &name, const std::string &bytes) {
        MakeFolder(FConfig);
        MakeFolder(FConfig + "/autostart");
        ASSERT_TRUE(WriteBytes(AutostartFile(name), bytes));
    }
    static void MakeFolder(const std::string &path) { ::mkdir(path.c_str(), 0700); }
    static bool Exists(const std::string &path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    static ino_t Inode(const std::string &path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // Removed with its contents when the fixture is destroyed, which is after TearDown.
    TempDir FDir;

private:
    std::string FConfig;
    std::optional<ScopedEnv> FConfigHome, FCacheHome;
};
