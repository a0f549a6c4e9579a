// The registry outside Windows. HKEY_CURRENT_USER is a REGEDIT4 text file in the
// user's configuration folder; two of its keys are served by the desktop
// instead: the Run key by the XDG autostart folder, "Control Panel\Colors" by the
// colour scheme the GUI hands in. No other root key exists.
#include "Uregistry.h"

#include <cerrno>
#include <cstring>

#include "Uautostartentry.h"
#include "Ufilesystem.h"
#include "Uregistryhive.h"

namespace {

const char *const RunKeyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char *const ColorsKeyPath = "Control Panel\\Colors";

// Larger files are not read: the program's own settings stay far below it, and a
// hive of this size still reads in a few tens of milliseconds.
constexpr int64_t MaxFileSize = 8 * 1024 * 1024;

TColorSchemeProvider &ColorProvider() {
    static TColorSchemeProvider provider;
    return provider;
}

[[noreturn]] void Fail(const std::string &what) { throw ERegistryError(what); }

[[noreturn]] void FailFile(const std::string &what, const std::string &path, const std::string &reason) {
    throw ERegistryError(what + " '" + path + "': " + reason, path, reason);
}

[[noreturn]] void FailErrno(const std::string &what, const std::string &path) {
    FailFile(what, path, std::strerror(errno));
}

std::string ConfigHome() {
    const std::string home = UserConfigHome();
    if (home.empty()) Fail("no configuration folder (neither XDG_CONFIG_HOME nor a home folder is known)");
    return home;
}

std::string HiveDir() { return ConfigHome() + "/halvorix"; }
std::string HivePath() { return HiveDir() + "/HKEY_CURRENT_USER.reg"; }
std::string AutostartDir() { return ConfigHome() + "/autostart"; }

void MakeDirs(const std::string &path) {
    if (!MakeDirectories(path)) FailErrno("cannot make", path);
}

// Something in the file's place that is no file: a folder, a pipe, a device.
[[noreturn]] void FailNotRegular(const std::string &path) {
    FailFile("cannot read", path,
             FileKindOf(path) == TFileKind::Directory ? std::strerror(EISDIR) : "not a regular file");
}

enum class TFileRead { Read, Missing, TooLarge };

// Throws when the file exists but cannot be read.
TFileRead ReadFileBytes(const std::string &path, std::string &bytes) {
    switch (ReadWholeFile(path, bytes, MaxFileSize)) {
    case TReadResult::Read: return TFileRead::Read;
    case TReadResult::Missing: return TFileRead::Missing;
    case TReadResult::NotRegular: FailNotRegular(path);
    case TReadResult::TooLarge: return TFileRead::TooLarge;
    default: FailErrno("cannot read", path);
    }
}

void WriteFileAtomically(const std::string &path, const std::string &bytes) {
    if (!ReplaceFileContents(path, bytes)) FailErrno("cannot write", path);
}

// Re-reads the hive, lets change() alter it and writes it back whole, all under
// a lock on a file of its own (the hive's inode changes with every rename), so
// two instances never lose each other's changes. change() returns false when
// nothing changed; nothing is written then.
template <class F>
void ModifyHive(F change) {
    MakeDirs(HiveDir());
    const std::string path = HivePath();
    const std::string lockPath = path + ".lock";
    const TFileHandle lock = AcquireLockFile(lockPath);
    if (!lock) FailErrno("cannot lock", lockPath);

    std::string bytes;
    const TFileRead read = ReadFileBytes(path, bytes);
    const bool existed = read != TFileRead::Missing;
    // A file the user made read-only stays as it is.
    if (existed && !FileIsWritable(path)) FailErrno("cannot write", path);
    THiveParse parse = ParseHive(bytes);
    if (!change(parse.hive)) return;
    const std::string text = FormatHive(parse.hive);
    // Never a file the next start could not read.
    if (int64_t(text.size()) > MaxFileSize) FailFile("cannot write", path, std::strerror(EFBIG));
    // What the rewrite would drop is kept aside first, so nothing is lost unseen;
    // a file too large to read is moved aside whole.
    if (read == TFileRead::TooLarge) {
        if (!RenameFile(path, path + ".bad")) FailErrno("cannot move aside", path);
    } else if (existed && parse.lossy) {
        WriteFileAtomically(path + ".bad", bytes);
    }
    WriteFileAtomically(path, text);
}

enum class TKind { Hive, Run, Colors, Nowhere };

bool IsBelow(const std::string &path, const std::string &base) {
    return path.size() > base.size() && path[base.size()] == '\\' &&
           SameRegistryName(path.substr(0, base.size()), base);
}

TKind Classify(const std::string &path) {
    if (SameRegistryName(path, RunKeyPath)) return TKind::Run;
    if (SameRegistryName(path, ColorsKeyPath)) return TKind::Colors;
    if (IsBelow(path, RunKeyPath) || IsBelow(path, ColorsKeyPath)) return TKind::Nowhere;
    return TKind::Hive;
}

// The Run key exists while the autostart folder exists or could be made: the
// nearest folder on its path that exists is a folder. Only opening makes it.
bool RunFolderUsable() {
    try {
        std::string path = AutostartDir();
        for (;;) {
            const TFileKind kind = FileKindOf(path);
            if (kind != TFileKind::Missing) return kind == TFileKind::Directory;
            const size_t slash = path.rfind('/');
            if (slash == std::string::npos || slash == 0) return true;
            path.resize(slash);
        }
    } catch (const ERegistryError &) {
        return false;
    }
}

bool ColorsServed() { return bool(ColorProvider()); }

std::string AutostartFile(const std::string &name) {
    if (!IsAutostartName(name)) Fail("not a possible autostart entry name: '" + name + "'");
    return AutostartDir() + "/" + name + ".desktop";
}

// The command of an autostart entry; false when there is none or it is switched off.
bool ReadAutostart(const std::string &name, std::string &command) {
    if (!IsAutostartName(name)) return false;
    std::string bytes;
    try {
        if (ReadFileBytes(AutostartFile(name), bytes) != TFileRead::Read) return false;
    } catch (const ERegistryError &) {
        return false;
    }
    return ParseAutostartEntry(bytes, command);
}

class TXdgRegistryStore : public TRegistryStoreBase {
public:
    TXdgRegistryStore() : TRegistryStoreBase(KEY_ALL_ACCESS | KEY_WOW64_32KEY | KEY_WOW64_64KEY) {}

