// The table of EXIF fields that the information grid shows and the "Compare EXIF Tag"
// method compares: 72 fields by index, each with its display name.
#pragma once

#include <QString>

constexpr int ExifFieldCount = 72;

// Display name of field index 0..ExifFieldCount-1; empty for an index outside.
QString ExifFieldName(int index);
