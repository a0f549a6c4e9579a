#include "Usysutils_run.h"

#include "Ufilesystem.h"
#include "Usaferegistry.h"

namespace {
std::function<std::string()> &ProgramPathSource() {
    static std::function<std::string()> source;
    return source;
}

std::string ProgramPath() {
    if (const auto &source = ProgramPathSource()) return source();
    return ProgramFilePath();
}

// Windows runs an unquoted "C:\Program Files\x.exe" as C:\Program.exe when such a
// file exists, so a path with a blank is written quoted. No path on Windows holds
// a double quote; one that does elsewhere is left as it is.
std::string QuotedIfBlank(const std::string &path) {
    if (path.find_first_of(" \t") == std::string::npos || path.find('"') != std::string::npos) return path;
    return '"' + path + '"';
}
}  // namespace

void SetProgramPathSource(std::function<std::string()> source) { ProgramPathSource() = std::move(source); }

std::string GetRunKeyPath() { return "Software\\Microsoft\\Windows\\CurrentVersion\\Run"; }

HKEY GetRunRootKey(bool currentUserOnly) {
    if (currentUserOnly) return HKEY_CURRENT_USER;
    TSafeRegistry registry(HKEY_LOCAL_MACHINE);
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    return registry.OpenKey(GetRunKeyPath(), false) ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string ReadRunEntry(const std::string &name, bool currentUserOnly) {
    const HKEY root = GetRunRootKey(currentUserOnly);
    TSafeRegistry registry(root);
    registry.SetRootKey(root);
    // Without an open key the read yields its default.
    registry.OpenKeyReadOnly(GetRunKeyPath());
    return registry.ReadString(name, "");
}

bool IsInRun(const std::string &name, bool currentUserOnly) {
    return !ReadRunEntry(name, currentUserOnly).empty();
}

std::string RunProgramPath() { return ProgramPath(); }

bool CanSetRunEntry(const std::string &parameters) {
    return RunCommandStorable(ProgramPath() + (parameters.empty() ? "" : " " + parameters));
}

std::optional<TWriteFailure> SetRunEntry(const std::string &name, bool on, const std::string &parameters,
                                         bool currentUserOnly) {
    const std::string current = ReadRunEntry(name, currentUserOnly);
    const bool present = !current.empty();
    const std::string path = ProgramPath();
    const std::string tail = parameters.empty() ? "" : " " + parameters;
    const std::string command = QuotedIfBlank(path) + tail;
    // An entry holding this path, quoted or not, is current; an older unquoted
    // one is not rewritten for the quotes alone.
    const bool holdsPath = current == path + tail || current == '"' + path + '"' + tail;
    if (on == present && (!on || holdsPath)) return std::nullopt;

    const HKEY root = GetRunRootKey(currentUserOnly);
    TSafeRegistry registry(root);
    registry.SetRootKey(root);
    registry.OpenKey(GetRunKeyPath(), false);
    if (on)
        registry.WriteString(name, command);
    else
        registry.DeleteValue(name);
    return registry.ChangeFailure();
}