    void OpenKey(const std::string &path, bool canCreate) override { Open(path, canCreate, FAccess); }
    void OpenKeyReadOnly(const std::string &path) override { Open(path, false, KEY_READ); }
    void CloseKey() override { FHasCurrent = false; }
    bool HasCurrentKey() const override { return FHasCurrent; }

    std::vector<std::string> GetKeyNames() override {
        Require(KEY_ENUMERATE_SUB_KEYS);
        if (Classify(FCurrent) != TKind::Hive) return {};
        const THive &hive = CurrentHive();
        std::vector<std::string> names = hive.SubKeyNames(FCurrent);
        for (const char *mount : {RunKeyPath, ColorsKeyPath}) {
            if (!IsBelow(mount, FCurrent) && !FCurrent.empty()) continue;
            const std::string rest = std::string(mount).substr(FCurrent.empty() ? 0 : FCurrent.size() + 1);
            const std::string child = rest.substr(0, rest.find('\\'));
            if (!MountExists(mount)) continue;
            bool listed = false;
            for (const auto &n : names) listed = listed || SameRegistryName(n, child);
            if (!listed) names.push_back(child);
        }
        return names;
    }

    std::vector<std::string> GetValueNames() override {
        Require(KEY_QUERY_VALUE);
        std::vector<std::string> names;
        switch (Classify(FCurrent)) {
        case TKind::Run: {
            std::vector<std::string> files;
            if (!ListFolder(AutostartDir(), files)) {
                if (errno == ENOENT) break;  // not made yet: no entries
                FailErrno("cannot list", AutostartDir());
            }
            for (const std::string &file : files) {
                const std::string suffix = ".desktop";
                if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
                    continue;
                const std::string name = file.substr(0, file.size() - suffix.size());
                std::string command;
                if (ReadAutostart(name, command)) names.push_back(name);
            }
            break;
        }
        case TKind::Colors:
            for (const auto &entry : Colors()) names.push_back(entry.first);
            break;
        default: {
            const THive &hive = CurrentHive();
            if (const THive::TValues *values = hive.Find(FCurrent))
                for (const auto &v : *values) names.push_back(v.name);
        }
        }
        return names;
    }

    bool KeyExists(const std::string &path) override {
        if (FRoot != HKEY_CURRENT_USER) return false;
        return Exists(Resolve(path));
    }

