// Rotation by any angle with bicubic interpolation, on libvips.
#include "platform/imageops.h"

#include "platform/imageloader.h"
#include "platform/imageops_p.h"

// Qt's "signals" keyword macro would rewrite a glib struct member in the vips headers.
#pragma push_macro("signals")
#undef signals
#include <vips/vips8>
#pragma pop_macro("signals")

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// The library's error text is process-wide and may describe another thread's failure by
// the time it is read; the return code is what counts, so the text is just dropped.
void DropVipsError()
{
    vips_error_clear();
}

// vips wants packed rows, QImage pads each row to 4 bytes. The copy is owned by the vips
// image, so the library's operation cache never refers to memory we free.
vips::VImage ToVips(const QImage& rgb)
{
    const int w = rgb.width();
    const int h = rgb.height();
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 3;
    std::unique_ptr<uchar[]> packed(new uchar[rowBytes * static_cast<std::size_t>(h)]);
    for (int y = 0; y < h; ++y)
        std::memcpy(packed.get() + rowBytes * static_cast<std::size_t>(y), rgb.constScanLine(y), rowBytes);
    VipsImage* image = vips_image_new_from_memory_copy(packed.get(), rowBytes * static_cast<std::size_t>(h),
                                                       w, h, 3, VIPS_FORMAT_UCHAR);
    if (!image)
        throw vips::VError();
    return vips::VImage(image);
}

struct TGFree
{
    void operator()(void* p) const { g_free(p); }
};

bool FromVips(const vips::VImage& image, QImage& target)
{
    vips::VImage rgb = image;
    if (rgb.format() != VIPS_FORMAT_UCHAR)
        rgb = rgb.cast(VIPS_FORMAT_UCHAR);
    if (rgb.bands() != 3 || rgb.width() < 1 || rgb.height() < 1)
        return false;
    std::size_t size = 0;
    std::unique_ptr<void, TGFree> memory(rgb.write_to_memory(&size));
    const std::size_t rowBytes = static_cast<std::size_t>(rgb.width()) * 3;
    if (!memory || size != rowBytes * static_cast<std::size_t>(rgb.height()))
        return false;
    QImage result(rgb.width(), rgb.height(), QImage::Format_RGB888);
    if (result.isNull())
        return false;
    const auto* bytes = static_cast<const uchar*>(memory.get());
    for (int y = 0; y < result.height(); ++y)
        std::memcpy(result.scanLine(y), bytes + rowBytes * static_cast<std::size_t>(y), rowBytes);
    target = std::move(result);
    return true;
}

} // namespace

bool RotateAndCrop(QImage& image, double angle, double cropFactor)
{
    if (image.isNull() || !std::isfinite(angle) || !std::isfinite(cropFactor) || cropFactor < 1.0 ||
        image.width() > MaxOperationSide || image.height() > MaxOperationSide)
        return false;
    const QImage rgb = AsRgb888(image);
    const double w = rgb.width();
    const double h = rgb.height();
    const double radians = std::fmod(std::abs(angle), 180.0) * M_PI / 180.0;
    const double c = std::abs(std::cos(radians));
    const double s = std::abs(std::sin(radians));
    // Largest centred w:h rectangle inside the turned picture, then a margin cropFactor
    // times as wide as the one that exposes the corners.
    const double fit = std::min(w / (w * c + h * s), h / (w * s + h * c));
    const double keep = 1.0 - cropFactor * (1.0 - fit);
    const int keepWidth = static_cast<int>(std::floor(w * keep));
    const int keepHeight = static_cast<int>(std::floor(h * keep));
    if (keepWidth < 1 || keepHeight < 1)
        return false;
    // The loader's set-up also turns off the operation cache, which keys on addresses.
    InitImaging();
    try {
        vips::VImage in = ToVips(rgb);
        // The library turns clockwise on screen for a positive angle (y grows downwards).
        vips::VImage turned = in.rotate(
            -angle, vips::VImage::option()->set("interpolate", vips::VInterpolate::new_from_name("bicubic")));
        const int left = std::max(0, (turned.width() - keepWidth) / 2);
        const int top = std::max(0, (turned.height() - keepHeight) / 2);
        const int cropWidth = std::min(keepWidth, turned.width() - left);
        const int cropHeight = std::min(keepHeight, turned.height() - top);
        vips::VImage cropped = turned.extract_area(left, top, cropWidth, cropHeight);
        return FromVips(cropped, image);
    } catch (const vips::VError&) {
        DropVipsError();
        return false;
    }
}
