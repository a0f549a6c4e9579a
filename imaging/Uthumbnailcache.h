// The desktop's shared thumbnail cache, as file managers fill it: 256-pixel PNGs
// in $XDG_CACHE_HOME/thumbnails/large, each named by the MD5 of its picture's
// file URI and valid while the modification time it records is the file's.
// Reading one instead of decoding a large photo makes a preview almost free;
// writing one after a reduced decode serves the next preview and the file manager.
#pragma once

#include <QImage>
#include <QSize>
#include <string>

#include "Ufilesystem.h"

// A large thumbnail fits this square; a full-size one touches two of its sides.
constexpr int kLargeThumbnailSize = 256;

// The picture's file:// URI, its path escaped as GLib escapes it, so that the
// name of its thumbnail is the one other programs look for. Empty for a path
// that is not absolute.
std::string ThumbnailUri(const std::string &path);
// Where the large thumbnail of the picture at path lies; empty when no cache
// folder is known or the path is not absolute.
std::string LargeThumbnailPath(const std::string &path);
// The picture's large thumbnail, or a null image when there is none, it is not
// a regular file of the user's own (a link is never followed), not a readable
// PNG, or it was made for another file or another version of it
// (its modification time, and its size where the thumbnail records one).
QImage ReadLargeThumbnail(const std::string &path);
// Stores a large thumbnail of the picture at path, made from picture (a decode
// of it at any size) and the picture's natural size: scaled down to fit 256 x
// 256, written atomically as a new regular file readable by the user alone
// (an entry of the cache, a link among them, is never followed). It is valid for version,
// the file's as read before the decode began: a file changed while it was
// decoded gets a thumbnail that is stale at once, never one that passes for the
// new content. Nothing is written for a picture that fits 256 x 256 itself, for
// a decode too small to give a full-size thumbnail, for a file inside the cache
// or for a version not known; false then and on any failure.
bool WriteLargeThumbnail(const std::string &path, const QImage &picture, QSize naturalSize,
                         const TFileVersion &version);
// The same for a picture decoded from the file as it is now.
bool WriteLargeThumbnail(const std::string &path, const QImage &picture, QSize naturalSize);
