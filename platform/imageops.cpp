// Bitmap operations done with plain loops over scanlines: they are exact and the bitmaps
// are thumbnails. Lanczos resampling is in imageops_resample.cpp, skew detection in
// imageops_skew.cpp, free rotation (libvips) in imageops_vips.cpp.
#include "platform/imageops.h"

#include "platform/imageops_p.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Trims, crops, resizes, greys, turns and flips bitmaps, and keeps one saved bitmap for undo.
// Pixels are brought to RGB888 before any loop touches them, so the loops step three bytes per
// pixel. CropToContent finds its rectangle with ContentRect and cuts it with Crop. Resample goes
// through ResampleInto, which samples the nearest pixel here or passes the job to
// ResampleLanczos3. TImageUndo stands apart: the caller has to save before it changes the bitmap.
bool SameColour(const uchar* pixel, int r, int g, int b, int tolerance)
{
    return std::abs(pixel[0] - r) <= tolerance && std::abs(pixel[1] - g) <= tolerance &&
           std::abs(pixel[2] - b) <= tolerance;
}

// Nearest neighbour taking the source pixel under each target pixel's centre.
void ResampleNearest(const QImage& source, QImage& target)
{
    // 64-bit, because the products below can leave the int range: 32767 * 70000, for the last
    // column of a 16384 wide target, is about 2.29 billion.
    const std::int64_t sw = source.width();
    const std::int64_t sh = source.height();
    const std::int64_t tw = target.width();
    const std::int64_t th = target.height();
    for (std::int64_t y = 0; y < th; ++y) {
        const uchar* in = source.constScanLine(static_cast<int>(((2 * y + 1) * sh) / (2 * th)));
        uchar* out = target.scanLine(static_cast<int>(y));
        for (std::int64_t x = 0; x < tw; ++x) {
            // Integer form of (x + 0.5) * sw / tw. Going from 10 pixels to 4 reads columns 1, 3, 6
            // and 8; the quotient stays below sw, so no clamp is needed.
            const uchar* p = in + 3 * (((2 * x + 1) * sw) / (2 * tw));
            out[3 * x] = p[0];
            out[3 * x + 1] = p[1];
            out[3 * x + 2] = p[2];
        }
    }
}

} // namespace

QImage AsRgb888(const QImage& image)
{
    // Shares the pixel data with image; a later non-const scanLine call on either one detaches it
    // first.
    if (image.format() == QImage::Format_RGB888)
        return image;
    return image.convertToFormat(QImage::Format_RGB888);
}

