// The names of the EXIF field table, by index.
#include "platform/exiffields.h"

#include <array>

namespace {

// The order is the stored index of the "Compare EXIF Tag" setting: never reorder.
constexpr std::array<const char*, ExifFieldCount> FieldNames = {
    "Description",
    "User Comment",
    "Camera Make",
    "Camera Model",
    "Artist",
    "Copyright",
    "Software",
    "Date and Time",
    "Original Date and Time",
    "Digitized Date and Time",
    "Image Width",
    "Image Height",
    "Resolution",
    "Camera Orientation",
    "Exposure Time",
    "Shutter Speed",
    "Exposure Program",
    "F-Stop",
    "Aperture Value",
    "Max Aperture Value",
    "ISO Speed Rating",
    "Digital Zoom Ratio",
    "Scene Capture Type",
    "Metering Mode",
    "Lighting",
    "Flash",
    "Focal Length",
    "Focal Length in 35mm Film",
    "Color Space",
    "Sensing Method",
    "Scene Type",
    "Chroma Sample Point",
    "Brightness",
    "Exposure Compensation",
    "Exposure Mode",
    "White Balance",
    "Gain Control",
    "Contrast",
    "Saturation",
    "Sharpness",
    "Gamma",
    "Focal Plane Resolution",
    "File Source",
    "Exposure Index",
    "Subject Distance", // the distance range: macro, close view, distant view
    "Subject Distance", // the distance in metres
    "Subject Area",
    "Subject Location",
    "Lens Make",
    "Lens Model",
    "Lens Serial Number",
    "Camera Owner Name",
    "Body Serial Number",
    "GPS Latitude",
    "GPS Longitude",
    "GPS Altitude",
    "GPS Image Direction",
    "GPS Movement Direction",
    "GPS Movement Speed",
    "GPS Date and Time",
    "GPS Satellites",
    "GPS Version",
    "Title (Windows)",
    "Comment (Windows)",
    "Author (Windows)",
    "Keywords (Windows)",
    "Subject (Windows)",
    "Rating (Windows)",
    "Sound File",
    "FlashPix Version",
    "EXIF Version",
    "Interoperability Version",
};

} // namespace

// Looks the name up by position, so an index has to mean the same field here and in the reader's
// FieldSources table, which runs in the same order. A new field needs an entry in both tables and
// a higher ExifFieldCount. The text does not identify a field: indices 44 and 45 both return
// "Subject Distance", the first for the range and the second for the metres, so callers must keep
// the index and not search by name.
QString ExifFieldName(int index)
{
    // Index 71 is the last valid one; -1 and 72 both give an empty string. The test must come
    // before the cast below, which would turn a negative index into a huge unsigned one.
    if (index < 0 || index >= ExifFieldCount)
        return {};
    return QString::fromLatin1(FieldNames[static_cast<std::size_t>(index)]);
}
