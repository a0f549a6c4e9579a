// What a folder holds, for adding the pictures of a dropped folder.
#pragma once

#include <string>
#include <vector>

// Whether path names a folder (a link to one counts).
bool IsFolder(const std::string &path);

// The paths of the files directly inside folder (links to files count; hidden
// files, whose names start with a dot, and subfolders do not), sorted by name
// byte by byte. Empty when the folder cannot be read.
std::vector<std::string> FilesInFolder(const std::string &folder);
