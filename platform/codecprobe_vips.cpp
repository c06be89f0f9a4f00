// Decoding of the codec samples through libvips (WebP through libwebp, HEIC and AVIF through
// libheif).
#include "platform/codecprobe.h"
#include "platform/imageloader.h"

// Qt's "signals" keyword macro would rewrite a glib struct member in the vips headers.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

#include <cstring>
#include <mutex>

namespace {

std::once_flag VipsStarted;
bool VipsUsable = false;

bool startVips()
{
    // The loader's one set-up of libvips: vips_init must not run on two threads at once, and
    // the probe needs the same cache and concurrency settings as every other decode.
    std::call_once(VipsStarted, [] {
        InitImaging();
        VipsUsable = vips_init("nimbrel") == 0;
    });
    return VipsUsable;
}

// Owns a blob that borrows the caller's bytes; they must outlive it.
struct TBlobRef
{
    VipsBlob* Blob;
    explicit TBlobRef(const QByteArray& data) : Blob(vips_blob_new(nullptr, data.constData(), data.size())) {}
    ~TBlobRef() { vips_area_unref(VIPS_AREA(Blob)); }
    TBlobRef(const TBlobRef&) = delete;
    TBlobRef& operator=(const TBlobRef&) = delete;
};

QImage toRgb888(vips::VImage image)
{
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    if (image.bands() > 3)
        image = image.extract_band(0, vips::VImage::option()->set("n", 3));
    else if (image.bands() < 3) {
        const vips::VImage grey = image.extract_band(0);
        image = grey.bandjoin({grey, grey});
    }
    image = image.cast(VIPS_FORMAT_UCHAR);

    std::size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    const int width = image.width();
    const int height = image.height();
    QImage result;
    if (pixels && size == std::size_t(width) * std::size_t(height) * 3) {
        result = QImage(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y)
            std::memcpy(result.scanLine(y),
                        static_cast<const unsigned char*>(pixels) + std::size_t(y) * width * 3,
                        std::size_t(width) * 3);
    }
    g_free(pixels);
    return result;
}

} // namespace

QImage DecodeProbeImage(const QByteArray& data, TProbeFormat format)
{
    if (data.isEmpty() || !startVips())
        return {};
    try {
        const TBlobRef blob(data);
        vips::VImage image = format == pfWebP ? vips::VImage::webpload_buffer(blob.Blob)
                                              : vips::VImage::heifload_buffer(blob.Blob);
        return toRgb888(image);
    } catch (const vips::VError&) {
        // The probe answers false; libvips' shared error text is of no use to anyone here.
        vips_error_clear();
        return {};
    }
}
