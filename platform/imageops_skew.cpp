// Skew detection: finds the tilt at which the picture's straight edges line up with the
// rows and columns, by projection profiles of its edge pixels.
#include "platform/imageops.h"

#include "platform/imageops_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Fewer edge pixels than this carry no line worth straightening.
constexpr std::size_t MinEdgePoints = 32;
// Share of the pixels, the strongest gradients, that count as edges.
constexpr double EdgeShare = 0.10;
// A gradient weaker than this (Sobel scale, 0..~1400) is texture or noise, not an edge.
constexpr float MinEdgeStrength = 48.0f;
// The best tilt must sharpen the profiles by this much over the upright reading;
// otherwise the picture has no dominant lines and is left alone.
constexpr double MinGain = 1.08;
constexpr double CoarseStep = 1.0;
constexpr std::size_t SplatReach = 2;
constexpr double SplatSigma = 0.8;
constexpr double SplatFalloff = 1.0 / (2.0 * SplatSigma * SplatSigma);

// An edge pixel; Horizontal when it lies on a mostly horizontal edge (vertical gradient).
struct TEdgePoint
{
    float X;
    float Y;
    bool Horizontal;
};

std::vector<float> GreyLevels(const QImage& rgb)
{
    std::vector<float> grey(static_cast<std::size_t>(rgb.width()) * static_cast<std::size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* line = rgb.constScanLine(y);
        float* out = grey.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb.width());
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = 0.299f * line[3 * x] + 0.587f * line[3 * x + 1] + 0.114f * line[3 * x + 2];
    }
    return grey;
}

std::vector<TEdgePoint> SobelEdges(const std::vector<float>& grey, int w, int h)
{
    std::vector<TEdgePoint> points;
    if (w < 3 || h < 3)
        return points;
    std::vector<float> strength(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0.0f);
    std::vector<unsigned char> horizontal(strength.size(), 0);
    const auto at = [&grey, w](int x, int y) {
        return grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
    };
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const float gx = (at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1)) -
                             (at(x - 1, y - 1) + 2 * at(x - 1, y) + at(x - 1, y + 1));
            const float gy = (at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1)) -
                             (at(x - 1, y - 1) + 2 * at(x, y - 1) + at(x + 1, y - 1));
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            strength[i] = std::sqrt(gx * gx + gy * gy);
            horizontal[i] = std::abs(gy) >= std::abs(gx) ? 1 : 0;
        }
    }
    std::vector<float> sorted = strength;
    const std::size_t rank = static_cast<std::size_t>(static_cast<double>(sorted.size()) * (1.0 - EdgeShare));
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank), sorted.end());
    const float threshold = std::max(MinEdgeStrength, sorted[rank]);
    for (int y = 1; y < h - 1; ++y) {
        for (int x = 1; x < w - 1; ++x) {
            const std::size_t i =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
            if (strength[i] >= threshold)
                points.push_back({static_cast<float>(x), static_cast<float>(y), horizontal[i] != 0});
        }
    }
    return points;
}

// Without edge detection the dark pixels are the lines (text, drawings on paper).
std::vector<TEdgePoint> DarkPixels(const std::vector<float>& grey, int w, int h)
{
    std::vector<TEdgePoint> points;
    double sum = 0;
    for (float g : grey)
        sum += g;
    const float limit = static_cast<float>(sum / static_cast<double>(grey.size())) * 0.5f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (grey[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                     static_cast<std::size_t>(x)] < limit) {
                points.push_back({static_cast<float>(x), static_cast<float>(y), true});
                points.push_back({static_cast<float>(x), static_cast<float>(y), false});
            }
    return points;
}

// Sharpness of the row and column profiles when the edges are read as tilted by tilt
// degrees counter-clockwise: lines that run along the tilt pile up in few bins.
class TProfileScore
{
public:
    TProfileScore(const std::vector<TEdgePoint>& points, int w, int h)
        : m_points(points), m_offset(static_cast<double>(w + h + 4)),
          m_bins(static_cast<std::size_t>(3 * (w + h) + 12), 0.0), m_columnBins(m_bins.size(), 0.0)
    {
        for (std::size_t k = 0; k < m_base.size(); ++k)
            m_base[k] = std::exp(-static_cast<double>(k * k) * SplatFalloff);
    }

