// Shared helpers of the catalogue's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PictureFiles.h"
#include "TestSupport.h"
#include "Uimageslist.h"

// All the texts an entry shows or writes, for comparing entries in one go.
std::string Describe(TImageListItem &item);
// Describe of every entry of the list in path order, one per line.
std::string DescribeAll(TImagesList &list);

// A ready entry with the given picture size and file size (no file).
std::unique_ptr<TImageListItem> MakeItem(const std::string &path, int width = 10, int height = 10,
                                         int32_t fileSize = 100);

// Entries whose Type and Dimension keys are hard to sort as their texts: long
// widths (100000 sorts before 99999 as text), zero sizes, types that begin
// others, long types, many alike; in no order.
std::vector<std::unique_ptr<TImageListItem>> KeyEdgeItems();
// The entries stable-sorted by their key texts for code (the plain reference).
std::vector<TImageListItem *> SortedByKeyTexts(std::vector<TImageListItem *> items, int32_t code);
