// The EXIF header reader on image files in memory: the JPEG, TIFF and ISO-media containers
// and the tag values inside, then the date text it hands on.
#include "fuzzsupport.h"
#include "platform/exifreader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto file = fuzz::Span(data, size);
    if (const auto header = ReadExifHeader(file)) {
        if (header->Orientation < 1 || header->Orientation > 8)
            std::abort();
        ParseExifDateTime(header->DateTimeOriginal);
    }
    if (const auto orientation = ReadExifOrientation(file);
        orientation && (*orientation < 1 || *orientation > 8))
        std::abort();
    ParseExifDateTime(
        QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(std::min<std::size_t>(size, 64))));
    return 0;
}
