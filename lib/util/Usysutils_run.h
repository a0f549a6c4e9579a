// The Run entry: a string value under the Run key whose text is the command the
// system starts at log-on (Usysutils_run.cpp). Registry failures are absorbed:
// a read gives "", a write or delete has no effect. The Run key is never created.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Uregistry.h"
#include "Uwritefailure.h"

// "Software\Microsoft\Windows\CurrentVersion\Run"
std::string GetRunKeyPath();
// HKEY_CURRENT_USER, or HKEY_LOCAL_MACHINE when currentUserOnly is false and its
// Run key can be opened for writing.
HKEY GetRunRootKey(bool currentUserOnly);
// The entry's text; "" when the key or the value is missing or unreadable.
std::string ReadRunEntry(const std::string &name, bool currentUserOnly);
// The entry exists with a non-empty text.
bool IsInRun(const std::string &name, bool currentUserOnly);
// Writes the running program's full path, quoted when it holds a blank (and
// " " + parameters when there are some), when on and the entry does not hold
// that path, quoted or not, with those parameters; deletes a non-empty entry when
// off. Writes nothing when nothing must change. Gives the write that failed in
// its file, if one did.
std::optional<TWriteFailure> SetRunEntry(const std::string &name, bool on, const std::string &parameters,
                                         bool currentUserOnly);
// Whether an entry for the running program with these parameters would start it
// at log-on: outside Windows some paths cannot be named by an autostart entry.
bool CanSetRunEntry(const std::string &parameters);
// The running program's full path, as the Run entry is written with it.
std::string RunProgramPath();

// Replaces the program path the Run entry is written with (tests use paths with
// blanks); an empty function restores the running program's own path.
void SetProgramPathSource(std::function<std::string()> source);
