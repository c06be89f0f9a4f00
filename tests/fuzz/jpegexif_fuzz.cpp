// Our own JPEG marker walk and TIFF directory reader that find the EXIF orientation and the
// embedded thumbnail, and the walk that tells how much of a file a thumbnail load needs:
// every offset in the file is outside input.
#include "fuzzsupport.h"
#include "platform/decoder.h"
#include "platform/imageloader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TBytes file = fuzz::Span(data, size);
    const TJpegExif exif = ReadJpegExif(file);
    if (exif.Orientation < 1 || exif.Orientation > 8)
        std::abort();
    // The thumbnail is a view into the file: it must lie wholly inside it.
    if (!exif.Thumbnail.empty() && (exif.Thumbnail.data() < file.data() ||
                                    exif.Thumbnail.data() + exif.Thumbnail.size() > file.data() + size))
        std::abort();
    // A complete head lies inside the file and holds the same thumbnail the whole file gives.
    const TThumbnailHead head = JpegThumbnailHead(file);
    if (head.State == thComplete) {
        if (head.Length > size || exif.Thumbnail.empty())
            std::abort();
        const TJpegExif fromHead = ReadJpegExif(file.first(head.Length));
        if (fromHead.Thumbnail.data() != exif.Thumbnail.data() ||
            fromHead.Thumbnail.size() != exif.Thumbnail.size())
            std::abort();
    }
    return 0;
}
