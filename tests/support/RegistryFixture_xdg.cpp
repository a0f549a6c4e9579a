// The test's registry outside Windows: XDG_CONFIG_HOME points into a temporary
// folder; values are planted into the hive file or the autostart folder directly.
#include "RegistryFixture.h"

#include <cstdlib>
#include <filesystem>

#include "Uautostartentry.h"
#include "Uregistryhive.h"

namespace {

const std::string RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Decides for Plant and Stored where a value lives: Run values are autostart files, all others go
// into the hive file.
bool IsRunKey(const std::string &key) { return SameRegistryName(NormaliseKeyPath(key), RunKey); }

// Needs the variable to be set, since a std::string cannot be made from null; SetUp sees to that.
// It is read afresh on each call, so the paths below follow when UnopenableKey changes it.
std::string ConfigHome() { return std::getenv("XDG_CONFIG_HOME"); }
std::string HiveFile() { return ConfigHome() + "/halvorix/HKEY_CURRENT_USER.reg"; }
std::string AutostartFile(const std::string &name) { return ConfigHome() + "/autostart/" + name + ".desktop"; }

std::string FOldConfig;
// Tells a variable that was unset from one that was set but empty, so TearDown can restore either
// state.
bool FHadConfig = false;

}  // namespace

const std::string RegistryFixture::Base = "Software\\Ruvo";
const std::string RegistryFixture::RunValue = "Vizirodu";

void RegistryFixture::SetUp() {
    const char *old = std::getenv("XDG_CONFIG_HOME");
    FHadConfig = old != nullptr;
    FOldConfig = old ? old : "";
    // The folder is only named here, not made; Untouched relies on that.
    setenv("XDG_CONFIG_HOME", FDir.File("config").c_str(), 1);
}

void RegistryFixture::TearDown() {
    if (FHadConfig)
        setenv("XDG_CONFIG_HOME", FOldConfig.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

void RegistryFixture::Plant(const std::string &key, const std::string &name, uint32_t type,
                            const std::string &data) {
    if (IsRunKey(key)) {
        // An autostart file has no place for a type, so only plain strings can be planted in the
        // Run key.
        ASSERT_EQ(type, REG_SZ);
        std::filesystem::create_directories(ConfigHome() + "/autostart");
        ASSERT_TRUE(WriteBytes(AutostartFile(name), FormatAutostartEntry(data)));
        return;
    }
    std::filesystem::create_directories(ConfigHome() + "/halvorix");
    // The present hive is parsed first and written back whole, so values planted earlier stay.
    // Before the first Plant there is no file, and ReadBytes gives empty bytes to parse.
    THive hive = ParseHive(ReadBytes(HiveFile())).hive;
    THive::SetValue(hive.Ensure(NormaliseKeyPath(key)), THiveValue{name, type, data});
    ASSERT_TRUE(WriteBytes(HiveFile(), FormatHive(hive)));
}

bool RegistryFixture::Stored(const std::string &key, const std::string &name, uint32_t &type,
                             std::string &data) {
    if (IsRunKey(key)) {
        type = REG_SZ;
        return ParseAutostartEntry(ReadBytes(AutostartFile(name)), data);
    }
    const THive hive = ParseHive(ReadBytes(HiveFile())).hive;
    const THive::TValues *values = hive.Find(NormaliseKeyPath(key));
    // A missing key and a missing value both end as null here, and so as false.
    const THiveValue *value = values ? THive::FindValue(*values, name) : nullptr;
    if (!value) return false;
    type = value->type;
    data = value->data;
    return true;
}

bool RegistryFixture::KeyStored(const std::string &key) {
    return ParseHive(ReadBytes(HiveFile())).hive.Find(NormaliseKeyPath(key)) != nullptr;
}

// Holds as long as nobody has made the configuration folder, which both the hive and the autostart
// files need. A Plant call makes it too.
bool RegistryFixture::Untouched() { return !std::filesystem::exists(ConfigHome()); }

std::string RegistryFixture::UnopenableKey() {
    // The configuration folder cannot be made: its parent is a regular file.
    WriteBytes(FDir.File("plain"), "x");
    setenv("XDG_CONFIG_HOME", FDir.File("plain/config").c_str(), 1);
    return Base + "\\Glarin";
}
