// Lanczos3 resampling of RGB888 bitmaps: a separable filter of our own, the same kernel
// for reducing and enlarging (libvips enlarges with a bicubic interpolator instead).
#include "platform/imageops_p.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Resizes an RGB888 bitmap in two passes, first across each source row into a float buffer, then
// down the columns of that buffer into bytes. MakeTaps works out beforehand, once per axis, which
// source pixels feed each output position and with what weight, using the Lanczos3 kernel.
// ResampleLanczos3 then only multiplies and adds, and replaces the target after both passes are
// done.
constexpr double LanczosLobes = 3.0;

double Lanczos3(double x)
{
    x = std::abs(x);
    if (x < 1e-12)
        return 1.0;
    if (x >= LanczosLobes)
        return 0.0;
    const double px = M_PI * x;
    return LanczosLobes * std::sin(px) * std::sin(px / LanczosLobes) / (px * px);
}

// Taps of one output line: for output i, Count[i] weights from source index First[i].
struct TTaps
{
    std::vector<int> First;
    std::vector<int> Count;
    // The weights of output i start at i * MaxTaps; slots past Count[i] stay 0 and are not read.
    std::vector<float> Weights; // MaxTaps per output, normalised to sum 1
    int MaxTaps = 0;
};

// Pixel centres lie at index + 0.5. Reducing 100 to 50 gives scale 2, support 6 and MaxTaps 14;
// output 10 has its centre at 21 and takes the 12 source pixels 15 to 26.
TTaps MakeTaps(int source, int target)
{
    TTaps taps;
    const double scale = static_cast<double>(source) / static_cast<double>(target);
    // Reducing widens the kernel so every source pixel contributes.
    const double stretch = std::max(scale, 1.0);
    const double support = LanczosLobes * stretch;
    taps.MaxTaps = static_cast<int>(std::ceil(2.0 * support)) + 2;
    taps.First.resize(static_cast<std::size_t>(target));
    taps.Count.resize(static_cast<std::size_t>(target));
    taps.Weights.assign(static_cast<std::size_t>(target) * static_cast<std::size_t>(taps.MaxTaps), 0.0f);
    std::vector<double> w(static_cast<std::size_t>(taps.MaxTaps));
    for (int i = 0; i < target; ++i) {
        const double centre = (i + 0.5) * scale;
        // The window is cut off at the picture's edges, with last exclusive. Enlarging 50 to 100,
        // output 0 has its centre at 0.25 and keeps only pixels 0 to 2.
        const int first = std::max(0, static_cast<int>(std::floor(centre - support + 0.5)));
        const int last = std::min(source, static_cast<int>(std::floor(centre + support + 0.5)));
        int count = std::min(last - first, taps.MaxTaps);
        double sum = 0;
        for (int k = 0; k < count; ++k) {
            w[static_cast<std::size_t>(k)] = Lanczos3((first + k + 0.5 - centre) / stretch);
            sum += w[static_cast<std::size_t>(k)];
        }
        if (count < 1 || std::abs(sum) < 1e-12) {
            // Never expected with three lobes; fall back to the nearest pixel.
            count = 1;
            w[0] = 1.0;
            sum = 1.0;
            taps.First[static_cast<std::size_t>(i)] = std::clamp(static_cast<int>(centre), 0, source - 1);
        } else {
            taps.First[static_cast<std::size_t>(i)] = first;
        }
        taps.Count[static_cast<std::size_t>(i)] = count;
        float* out =
            taps.Weights.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(taps.MaxTaps);
        // Dividing by the sum keeps flat areas at their level, both where the edge cut taps away
        // and where a stretched kernel adds up to about stretch instead of 1.
        for (int k = 0; k < count; ++k)
            out[k] = static_cast<float>(w[static_cast<std::size_t>(k)] / sum);
    }
    return taps;
}

// Clamps before narrowing, since the kernel can overshoot: 262 would wrap to 6 as a byte, and here
// becomes 255.
uchar ToByte(float value)
{
    return static_cast<uchar>(std::clamp(static_cast<int>(std::lround(value)), 0, 255));
}

} // namespace

bool ResampleLanczos3(const QImage& source, QImage& target, int width, int height)
{
    // The loops below read three bytes per pixel, so another format is refused, not converted.
    if (source.isNull() || source.format() != QImage::Format_RGB888 || width < 1 || height < 1)
        return false;
    const int sw = source.width();
    const int sh = source.height();
    QImage result(width, height, QImage::Format_RGB888);
    if (result.isNull())
        return false;
    const TTaps columns = MakeTaps(sw, width);
    const TTaps rows = MakeTaps(sh, height);

    // Rows first: sh lines of width pixels, kept in float so the second pass rounds once.
    std::vector<float> wide(static_cast<std::size_t>(width) * 3 * static_cast<std::size_t>(sh));
    for (int y = 0; y < sh; ++y) {
        const uchar* in = source.constScanLine(y);
        float* out = wide.data() + static_cast<std::size_t>(y) * 3 * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const float* w = columns.Weights.data() +
                             static_cast<std::size_t>(x) * static_cast<std::size_t>(columns.MaxTaps);
            const uchar* p = in + 3 * columns.First[static_cast<std::size_t>(x)];
            float r = 0, g = 0, b = 0;
            for (int k = 0; k < columns.Count[static_cast<std::size_t>(x)]; ++k) {
                // Kept unclamped: negative or oversized values here may still be balanced by other
                // rows in the second pass.
                r += w[k] * p[3 * k];
                g += w[k] * p[3 * k + 1];
                b += w[k] * p[3 * k + 2];
            }
            out[3 * x] = r;
            out[3 * x + 1] = g;
            out[3 * x + 2] = b;
        }
    }
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        const float* w =
            rows.Weights.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rows.MaxTaps);
        const int first = rows.First[static_cast<std::size_t>(y)];
        const int count = rows.Count[static_cast<std::size_t>(y)];
        uchar* out = result.scanLine(y);
        // Runs over single channel values, not pixels, because neighbours in a column lie exactly
        // stride floats apart. With width 2, i = 4 is the green of the second pixel.
        for (std::size_t i = 0; i < stride; ++i) {
            float sum = 0;
            for (int k = 0; k < count; ++k)
                sum += w[k] * wide[static_cast<std::size_t>(first + k) * stride + i];
            out[i] = ToByte(sum);
        }
    }
    // Assigned last, so a failure return above leaves target as it was.
    target = std::move(result);
    return true;
}