    double operator()(double tilt)
    {
        const double radians = tilt * M_PI / 180.0;
        const double s = std::sin(radians);
        const double c = std::cos(radians);
        std::fill(m_bins.begin(), m_bins.end(), 0.0);
        std::fill(m_columnBins.begin(), m_columnBins.end(), 0.0);
        for (const TEdgePoint& p : m_points) {
            // Rows of a picture turned counter-clockwise on screen (y grows downwards)
            // keep x sin + y cos constant, its columns x cos - y sin.
            const double rho = p.Horizontal ? p.X * s + p.Y * c : p.X * c - p.Y * s;
            Splat(p.Horizontal ? m_bins : m_columnBins, rho + m_offset);
        }
        double score = 0;
        for (std::size_t i = 0; i < m_bins.size(); ++i)
            score += m_bins[i] * m_bins[i] + m_columnBins[i] * m_columnBins[i];
        return score;
    }

private:
    // A Gaussian spread rather than a split between two bins: the profile energy then
    // does not depend on where a point falls between bins, which would favour the
    // upright reading, where every row lands exactly on a bin. The weights
    // exp(-(k - f)^2 a) are built as base[k] * exp(-f^2 a) * exp(2 f a)^k: two calls to
    // exp per point instead of one per bin.
    void Splat(std::vector<double>& bins, double position) const
    {
        const double floorPos = std::floor(position);
        const double fraction = position - floorPos;
        const auto index = static_cast<std::size_t>(floorPos);
        if (index < SplatReach || index + SplatReach + 1 >= bins.size())
            return;
        const double common = std::exp(-fraction * fraction * SplatFalloff);
        const double step = std::exp(2.0 * fraction * SplatFalloff);
        double up = common;
        double down = common;
        for (std::size_t k = 0; k <= SplatReach + 1; ++k) {
            bins[index + k] += m_base[k] * up;
            up *= step;
            if (k > 0 && k <= SplatReach) {
                down /= step;
                bins[index - k] += m_base[k] * down;
            }
        }
    }

    const std::vector<TEdgePoint>& m_points;
    double m_offset;
    std::vector<double> m_bins;
    std::vector<double> m_columnBins;
    std::array<double, SplatReach + 2> m_base{};
};

} // namespace

std::optional<double> DetectSkew(const QImage& image, int resampleWidth, double angleRange, double precision,
                                 bool edgeDetection)
{
    if (image.isNull() || resampleWidth < 1 || !std::isfinite(angleRange) || angleRange <= 0 ||
        angleRange > 90 || !std::isfinite(precision) || precision <= 0 || precision > angleRange)
        return std::nullopt;
    QImage rgb = AsRgb888(image);
    if (rgb.width() > resampleWidth) {
        const int height = std::max(1, static_cast<int>(std::lround(static_cast<double>(rgb.height()) *
                                                                    resampleWidth / rgb.width())));
        if (!Resample(rgb, resampleWidth, height, rfLanczos3))
            return std::nullopt;
    }
    const int w = rgb.width();
    const int h = rgb.height();
    const std::vector<float> grey = GreyLevels(rgb);
    const std::vector<TEdgePoint> points = edgeDetection ? SobelEdges(grey, w, h) : DarkPixels(grey, w, h);
    if (points.size() < MinEdgePoints)
        return 0.0;

    TProfileScore score(points, w, h);
    const double half = angleRange / 2.0;
    const double upright = score(0.0);
    double bestTilt = 0.0;
    double bestScore = upright;
    const double coarse = std::min(CoarseStep, precision * 10.0);
    for (double tilt = -half; tilt <= half + 1e-9; tilt += coarse) {
        const double value = score(tilt);
        if (value > bestScore) {
            bestScore = value;
            bestTilt = tilt;
        }
    }
    const double centre = bestTilt;
    for (double tilt = centre - coarse; tilt <= centre + coarse + 1e-9; tilt += precision) {
        if (tilt < -half - 1e-9 || tilt > half + 1e-9)
            continue;
        const double value = score(tilt);
        if (value > bestScore) {
            bestScore = value;
            bestTilt = tilt;
        }
    }
    if (bestScore < upright * MinGain)
        return 0.0;
    // Steps drift by rounding; report whole multiples of the precision, and turn the
    // tilt found into the rotation that undoes it.
    const double snapped = std::round(bestTilt / precision) * precision;
    if (std::abs(snapped) < precision / 2)
        return 0.0;
    return -snapped;
}
