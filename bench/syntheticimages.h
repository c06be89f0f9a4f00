// A synthetic image set for the comparing benchmarks: signatures of noisy copies of random
// pictures and gradient hashes clustered so that the pre-filter passes about as few pairs as
// in a real collection.
#pragma once

#include "core/gradienthash.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/signature.h"

#include <QImage>

#include <algorithm>
#include <memory>
#include <random>

namespace bench {

inline constexpr std::int32_t ThumbSize = 64;
inline constexpr int ClusterSize = 50;

inline std::unique_ptr<TSignature> NoisySignature(std::mt19937& random, unsigned pictureSeed)
{
    QImage bitmap(ThumbSize, ThumbSize, QImage::Format_RGB888);
    std::mt19937 picture(pictureSeed);
    for (int y = 0; y < ThumbSize; ++y) {
        uchar* line = bitmap.scanLine(y);
        for (int x = 0; x < ThumbSize; ++x) {
            const int v =
                std::clamp(static_cast<int>(picture() % 256) + static_cast<int>(random() % 21) - 10, 0, 255);
            line[3 * x] = line[3 * x + 1] = line[3 * x + 2] = static_cast<uchar>(v);
        }
    }
    auto signature = std::make_unique<TSignature>(ThumbSize);
    signature->Compute(bitmap);
    return signature;
}

// Pictures repeat every ClusterSize images with their own noise, and four in five of a
// cluster share its hash up to one bit, so both thresholds find groups; the rest are random.
inline TPyxImageList MakeImages(int count)
{
    std::mt19937 random(12345);
    std::mt19937_64 words(54321);
    TPyxImageList images;
    images.reserve(static_cast<std::size_t>(count));
    TGradientHash clusterHash;
    for (int i = 0; i < count; ++i) {
        if (i % ClusterSize == 0)
            clusterHash = {words(), words() & 0x00FFFFFFFFFFFFFFull};
        auto image = std::make_unique<TPyxImage>(QStringLiteral("/bench/%1.jpg").arg(i), 1000 + i, 1);
        image->Width = 640;
        image->Height = 480;
        image->Signatures[0] = NoisySignature(random, static_cast<unsigned>(i - i % ClusterSize));
        const bool clustered = i % 5 != 0;
        image->GradientHashes[ivNormal] =
            clustered ? TGradientHash{clusterHash.Low ^ (1ull << (random() % 64)), clusterHash.High}
                      : TGradientHash{words(), words() & 0x00FFFFFFFFFFFFFFull};
        images.push_back(std::move(image));
    }
    return images;
}

} // namespace bench
