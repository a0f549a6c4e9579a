// The test's registry outside Windows: XDG_CONFIG_HOME points into a temporary
// folder; values are planted into the hive file or the autostart folder directly.
#include "RegistryFixture.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "ScopedEnv.h"
#include "Uautostartentry.h"
#include "Uregistryhive.h"

namespace {

const std::string RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Decides for Plant and Stored whether a value lives in an autostart file or in the hive;
// normalising first lets other spellings of the path match.
bool IsRunKey(const std::string &key) { return SameRegistryName(NormaliseKeyPath(key), RunKey); }

// Read afresh on each call, so the paths follow UnopenableKey's change. The variable must be set,
// as it is between SetUp and TearDown.
std::string ConfigHome() { return std::getenv("XDG_CONFIG_HOME"); }
std::string HiveFile() { return ConfigHome() + "/halvorix/HKEY_CURRENT_USER.reg"; }
std::string AutostartFile(const std::string &name) { return ConfigHome() + "/autostart/" + name + ".desktop"; }

// The configuration folder for the running test, put back after it.
std::optional<ScopedEnv> FConfigHome;

}  // namespace

const std::string RegistryFixture::Base = "Software\\Ruvo";
const std::string RegistryFixture::RunValue = "Vizirodu";

// Names the folder without making it, which Untouched relies on.
void RegistryFixture::SetUp() { FConfigHome.emplace("XDG_CONFIG_HOME", FDir.File("config")); }

// The holder is static and outlives the fixture, so it has to be emptied here to put the old value
// back.
void RegistryFixture::TearDown() { FConfigHome.reset(); }

void RegistryFixture::Plant(const std::string &key, const std::string &name, uint32_t type,
                            const std::string &data) {
    if (IsRunKey(key)) {
        ASSERT_EQ(type, REG_SZ);
        std::filesystem::create_directories(ConfigHome() + "/autostart");
        ASSERT_TRUE(WriteBytes(AutostartFile(name), FormatAutostartEntry(data)));
        return;
    }
    std::filesystem::create_directories(ConfigHome() + "/halvorix");
    // The whole hive is read, changed and written back, so values planted earlier stay.
    THive hive = ParseHive(ReadBytes(HiveFile())).hive;
    THive::SetValue(hive.Ensure(NormaliseKeyPath(key)), THiveValue{name, type, data});
    ASSERT_TRUE(WriteBytes(HiveFile(), FormatHive(hive)));
}

bool RegistryFixture::Stored(const std::string &key, const std::string &name, uint32_t &type,
                             std::string &data) {
    if (IsRunKey(key)) {
        // Set even when the entry cannot be parsed and the result is false.
        type = REG_SZ;
        return ParseAutostartEntry(ReadBytes(AutostartFile(name)), data);
    }
    const THive hive = ParseHive(ReadBytes(HiveFile())).hive;
    const THive::TValues *values = hive.Find(NormaliseKeyPath(key));
    const THiveValue *value = values ? THive::FindValue(*values, name) : nullptr;
    // A missing key and a missing value end alike, with type and data left as they were.
    if (!value) return false;
    type = value->type;
    data = value->data;
    return true;
}

bool RegistryFixture::KeyStored(const std::string &key) {
    return ParseHive(ReadBytes(HiveFile())).hive.Find(NormaliseKeyPath(key)) != nullptr;
}

// Even an empty configuration folder counts as a write.
bool RegistryFixture::Untouched() { return !std::filesystem::exists(ConfigHome()); }

std::string RegistryFixture::UnopenableKey() {
    // The configuration folder cannot be made: its parent is a regular file.
    WriteBytes(FDir.File("plain"), "x");
    // Moves every later path of this fixture too; TearDown still restores the value from before
    // SetUp. The key returned has an ordinary name: only the folder stops it.
    FConfigHome->Set(FDir.File("plain/config"));
    return Base + "\\Glarin";
}
