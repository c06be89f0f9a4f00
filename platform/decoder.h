// The format decoders behind the image loader and the helpers they share. Private to
// platform/: only imageloader.cpp walks the table, only decode_<library>.cpp include a
// library.
#pragma once

#include "platform/imageloader.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

using TBytes = std::span<const std::byte>;

struct TDecodeRequest
{
    int Width = 0; // requested box, 0 x 0 for the full size
    int Height = 0;
    bool EmbeddedThumbnail = false;
    TRawLoadMode RawMode = rlmFullDecode;
    bool RawHalfSize = false;
    QString Suffix; // lower case with its dot, empty when unknown
};

struct TDecodeResult
{
    bool Ok = false;
    QString Error;
    QImage Image; // Format_RGB888, as stored (not turned)
    QSize FullSize;
    int Orientation = 1;
    bool HasExifThumbnail = false;
    bool IsThumbnail = false;
    // The content is not of this decoder's format after all, or a variant of it that this
    // decoder leaves to another; the loader tries the next.
    bool NotThisFormat = false;
};

// One decoder per library. Sniff looks at the first bytes only (nullptr: the format has no
// reliable signature and is chosen by suffix alone). ReadHeader reads the pixel size
// without decoding pixels. Decode never throws: a failure is a result with an error text.
struct TDecoder
{
    const char* Name;
    std::span<const char* const> Suffixes;
    bool (*Sniff)(TBytes head);
    std::optional<QSize> (*ReadHeader)(TBytes file, const QString& suffix, QString* error);
    TDecodeResult (*Decode)(TBytes file, const TDecodeRequest& request);
};

extern const TDecoder TurboJpegDecoder;
extern const TDecoder VipsDecoder;
extern const TDecoder JxrDecoder;
extern const TDecoder DcmtkDecoder;
extern const TDecoder EmfDecoder;
extern const TDecoder BmpDecoder;
extern const TDecoder TgaDecoder;
extern const TDecoder PcxDecoder;
extern const TDecoder PsdDecoder;
extern const TDecoder WbmpDecoder;
extern const TDecoder MagickDecoder;
extern const TDecoder LibRawDecoder;

// Set-up that must run once before the library is used (called by InitImaging).
void InitVipsLibrary();
void InitMagickLibrary();
void InitDcmtkLibrary();

// Shared decode paths: a JPEG in memory (camera thumbnails, DICOM-free uses) and any image
// libvips can read (CMYK JPEG, the SVG made from an EMF).
TDecodeResult DecodeJpegBytes(TBytes file, const TDecodeRequest& request);
TDecodeResult DecodeWithVips(TBytes file, const TDecodeRequest& request);

TDecodeResult DecodeFailure(const QString& error);
TDecodeResult DecodeFailure(const char* error);

// The end of one decode's time budget (DecodeTimeLimit), fixed when it is made.
class TDecodeDeadline
{
public:
    TDecodeDeadline();
    bool Passed() const;

private:
    std::chrono::steady_clock::time_point m_end;
};

// The error text of a decode stopped at its deadline.
TDecodeResult DecodeTimedOut();

// True when width x height is a size a decoder may allocate; otherwise error says why.
bool CheckClaimedSize(std::int64_t width, std::int64_t height, QString* error);

// A new RGB888 bitmap; a null image (and an error) when the size is refused or memory is
// short.
QImage NewRgbImage(int width, int height, QString* error);

// Averages whole blocks of pixels so that the image still covers width x height: the
// cheap reduction for decoders that cannot shrink while loading. A request of 0 x 0 or a
// smaller image leaves it as it is.
void ShrinkToCover(QImage& image, int width, int height);

// Adds the channel sums of each run of FACTOR RGB888 pixels of ROW to SUMS (three for each of
// OUT_WIDTH blocks): one row's share of averaging blocks of FACTOR x FACTOR pixels.
template <class TSum>
inline void AddRowBlockSums(const std::uint8_t* row, int outWidth, int factor, TSum* sums)
{
    for (int x = 0; x < outWidth; ++x) {
        const std::uint8_t* p = row + std::size_t(x) * std::size_t(factor) * 3;
        std::uint32_t r = 0, g = 0, b = 0;
        for (int dx = 0; dx < factor; ++dx, p += 3) {
            r += p[0];
            g += p[1];
            b += p[2];
        }
        sums[std::size_t(x) * 3] += r;
        sums[std::size_t(x) * 3 + 1] += g;
        sums[std::size_t(x) * 3 + 2] += b;
    }
}

// The largest integer factor by which a width x height image can be divided and still
// cover the requested box (1 when it cannot be reduced).
int CoverShrinkFactor(int width, int height, int requestWidth, int requestHeight);

// EXIF data of a JPEG: the orientation tag of the main image and the JPEG thumbnail of the
// second image directory, both checked against the data's bounds.
struct TJpegExif
{
    int Orientation = 1;
    TBytes Thumbnail;
};
TJpegExif ReadJpegExif(TBytes jpeg);
