// A structural check of a DICOM file's element headers, made before a DICOM library reads
// it: a library that allocates each value's declared length before reading it must only be
// given files whose lengths the buffer can hold.
#pragma once

#include "platform/decoder.h"

#include <QString>

// True when every element, item and fragment of the file (meta header and data set,
// nested sequences included) declares a length that fits in the rest of the buffer;
// otherwise false with the reason in *error. A deflated data set is not inflated: only its
// meta header is checked.
bool CheckDicomElementLengths(TBytes file, QString* error);
