#include "Usaferegistry.h"

#include <cstring>

// Every operation catches everything (std::bad_alloc included): the callers rely
// on nothing ever coming out of here.

TSafeRegistry::TSafeRegistry(HKEY rootKey) : FRootKey(rootKey) {}

TSafeRegistry::~TSafeRegistry() = default;

TRegistryStore &TSafeRegistry::Registry() {
    if (!FRegistry) {
        auto store = CreateRegistryStore();
        store->SetRootKey(FRootKey);
        FRegistry = std::move(store);
    }
    return *FRegistry;
}

void TSafeRegistry::SetAccess(uint32_t mask) {
    try {
        if (GetAccess() == mask) return;
        Registry().SetAccess(mask);
        FValid = true;
    } catch (...) {
        FValid = false;
    }
}

uint32_t TSafeRegistry::GetAccess() {
    try {
        return Registry().GetAccess();
    } catch (...) {
        return 0;
    }
}

void TSafeRegistry::SetRootKey(HKEY root) {
    try {
        if (GetRootKey() == root) return;
        Registry().SetRootKey(root);
        FValid = true;
    } catch (...) {
        FValid = false;
    }
}

HKEY TSafeRegistry::GetRootKey() {
    try {
        return Registry().GetRootKey();
    } catch (...) {
        return FRootKey;
    }
}

bool TSafeRegistry::OpenKey(const std::string &key, bool canCreate) {
    if (!FValid) return false;
    try {
        Registry().OpenKey(key, canCreate);
        return true;
    } catch (...) {
        return false;
    }
}

bool TSafeRegistry::OpenKeyReadOnly(const std::string &key) {
    if (!FValid) return false;
    try {
        Registry().OpenKeyReadOnly(key);
        return true;
    } catch (...) {
        return false;
    }
}

bool TSafeRegistry::GetKeyNames(std::vector<std::string> &names) {
    if (!FValid) return false;
    try {
        names = Registry().GetKeyNames();
        return true;
    } catch (...) {
        return false;
    }
}

bool TSafeRegistry::GetValueNames(std::vector<std::string> &names) {
    if (!FValid) return false;
    try {
        names = Registry().GetValueNames();
        return true;
    } catch (...) {
        return false;
    }
}

TRegDataType TSafeRegistry::GetDataType(const std::string &name) {
    if (!FValid) return rdUnknown;
    try {
        return Registry().GetDataType(name);
    } catch (...) {
        return rdUnknown;
    }
}

// Deleting does not look at the valid flag.
bool TSafeRegistry::DeleteValue(const std::string &name) {
    try {
        Registry().DeleteValue(name);
        return true;
    } catch (...) {
        return false;
    }
}

bool TSafeRegistry::DeleteKey(const std::string &key) {
    try {
        Registry().DeleteKey(key);
        return true;
    } catch (...) {
        return false;
    }
}

std::string TSafeRegistry::ReadString(const std::string &name, const std::string &defaultValue) {
    try {
        if (FValid && ValueExists(name)) return Registry().ReadString(name);
    } catch (...) {
    }
    return defaultValue;
}

void TSafeRegistry::WriteString(const std::string &name, const std::string &value) {
    if (!FValid) return;
    try {
        Registry().WriteString(name, value);
    } catch (...) {
    }
}

bool TSafeRegistry::ReadBool(const std::string &name, bool defaultValue) {
    try {
        if (FValid && ValueExists(name)) return Registry().ReadInteger(name) != 0;
    } catch (...) {
    }
    return defaultValue;
}

void TSafeRegistry::WriteBool(const std::string &name, bool value) {
    if (!FValid) return;
    try {
        Registry().WriteInteger(name, value ? 1 : 0);
    } catch (...) {
    }
}

int32_t TSafeRegistry::ReadInteger(const std::string &name, int32_t defaultValue) {
    try {
        if (FValid && ValueExists(name)) return Registry().ReadInteger(name);
    } catch (...) {
    }
    return defaultValue;
}

void TSafeRegistry::WriteInteger(const std::string &name, int32_t value) {
    if (!FValid) return;
    try {
        Registry().WriteInteger(name, value);
    } catch (...) {
    }
}

double TSafeRegistry::ReadFloat(const std::string &name, double defaultValue) {
    try {
        if (FValid && ValueExists(name)) {
            const std::string bytes = Registry().ReadBinaryData(name);
            if (bytes.size() != sizeof(double)) return defaultValue;
            double value;
            std::memcpy(&value, bytes.data(), sizeof value);
            return value;
        }
    } catch (...) {
    }
    return defaultValue;
}

void TSafeRegistry::WriteFloat(const std::string &name, double value) {
    if (!FValid) return;
    try {
        std::string bytes(sizeof value, '\0');
        std::memcpy(bytes.data(), &value, sizeof value);
        Registry().WriteBinaryData(name, bytes);
    } catch (...) {
    }
}

bool TSafeRegistry::ValueExists(const std::string &name) {
    if (!FValid) return false;
    try {
        return Registry().ValueExists(name);
    } catch (...) {
        return false;
    }
}

bool TSafeRegistry::KeyExists(const std::string &key) {
    if (!FValid) return false;
    try {
        return Registry().KeyExists(key);
    } catch (...) {
        return false;
    }
}