    bool ValueExists(const std::string &name) override {
        Require(KEY_QUERY_VALUE);
        uint32_t type;
        std::string data;
        return Lookup(name, type, data);
    }

    TRegDataType GetDataType(const std::string &name) override {
        Require(KEY_QUERY_VALUE);
        uint32_t type;
        std::string data;
        if (!Lookup(name, type, data)) return rdUnknown;
        return DataTypeOfRegType(type);
    }

    std::string ReadString(const std::string &name) override {
        std::string data = Read(name, "string", [](uint32_t t, const std::string &) {
            return t == REG_SZ || t == REG_EXPAND_SZ;
        });
        return data;
    }
    void WriteString(const std::string &name, const std::string &text) override {
        Write(name, REG_SZ, text);
    }

    int32_t ReadInteger(const std::string &name) override {
        const std::string d = Read(name, "integer", [](uint32_t t, const std::string &data) {
            return t == REG_DWORD && data.size() == 4;
        });
        const auto b = [&](int k) { return uint32_t(static_cast<unsigned char>(d[size_t(k)])); };
        return int32_t(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
    }
    void WriteInteger(const std::string &name, int32_t value) override {
        const uint32_t v = uint32_t(value);
        Write(name, REG_DWORD,
              std::string{char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)});
    }

    std::string ReadBinaryData(const std::string &name) override {
        return Read(name, "binary", [](uint32_t t, const std::string &) { return t == REG_BINARY; });
    }
    void WriteBinaryData(const std::string &name, const std::string &bytes) override {
        Write(name, REG_BINARY, bytes);
    }

    void DeleteValue(const std::string &name) override {
        Require(KEY_SET_VALUE);
        switch (Classify(FCurrent)) {
        case TKind::Run: {
            std::string command;
            if (!ReadAutostart(name, command)) Fail("no value '" + name + "'");
            const std::string file = AutostartFile(name);
            if (!RemoveFile(file)) FailErrno("cannot delete", file);
            return;
        }
        case TKind::Colors: Fail("the colour scheme is read-only");
        default:
            ModifyHive([&](THive &hive) {
                THive::TValues *values = hive.Find(FCurrent);
                if (!values || !THive::RemoveValue(*values, name)) Fail("no value '" + name + "'");
                return true;
            });
        }
    }

    void DeleteKey(const std::string &path) override {
        if (FRoot != HKEY_CURRENT_USER) Fail("no such key");
        const std::string full = Resolve(path);
        if (full.empty() || Classify(full) != TKind::Hive) Fail("cannot delete key '" + path + "'");
        ModifyHive([&](THive &hive) {
            if (!hive.Remove(full)) Fail("no key '" + path + "'");
            return true;
        });
    }

private:
    static std::vector<std::pair<std::string, std::string>> Colors() {
        if (!ColorProvider()) Fail("no colour scheme");
        return ColorProvider()();
    }

    std::string Resolve(const std::string &path) const {
        if ((!path.empty() && path[0] == '\\') || !FHasCurrent) return NormaliseKeyPath(path);
        return NormaliseKeyPath(FCurrent + '\\' + path);
    }

    static bool MountExists(const std::string &mount) {
        return SameRegistryName(mount, RunKeyPath) ? RunFolderUsable() : ColorsServed();
    }

    // A key that holds a served key exists as long as that one does.
    static bool HoldsMount(const std::string &path) {
        for (const char *mount : {RunKeyPath, ColorsKeyPath})
            if ((path.empty() || IsBelow(mount, path)) && MountExists(mount)) return true;
        return false;
    }

    bool Exists(const std::string &full) {
        switch (Classify(full)) {
        case TKind::Run: return RunFolderUsable();
        case TKind::Colors: return ColorsServed();
        case TKind::Nowhere: return false;
        default: return full.empty() || CurrentHive().Find(full) || HoldsMount(full);
        }
    }

