// A Run entry's command as an XDG autostart Desktop Entry. The command is a
// Windows-style command line: the program's path, unquoted even with blanks in it,
// then the arguments. The Exec line holds the same program and arguments quoted
// by the Desktop Entry rules, so the desktop starts exactly that file.
#pragma once

#include <string>
#include <vector>

// The program and its arguments. An unquoted path with blanks is found as the
// longest blank-ended prefix that names an existing file; when none does, the
// whole text is the program.
std::vector<std::string> SplitRunCommand(const std::string &command);
// The inverse: the program unquoted, each argument quoted only when it must be.
std::string JoinRunCommand(const std::vector<std::string> &argv);

// The Exec value (before the string-type escaping of the file) and back.
std::string BuildExecLine(const std::vector<std::string> &argv);
std::vector<std::string> ParseExecLine(const std::string &exec);

// The whole .desktop file for a command.
std::string FormatAutostartEntry(const std::string &command);
// The command of a .desktop file; false when it is hidden or disabled, or has no
// [Desktop Entry] group.
bool ParseAutostartEntry(const std::string &content, std::string &command);

// Whether desktops start the command from an autostart entry. Both gio and
// systemd's autostart generator refuse text that is not UTF-8 and control
// characters, and neither finds a program whose path holds "%" or "\" (their
// readings of the entry's escapes differ from each other's and from the rules).
bool AutostartCommandStorable(const std::string &command);

// A name that can be a file in the autostart folder: not empty, no "/", no NUL,
// no leading ".".
bool IsAutostartName(const std::string &name);
