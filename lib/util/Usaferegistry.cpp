/*
 * Puts a TRegistryStore behind calls that answer with a value even when the store throws. A call
 * first looks at FValid where that applies, then reaches the store through Registry() inside the
 * guarded lambda, so a store that cannot be made fails like any other operation. Reads ask
 * ValueExists first and take the caller's default when it says no. Opening for change, writing and
 * deleting run through GuardedChange, which fills FChangeFailure; plain reads leave that record
 * alone.
 */
#include "Usaferegistry.h"

#include <cstring>

// Every operation goes through Guarded, which catches everything (std::bad_alloc
// included): the callers rely on nothing ever coming out of here.

namespace {

// Runs action on the store and gives its result, or fallback when anything was
// thrown (making the store included).
template <class R, class F>
R Guarded(R fallback, F &&action) {
    try {
        return action();
    } catch (...) {
        return fallback;
    }
}

// Guarded, for a change: a failure of the file behind the key is noted, the
// first one only, since later ones tend to follow from it.
template <class R, class F>
R GuardedChange(std::optional<TWriteFailure> &failure, R fallback, F &&action) {
    try {
        return action();
    } catch (const ERegistryError &e) {
        // An error without a file name is absorbed but not noted, so an empty ChangeFailure does
        // not prove that the change happened.
        if (!failure && !e.File().empty()) failure = TWriteFailure{e.File(), e.Reason()};
        return fallback;
    } catch (...) {
        return fallback;
    }
}

}  // namespace

TSafeRegistry::TSafeRegistry(HKEY rootKey) : FRootKey(rootKey) {}

TSafeRegistry::~TSafeRegistry() = default;

TRegistryStore &TSafeRegistry::Registry() {
    if (!FRegistry) {
        auto store = CreateRegistryStore();
        // The root key is set before the store is kept: if this throws, FRegistry stays empty and
        // the next call starts again with a new store.
        store->SetRootKey(FRootKey);
        FRegistry = std::move(store);
    }
    return *FRegistry;
}

// A change of access mask or root key sets the valid flag from its outcome; one
// that changes nothing leaves the flag alone.
void TSafeRegistry::SetAccess(uint32_t mask) {
    // Asking for the current mask already makes the store, since GetAccess goes through
    // Registry().
    if (GetAccess() == mask) return;
    FValid = Guarded(false, [&] {
        Registry().SetAccess(mask);
        return true;
    });
}

uint32_t TSafeRegistry::GetAccess() {
    return Guarded(uint32_t(0), [&] { return Registry().GetAccess(); });
}

void TSafeRegistry::SetRootKey(HKEY root) {
    // FRootKey keeps the constructor's key and is not updated here; a new root lives in the store
    // alone. Setting the constructor's own key on a fresh accessor therefore changes nothing.
    if (GetRootKey() == root) return;
    FValid = Guarded(false, [&] {
        Registry().SetRootKey(root);
        return true;
    });
}

HKEY TSafeRegistry::GetRootKey() {
    return Guarded(FRootKey, [&] { return Registry().GetRootKey(); });
}

bool TSafeRegistry::OpenKey(const std::string &key, bool canCreate) {
    // A failed open gives false but leaves FValid set, so later calls still reach the store.
    return FValid && GuardedChange(FChangeFailure, false, [&] {
               Registry().OpenKey(key, canCreate);
               return true;
           });
}

bool TSafeRegistry::OpenKeyReadOnly(const std::string &key) {
    // Uses Guarded, not GuardedChange: failing to open for reading is no lost change and must not
    // take the place of the first one.
    return FValid && Guarded(false, [&] {
               Registry().OpenKeyReadOnly(key);
               return true;
           });
}

bool TSafeRegistry::GetKeyNames(std::vector<std::string> &names) {
    return FValid && Guarded(false, [&] {
               // When the store throws, names keeps what the caller had in it, so the result must
               // be checked before the list is used.
               names = Registry().GetKeyNames();
               return true;
           });
}

bool TSafeRegistry::GetValueNames(std::vector<std::string> &names) {
    return FValid && Guarded(false, [&] {
               names = Registry().GetValueNames();
               return true;
           });
}

TRegDataType TSafeRegistry::GetDataType(const std::string &name) {
    if (!FValid) return rdUnknown;
    return Guarded(rdUnknown, [&] { return Registry().GetDataType(name); });
}

// Deleting does not look at the valid flag.
bool TSafeRegistry::DeleteValue(const std::string &name) {
    return GuardedChange(FChangeFailure, false, [&] {
        Registry().DeleteValue(name);
        return true;
    });
}

bool TSafeRegistry::DeleteKey(const std::string &key) {
    return GuardedChange(FChangeFailure, false, [&] {
        Registry().DeleteKey(key);
        return true;
    });
}

std::string TSafeRegistry::ReadString(const std::string &name, const std::string &defaultValue) {
    // ValueExists includes the FValid check, which is why the typed reads do not repeat it.
    if (!ValueExists(name)) return defaultValue;
    return Guarded(defaultValue, [&] { return Registry().ReadString(name); });
}

bool TSafeRegistry::ReadBool(const std::string &name, bool defaultValue) {
    if (!ValueExists(name)) return defaultValue;
    // Any non-zero integer counts as true, so a stored 2 reads as true although WriteBool stores
    // only 1 or 0.
    return Guarded(defaultValue, [&] { return Registry().ReadInteger(name) != 0; });
}

int32_t TSafeRegistry::ReadInteger(const std::string &name, int32_t defaultValue) {
    if (!ValueExists(name)) return defaultValue;
    return Guarded(defaultValue, [&] { return Registry().ReadInteger(name); });
}

double TSafeRegistry::ReadFloat(const std::string &name, double defaultValue) {
    if (!ValueExists(name)) return defaultValue;
    return Guarded(defaultValue, [&] {
        const std::string bytes = Registry().ReadBinaryData(name);
        // Data of any other length than a double's gives the default; without this check memcpy
        // could read past the end of a shorter value.
        if (bytes.size() != sizeof(double)) return defaultValue;
        double value;
        std::memcpy(&value, bytes.data(), sizeof value);
        return value;
    });
}

void TSafeRegistry::WriteString(const std::string &name, const std::string &value) {
    if (!FValid) return;
    // The lambda's result is dropped; a caller learns of a failed write only through
    // ChangeFailure.
    GuardedChange(FChangeFailure, false, [&] {
        Registry().WriteString(name, value);
        return true;
    });
}

void TSafeRegistry::WriteBool(const std::string &name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TSafeRegistry::WriteInteger(const std::string &name, int32_t value) {
    if (!FValid) return;
    GuardedChange(FChangeFailure, false, [&] {
        Registry().WriteInteger(name, value);
        return true;
    });
}

void TSafeRegistry::WriteFloat(const std::string &name, double value) {
    if (!FValid) return;
    GuardedChange(FChangeFailure, false, [&] {
        // The double's bytes are stored in the machine's own order and full length, the form
        // ReadFloat checks for and copies back.
        std::string bytes(sizeof value, '\0');
        std::memcpy(bytes.data(), &value, sizeof value);
        Registry().WriteBinaryData(name, bytes);
        return true;
    });
}

bool TSafeRegistry::ValueExists(const std::string &name) {
    // False means missing, unreadable or switched off alike.
    return FValid && Guarded(false, [&] { return Registry().ValueExists(name); });
}

bool TSafeRegistry::KeyExists(const std::string &key) {
    return FValid && Guarded(false, [&] { return Registry().KeyExists(key); });
}