std::optional<QRect> ContentRect(const QImage& image, QRgb border, int tolerance)
{
    if (image.isNull() || tolerance < 0)
        return std::nullopt;
    const QImage rgb = AsRgb888(image);
    const int r = qRed(border);
    const int g = qGreen(border);
    const int b = qBlue(border);
    // Inverted start values: the first content row replaces them through min and max, and top
    // below 0 means that no content has been seen yet.
    int left = rgb.width();
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        int first = -1;
        for (int x = 0; x < rgb.width(); ++x) {
            if (!SameColour(line + 3 * x, r, g, b, tolerance)) {
                first = x;
                break;
            }
        }
        if (first < 0)
            continue;
        int last = first;
        // Stops before first, which is known to be content, so a row with a single content pixel
        // keeps last equal to first.
        for (int x = rgb.width() - 1; x > first; --x) {
            if (!SameColour(line + 3 * x, r, g, b, tolerance)) {
                last = x;
                break;
            }
        }
        if (top < 0)
            top = y;
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    if (top < 0)
        return std::nullopt;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool CropToContent(QImage& image, QRgb border, int tolerance)
{
    // Checked here as well because ContentRect answers nullopt both for bad arguments and for an
    // all-border bitmap, and only the second counts as success.
    if (image.isNull() || tolerance < 0)
        return false;
    const std::optional<QRect> content = ContentRect(image, border, tolerance);
    if (!content) {
        // Nothing is cut, but the result still has to be RGB888 like that of the other paths.
        image = AsRgb888(image);
        return true;
    }
    return Crop(image, content->left(), content->top(), content->right(), content->bottom());
}

bool Crop(QImage& image, int left, int top, int right, int bottom)
{
    // Both ends are inclusive, so left == right is a valid single column and right may be at most
    // width - 1. The bounds must be tested here: QImage::copy accepts a rectangle that sticks out
    // and fills the outside part instead of failing.
    if (image.isNull() || left < 0 || top < 0 || right < left || bottom < top || right >= image.width() ||
        bottom >= image.height())
        return false;
    image = AsRgb888(image).copy(QRect(QPoint(left, top), QPoint(right, bottom)));
    return !image.isNull();
}

bool Resample(QImage& image, int width, int height, TResampleFilter filter)
{
    // Resampled into a separate bitmap, so a refused size or filter leaves image untouched.
    QImage result;
    if (!ResampleInto(image, result, width, height, filter))
        return false;
    image = std::move(result);
    return true;
}

bool ResampleInto(const QImage& source, QImage& target, int width, int height, TResampleFilter filter)
{
    if (source.isNull() || width < 1 || height < 1 || width > MaxOperationSide || height > MaxOperationSide)
        return false;
    const QImage rgb = AsRgb888(source);
    if (filter == rfLanczos3)
        return ResampleLanczos3(rgb, target, width, height);
    if (filter != rfNone)
        return false;
    // The hash bitmap is resampled into again and again: reuse its pixels when it has the
    // size already and is not the source itself.
    const bool reuse = target.size() == QSize(width, height) && target.format() == QImage::Format_RGB888 &&
                       target.constBits() != rgb.constBits();
    if (!reuse) {
        QImage result(width, height, QImage::Format_RGB888);
        if (result.isNull())
            return false;
        // Safe when target and source are the same object: rgb holds its own reference to the old
        // pixels until the loop has read them.
        target = std::move(result);
    }
    ResampleNearest(rgb, target);
    return true;
}

bool ConvertToGray(QImage& image)
{
    if (image.isNull())
        return false;
    if (image.format() != QImage::Format_RGB888)
        image = image.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            uchar* p = line + 3 * x;
            // The weights add up to 1000 and the 500 rounds to nearest, so the result stays within
            // 0 to 255. Pure red gives (299 * 255 + 500) / 1000 = 76.
            const int grey = (299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000;
            p[0] = p[1] = p[2] = static_cast<uchar>(grey);
        }
    }
    return !image.isNull();
}

bool Rotate(QImage& image, int degrees)
{
    if (image.isNull() || (degrees != 90 && degrees != 180 && degrees != 270))
        return false;
    const QImage source = AsRgb888(image);
    const int w = source.width();
    const int h = source.height();
    const bool quarter = degrees != 180;
    // A quarter turn swaps the sides. The turned picture needs its own bitmap, since writing in
    // place would overwrite pixels still to be read.
    QImage result(quarter ? h : w, quarter ? w : h, QImage::Format_RGB888);
    if (result.isNull())
        return false;
    for (int dy = 0; dy < result.height(); ++dy) {
        uchar* out = result.scanLine(dy);
        for (int dx = 0; dx < result.width(); ++dx) {
            int sx = 0;
            int sy = 0;
            // Walks the target and looks up the source pixel for each position, so every target
            // pixel is written once. With a 3 x 2 source turned by 90, target (0, 0) reads source
            // (2, 0), the top right corner, and target (0, 2) reads source (0, 0):
            // counter-clockwise.
            if (degrees == 90) {
                sx = w - 1 - dy;
                sy = dx;
            } else if (degrees == 180) {
                sx = w - 1 - dx;
                sy = h - 1 - dy;
            } else {
                sx = dy;
                sy = h - 1 - dx;
            }
            const uchar* p = source.constScanLine(sy) + 3 * sx;
            out[3 * dx] = p[0];
            out[3 * dx + 1] = p[1];
            out[3 * dx + 2] = p[2];
        }
    }
    image = std::move(result);
    return true;
}

bool FlipHorizontal(QImage& image)
{
    if (image.isNull())
        return false;
    // The first flag of mirrored swaps left and right, the second top and bottom.
    image = AsRgb888(image).mirrored(true, false);
    return !image.isNull();
}

bool FlipVertical(QImage& image)
{
    if (image.isNull())
        return false;
    image = AsRgb888(image).mirrored(false, true);
    return !image.isNull();
}

void TImageUndo::Save(const QImage& image)
{
    // A deep copy: the caller goes on changing its bitmap in place.
    m_saved = image.copy();
}

bool TImageUndo::Undo(QImage& image)
{
    if (!m_saved)
        return false;
    image = std::move(*m_saved);
    // Moving out of the optional leaves it engaged; without the reset Count would still say 1 and
    // a second Undo would hand back a moved-from bitmap.
    m_saved.reset();
    return true;
}

void TImageUndo::Clear()
{
    m_saved.reset();
}
