// The test's registry on Windows: the real one. What the tests make lies below
// HKEY_CURRENT_USER\Software\Ruvo and in the Run key's "Vizirodu" value; both are
// removed before and after each test, and must not be there on a machine where
// the program is in use (the tests run in a temporary Wine prefix).
#include "RegistryFixture.h"

#include <vector>

namespace {

const char *const RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

void Clean() {
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Ruvo");
    HKEY run;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
        RegDeleteValueA(run, RegistryFixture::RunValue.c_str());
        RegCloseKey(run);
    }
}

bool StoredValue(const std::string &key, const std::string &name, DWORD &type, std::string &data) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    LONG r = RegQueryValueExA(h, name.c_str(), nullptr, &type, nullptr, &size);
    if (r == ERROR_SUCCESS) {
        data.assign(size, '\0');
        r = RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &size);
        data.resize(size);
    }
    RegCloseKey(h);
    return r == ERROR_SUCCESS;
}

}  // namespace

const std::string RegistryFixture::Base = "Software\\Ruvo";
const std::string RegistryFixture::RunValue = "Vizirodu";

void RegistryFixture::SetUp() { Clean(); }

void RegistryFixture::TearDown() { Clean(); }

void RegistryFixture::Plant(const std::string &key, const std::string &name, uint32_t type,
                            const std::string &data) {
    HKEY h;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    std::string bytes = data;
    if (type == REG_SZ || type == REG_EXPAND_SZ) bytes += '\0';
    const LONG r = RegSetValueExA(h, name.c_str(), 0, type, reinterpret_cast<const BYTE *>(bytes.data()),
                                  DWORD(bytes.size()));
    RegCloseKey(h);
    ASSERT_EQ(r, ERROR_SUCCESS);
}

bool RegistryFixture::Stored(const std::string &key, const std::string &name, uint32_t &type,
                             std::string &data) {
    DWORD t = REG_NONE;
    if (!StoredValue(key, name, t, data)) return false;
    type = t;
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty() && data.back() == '\0') data.pop_back();
    return true;
}

bool RegistryFixture::KeyStored(const std::string &key) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

bool RegistryFixture::Untouched() {
    uint32_t type;
    std::string data;
    return !KeyStored(Base) && !Stored(RunKey, RunValue, type, data);
}

std::string RegistryFixture::UnopenableKey() {
    // A key name is at most 255 characters long.
    return Base + "\\" + std::string(300, 'k');
}