    void Open(const std::string &path, bool canCreate, uint32_t access) {
        if (FRoot != HKEY_CURRENT_USER) Fail("no such root key");
        const std::string full = Resolve(path);
        // Opening the Run key for changes makes the autostart folder (a folder
        // that cannot be made is a failure of that folder); reading does not.
        if (Classify(full) == TKind::Run) {
            if (access & KEY_SET_VALUE)
                MakeDirs(AutostartDir());
            else if (!RunFolderUsable())
                Fail("no key '" + path + "'");
        }
        if (!Exists(full)) {
            if (!canCreate || Classify(full) != TKind::Hive) Fail("no key '" + path + "'");
            // The file has no form for these in a key name, and Windows holds
            // no longer names or deeper keys.
            if (full.find_first_of(std::string("\r\n\0", 3)) != std::string::npos || !KeyPathFits(full))
                Fail("key name not storable");
            ModifyHive([&](THive &hive) {
                const bool missing = hive.Find(full) == nullptr;
                hive.Ensure(full);
                return missing;
            });
        }
        FCurrent = full;
        FCurrentAccess = access;
        FHasCurrent = true;
    }

    void Require(uint32_t right) const {
        if (!FHasCurrent) Fail("no key is open");
        if ((FCurrentAccess & right) != right) Fail("access denied");
    }

    bool Lookup(const std::string &name, uint32_t &type, std::string &data) {
        switch (Classify(FCurrent)) {
        case TKind::Run:
            type = REG_SZ;
            return ReadAutostart(name, data);
        case TKind::Colors:
            for (const auto &entry : Colors())
                if (SameRegistryName(entry.first, name)) {
                    type = REG_SZ;
                    data = entry.second;
                    return true;
                }
            return false;
        default: {
            const THive &hive = CurrentHive();
            const THive::TValues *values = hive.Find(FCurrent);
            const THiveValue *v = values ? THive::FindValue(*values, name) : nullptr;
            if (!v) return false;
            type = v->type;
            data = v->data;
            return true;
        }
        }
    }

    template <class Accept>
    std::string Read(const std::string &name, const char *kind, Accept accept) {
        Require(KEY_QUERY_VALUE);
        uint32_t type = REG_NONE;
        std::string data;
        if (!Lookup(name, type, data)) Fail("no value '" + name + "'");
        if (!accept(type, data)) Fail(std::string("Invalid data type for '") + name + "' (not " + kind + ")");
        return data;
    }

    void Write(const std::string &name, uint32_t type, const std::string &data) {
        Require(KEY_SET_VALUE);
        switch (Classify(FCurrent)) {
        case TKind::Run:
            if (type != REG_SZ) Fail("Run entries are strings");
            if (data.find('\0') != std::string::npos) Fail("a command cannot hold NUL");
            if (!AutostartCommandStorable(data))
                FailFile("cannot write", AutostartFile(name), "desktops cannot start this command");
            WriteFileAtomically(AutostartFile(name), FormatAutostartEntry(data));
            return;
        case TKind::Colors: Fail("the colour scheme is read-only");
        default:
            // The file has no form for these in a value name.
            if (name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                Fail("value name not storable");
            ModifyHive([&](THive &hive) {
                THive::TValues *values = hive.Find(FCurrent);
                if (!values) {
                    if (!HoldsMount(FCurrent)) Fail("the key no longer exists");
                    values = &hive.Ensure(FCurrent);
                }
                const THiveValue *old = THive::FindValue(*values, name);
                if (old && old->type == type && old->data == data) return false;
                THive::SetValue(*values, THiveValue{name, type, data});
                return true;
            });
        }
    }

    // The hive as the file holds it now. A hive too large to be the program's
    // own is damaged: it reads as empty. Parsed again only when the file's
    // bytes changed, so the reads of one key after another cost one parse.
    const THive &CurrentHive() {
        std::string bytes;
        ReadFileBytes(HivePath(), bytes);
        if (!FHiveRead || bytes != FHiveBytes) {
            FHiveRead = false;
            FHive = ParseHive(bytes).hive;
            FHiveBytes = std::move(bytes);
            FHiveRead = true;
        }
        return FHive;
    }

    bool FHiveRead = false;
    std::string FHiveBytes;
    THive FHive;
    bool FHasCurrent = false;
    std::string FCurrent;
    uint32_t FCurrentAccess = 0;
};

}  // namespace

std::unique_ptr<TRegistryStore> CreateRegistryStore() {
    // The first store opened is the program's start: what writers of the
    // settings killed in a write left beside them goes.
    if (const std::string home = UserConfigHome(); !home.empty()) RemoveLeftoverTemporariesOnce(home + "/halvorix");
    return std::make_unique<TXdgRegistryStore>();
}

bool RunCommandStorable(const std::string &command) { return AutostartCommandStorable(command); }

void SetColorSchemeProvider(TColorSchemeProvider provider) { ColorProvider() = std::move(provider); }
