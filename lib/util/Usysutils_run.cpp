#include <QCoreApplication>
#include <QFile>

#include "Usaferegistry.h"
#include "Usysutils_run.h"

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

void SetRunEntry(const std::string &name, bool on, const std::string &parameters,
                 bool currentUserOnly) {
    const std::string current = ReadRunEntry(name, currentUserOnly);
    const bool present = !current.empty();
    // The path as Qt reports it, in the file system's own bytes, unquoted.
    std::string command = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    if (!parameters.empty()) command += " " + parameters;
    if (on == present && (!on || command == current)) return;

    const HKEY root = GetRunRootKey(currentUserOnly);
    TSafeRegistry registry(root);
    registry.SetRootKey(root);
    registry.OpenKey(GetRunKeyPath(), false);
    if (on)
        registry.WriteString(name, command);
    else
        registry.DeleteValue(name);
}
