// EXIF blocks of HEIC and AVIF files through libvips, for the files Exiv2 cannot walk.
#include "platform/exifreader_p.h"

#include "platform/imageloader.h"

#include <QFile>

// Qt's "signals" keyword macro would rewrite a glib struct member in the vips headers.
#pragma push_macro("signals")
#undef signals
#include <vips/vips.h>
#pragma pop_macro("signals")

#include <cstring>
#include <memory>

namespace {

struct TImageUnref
{
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using TImageOwner = std::unique_ptr<VipsImage, TImageUnref>;

// Header fields only: the pixels are never decoded.
std::optional<TIsoMediaExif> FromHeader(VipsImage* raw)
{
    if (!raw) {
        // The text may belong to another thread's failure; the null result is what counts.
        vips_error_clear();
        return std::nullopt;
    }
    TImageOwner image(raw);
    TIsoMediaExif result;
    result.PixelSize = QSize(vips_image_get_width(image.get()), vips_image_get_height(image.get()));
    if (vips_image_get_typeof(image.get(), VIPS_META_EXIF_NAME) == 0)
        return result;
    const void* data = nullptr;
    std::size_t length = 0;
    if (vips_image_get_blob(image.get(), VIPS_META_EXIF_NAME, &data, &length) != 0 || !data) {
        vips_error_clear();
        return result;
    }
    const auto* bytes = static_cast<const char*>(data);
    // libvips keeps the APP1 style "Exif\0\0" in front of the TIFF header.
    std::size_t skip = 0;
    if (length >= 6 && std::memcmp(bytes, "Exif\0\0", 6) == 0)
        skip = 6;
    if (length > skip + 8)
        result.Tiff = QByteArray(bytes + skip, static_cast<qsizetype>(length - skip));
    return result;
}

} // namespace

bool IsIsoMedia(std::span<const std::byte> head)
{
    return head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0;
}

std::optional<TIsoMediaExif> ReadIsoMediaExif(std::span<const std::byte> file)
{
    if (!IsIsoMedia(file))
        return std::nullopt;
    InitImaging();
    return FromHeader(vips_image_new_from_buffer(file.data(), file.size(), "", nullptr));
}

std::optional<TIsoMediaExif> ReadIsoMediaExif(const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    if (name.isEmpty())
        return std::nullopt;
    InitImaging();
    // The "[options]" suffix syntax of libvips file names would misread some names; a
    // plain file is opened through the explicit loader below.
    VipsImage* image = nullptr;
    if (vips_heifload(name.constData(), &image, nullptr) != 0) {
        vips_error_clear();
        return std::nullopt;
    }
    return FromHeader(image);
}
