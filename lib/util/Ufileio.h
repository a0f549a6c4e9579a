// Whole-file text input and output, the program's own directory and a file's
// size. Paths are byte strings exactly as the file system has them. Nothing here
// throws: failures come back as false, 0 or an empty handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Ufilesystem.h"

// Splits text into lines (CR LF, lone CR and lone LF each end one; a break at the
// very end adds no empty line) and writes each line followed by CR LF. The new
// content replaces the file atomically (see ReplaceFileContents), so a crash or a
// full disk never leaves a half-written file where a good one was; a symbolic
// link is written through, and a file the user made read-only is left alone.
bool WriteTextFile(const std::string &fileName, const std::string &text);

// Reads the file with its line breaks normalised to CR LF and the break after the
// last line dropped. A missing file gives true and an empty text; false only when
// an existing file cannot be read or is no regular file (text stays empty then).
bool ReadTextFile(const std::string &fileName, std::string &text);

// The directory of the running program's file, ending with the path delimiter.
std::string GetAppDirectory();

// The part of path after its last path delimiter ("/" here; "\" and ":" on Windows).
std::string ExtractFileName(std::string_view path);
// The part of path up to and including its last path delimiter.
std::string ExtractFilePath(const std::string &path);

// Size in bytes, the low 32 bits taken as signed; 0 when missing, not a regular
// file, or not openable.
int32_t FileSizeOf(const std::string &fileName);

// readOnly: open an existing file for reading only. Otherwise read and write,
// creating the file when missing; overwrite also truncates it to 0 bytes.
// Other processes may read and write the file meanwhile. Empty on failure and
// for anything that is not a regular file.
TFileHandle OpenFileHandle(const std::string &fileName, bool readOnly, bool overwrite);
