#include "Uabstractsettings.h"

#include "Uconsts.h"
#include "Usaferegistry.h"

// These names are the stored format: after renaming one, values saved under the old name are no
// longer found and the default is read instead.
const std::string PeriodValueName = "period";
const std::string TimeValueName = "time";
const std::string PositionValueName = "position";
const std::string AlphaValueName = "alpha";
const std::string SortOrderValueName = "sortOrder";

// With a TPersistentSettings as target this is five separate writes, not one transaction: one that
// fails is dropped silently and the rest still go ahead.
void TAbstractSettings::Assign(const TAbstractSettings &source) {
    SetPeriod(source.GetPeriod());
    SetTime(source.GetTime());
    SetPosition(source.GetPosition());
    SetAlpha(source.GetAlpha());
    SetSortOrder(source.GetSortOrder());
}

bool TAbstractSettings::IsEqual(const TAbstractSettings &other) const {
    if (GetPeriod() != other.GetPeriod()) return false;
    if (GetTime() != other.GetTime()) return false;
    if (GetPosition() != other.GetPosition()) return false;
    if (GetAlpha() != other.GetAlpha()) return false;
    return GetSortOrder() == other.GetSortOrder();
}

TPersistentSettings::TPersistentSettings(const std::string &keyPath) : FKeyPath(keyPath) {}

TPersistentSettings::~TPersistentSettings() = default;

// The first getter or setter call opens the key and, as canCreate is true, may create it, even for
// a mere read. The accessor is kept whether or not the open succeeded, so a failed open is not
// tried again by this object.
TSafeRegistry &TPersistentSettings::GetRegistry() const {
    if (!FRegistry) {
        FRegistry = std::make_unique<TSafeRegistry>(HKEY_CURRENT_USER);
        FRegistry->SetRootKey(HKEY_CURRENT_USER);
        // When this fails no key is current: reads give defaults, writes are dropped.
        FRegistry->OpenKey(FKeyPath, true);
    }
    return *FRegistry;
}

void TPersistentSettings::Assign(const TAbstractSettings &source) { TAbstractSettings::Assign(source); }
bool TPersistentSettings::IsEqual(const TAbstractSettings &other) const { return TAbstractSettings::IsEqual(other); }

int32_t TPersistentSettings::GetPeriod() const {
    return GetRegistry().ReadInteger(PeriodValueName, DefaultSplashPeriod);
}
void TPersistentSettings::SetPeriod(int32_t value) { GetRegistry().WriteInteger(PeriodValueName, value); }

int32_t TPersistentSettings::GetTime() const {
    return GetRegistry().ReadInteger(TimeValueName, DefaultSplashTime);
}
void TPersistentSettings::SetTime(int32_t value) { GetRegistry().WriteInteger(TimeValueName, value); }

int8_t TPersistentSettings::GetPosition() const {
    // The low 8 bits of what is stored.
    return static_cast<int8_t>(
        static_cast<uint8_t>(GetRegistry().ReadInteger(PositionValueName, DefaultPosition) & 0xff));
}
void TPersistentSettings::SetPosition(int8_t value) {
    GetRegistry().WriteInteger(PositionValueName, int32_t(value));  // sign-extended
}

int32_t TPersistentSettings::GetAlpha() const {
    return GetRegistry().ReadInteger(AlphaValueName, DefaultAlpha);
}
void TPersistentSettings::SetAlpha(int32_t value) { GetRegistry().WriteInteger(AlphaValueName, value); }

int32_t TPersistentSettings::GetSortOrder() const {
    // An absent or unreadable value means random order.
    return GetRegistry().ReadInteger(SortOrderValueName, soRandom);
}
void TPersistentSettings::SetSortOrder(int32_t value) {
    GetRegistry().WriteInteger(SortOrderValueName, value);
}

// The source may be of either kind, so this can take a snapshot of persistent settings, which
// IsEqual can later compare with them.
void TMemoSettings::Assign(const TAbstractSettings &source) { TAbstractSettings::Assign(source); }
bool TMemoSettings::IsEqual(const TAbstractSettings &other) const { return TAbstractSettings::IsEqual(other); }
