// Small file, path, flag-word and text helpers.
#pragma once

#include "core/types.h"

#include <QString>

#include <cstdint>

// Size of the file, 0 when it does not exist.
std::int64_t FileSizeByName(const QString& fileName);
// kind 0 creation (0 where the file system keeps none), 1 last write, 2 last access. A
// missing file gives the current local date and time as TFileTimeHelper::FromDateTime.
TFileTime FileTimeByName(const QString& fileName, int kind);
// Short size text such as "1.50 MB".
QString ByteSizeText(std::int64_t bytes);
// Asks the file manager to show the file's properties; falls back to opening its folder.
void ShowFileProperties(const QString& fileName);

// The folder above, absolute and clean, ending with "/".
QString ParentFolder(const QString& folder);
// The canonical target of a link, ending with "/"; the path as given when it is no link;
// empty when it cannot be resolved.
QString ResolveFinalPath(const QString& path);
// Whether path lies in folder, comparing whole folder names as the file system does
// (case-sensitive): /Photos never contains /Photos2. False for an empty folder.
bool IsInFolder(const QString& path, const QString& folder);
// Appends "/" unless the text already ends with it.
QString IncludeTrailingPathDelimiter(const QString& path);

bool IsBitSet(std::uint32_t flags, int bit);
std::uint32_t SetBit(std::uint32_t flags, int bit);
std::uint32_t ClearBit(std::uint32_t flags, int bit);
QString ReverseString(const QString& text);
// 1-based position of the last occurrence of sub in text; 0 when absent or sub is empty.
int LastPos(const QString& sub, const QString& text);
