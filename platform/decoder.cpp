// Helpers shared by the format decoders: size checks, bitmaps, the cheap reduction and the
// JPEG EXIF walk.
#include "platform/decoder.h"
#include "platform/imageloader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

// Gives the decoders their common failure results, time budget, size limits, block-averaging
// reduction and EXIF lookup. The time limit is the one piece of shared mutable state; it is
// atomic, and a deadline copies it into a fixed end time when made. For EXIF, FindExifBody locates
// the block in the JPEG segments, TTiffReader reads its directories, and ReadJpegExif combines the
// two. JpegThumbnailHead repeats the segment walk on a growing prefix of a file, to tell when
// enough bytes have arrived for the thumbnail.
TDecodeResult DecodeFailure(const QString& error)
{
    TDecodeResult result;
    result.Error = error.isEmpty() ? QStringLiteral("cannot decode the image") : error;
    return result;
}

TDecodeResult DecodeFailure(const char* error)
{
    return DecodeFailure(QString::fromUtf8(error));
}

namespace {

std::atomic<int> DecodeTimeLimitMs{DefaultDecodeTimeLimitMs};

} // namespace

// Values below 1 are raised to 1 ms. Deadlines that already exist keep the end they were made
// with.
void SetDecodeTimeLimit(int milliseconds)
{
    DecodeTimeLimitMs.store(std::max(1, milliseconds));
}

int DecodeTimeLimit()
{
    return DecodeTimeLimitMs.load();
}

TDecodeDeadline::TDecodeDeadline()
    : m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(DecodeTimeLimitMs.load()))
{}

bool TDecodeDeadline::Passed() const
{
    // The steady clock keeps a change of the system time from ending a decode early or prolonging
    // it.
    return std::chrono::steady_clock::now() >= m_end;
}

TDecodeResult DecodeTimedOut()
{
    return DecodeFailure(QStringLiteral("decoding took longer than %1 ms; the file is taken as damaged")
                             .arg(DecodeTimeLimitMs.load()));
}

bool CheckClaimedSize(std::int64_t width, std::int64_t height, QString* error)
{
    if (width <= 0 || height <= 0) {
        if (error)
            *error = QStringLiteral("the image declares no pixels (%1 x %2)").arg(width).arg(height);
        return false;
    }
    // Both sides fit an int, so the product cannot overflow 64 bits.
    if (width > 0x7fffffff || height > 0x7fffffff || width * height > MaxImagePixels) {
        if (error)
            *error = QStringLiteral("the image declares %1 x %2 pixels, more than can be decoded safely")
                         .arg(width)
                         .arg(height);
        return false;
    }
    return true;
}

// The pixels of the returned bitmap are uninitialised, so a decoder has to write each row it hands
// on.
QImage NewRgbImage(int width, int height, QString* error)
{
    if (!CheckClaimedSize(width, height, error))
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull() && error)
        *error = QStringLiteral("not enough memory for %1 x %2 pixels").arg(width).arg(height);
    return image;
}

int CoverShrinkFactor(int width, int height, int requestWidth, int requestHeight)
{
    if (requestWidth <= 0 && requestHeight <= 0)
        return 1;
    const int byWidth = requestWidth > 0 ? width / requestWidth : height;
    const int byHeight = requestHeight > 0 ? height / requestHeight : width;
    return std::max(1, std::min(byWidth, byHeight));
}

// The image must be RGB888, since AddRowBlockSums steps three bytes a pixel.
void ShrinkToCover(QImage& image, int width, int height)
{
    if (image.isNull())
        return;
    const int factor = CoverShrinkFactor(image.width(), image.height(), width, height);
    if (factor < 2)
        return;
    // Rounding down drops the right and bottom pixels that do not fill a block: 1001 columns at
    // factor 2 become 500, and the last one is ignored.
    const int outWidth = image.width() / factor;
    const int outHeight = image.height() / factor;
    QImage out(outWidth, outHeight, QImage::Format_RGB888);
    if (out.isNull())
        return; // keep the full-size picture rather than lose it
    const std::uint32_t area = std::uint32_t(factor) * std::uint32_t(factor);
    std::vector<std::uint32_t> sums(std::size_t(outWidth) * 3);
    for (int y = 0; y < outHeight; ++y) {
        // The sums belong to one output row, so they restart here before its FACTOR source rows
        // are added.
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < factor; ++dy)
            AddRowBlockSums(image.constScanLine(y * factor + dy), outWidth, factor, sums.data());
        uchar* dst = out.scanLine(y);
        // Adding half the area rounds to nearest instead of down: at factor 2, a sum of 11 gives
        // (11 + 2) / 4 = 3.
        for (std::size_t i = 0; i < sums.size(); ++i)
            dst[i] = uchar((sums[i] + area / 2) / area);
    }
    image = std::move(out);
}

namespace {

// A bounds-checked reader of one TIFF structure (the body of an EXIF block).
class TTiffReader
{
public:
    explicit TTiffReader(TBytes data) : m_data(data)
    {
        if (data.size() >= 8) {
            const auto b0 = std::to_integer<unsigned>(data[0]);
            const auto b1 = std::to_integer<unsigned>(data[1]);
            if (b0 == 'I' && b1 == 'I')
                m_valid = true, m_little = true;
            else if (b0 == 'M' && b1 == 'M')
                m_valid = true, m_little = false;
            // The byte order has to be set before this line, because U16 depends on it to read the
            // 42.
            m_valid = m_valid && U16(2) == 42;
        }
    }
    bool Valid() const { return m_valid; }
    std::uint32_t U16(std::size_t at) const
    {
        // A read past the end yields 0 rather than an error, so callers that must tell a stored 0
        // from missing data check the bounds themselves.
        if (at + 2 > m_data.size())
            return 0;
        const auto a = std::to_integer<std::uint32_t>(m_data[at]);
        const auto b = std::to_integer<std::uint32_t>(m_data[at + 1]);
        return m_little ? a | b << 8 : a << 8 | b;
    }
    std::uint32_t U32(std::size_t at) const
    {
        if (at + 4 > m_data.size())
            return 0;
        const std::uint32_t lo = U16(m_little ? at : at + 2);
        const std::uint32_t hi = U16(m_little ? at + 2 : at);
        return lo | hi << 16;
    }
    // Value of a SHORT or LONG tag of the directory at offset, or nullopt.
    std::optional<std::uint32_t> Tag(std::uint32_t ifd, std::uint16_t tag) const
    {
        // Offsets count from the start of the TIFF body, whose first 8 bytes are its header, so no
        // directory can begin there.
        if (ifd < 8 || std::size_t(ifd) + 2 > m_data.size())
            return std::nullopt;
        const std::uint32_t count = U16(ifd);
        for (std::uint32_t i = 0; i < count; ++i) {
            // A directory is a two-byte count followed by 12-byte entries: tag, type, value count,
            // then the value at byte 8. The count comes from the file, so the bounds are tested
            // per entry.
            const std::size_t entry = std::size_t(ifd) + 2 + std::size_t(i) * 12;
            if (entry + 12 > m_data.size())
                return std::nullopt;
            if (U16(entry) != tag)
                continue;
            const std::uint32_t type = U16(entry + 2);
            // A SHORT sits in the first two bytes of the four-byte value field in either byte
            // order, so it must not be read with U32.
            if (type == 3)
                return U16(entry + 8);
            if (type == 4)
                return U32(entry + 8);
            return std::nullopt;
        }
        return std::nullopt;
    }
    std::uint32_t NextIfd(std::uint32_t ifd) const
    {
        if (ifd < 8 || std::size_t(ifd) + 2 > m_data.size())
            return 0;
        // The link follows the last entry: a directory at 8 with 2 entries has it at 8 + 2 + 24 =
        // 34. A link beyond the data reads as 0, which means no further directory.
        return U32(std::size_t(ifd) + 2 + std::size_t(U16(ifd)) * 12);
    }

private:
    TBytes m_data;
    bool m_valid = false;
    bool m_little = true;
};

// Unchecked: the caller must have made sure that the index is inside the data.
std::uint32_t ByteAt(TBytes data, std::size_t at)
{
    return std::to_integer<std::uint32_t>(data[at]);
}

// The TIFF body of the JPEG's EXIF block, or an empty span.
TBytes FindExifBody(TBytes jpeg)
{
    if (jpeg.size() < 4 || ByteAt(jpeg, 0) != 0xFF || ByteAt(jpeg, 1) != 0xD8)
        return {};
    std::size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (ByteAt(jpeg, at) != 0xFF)
            return {};
        const std::uint32_t marker = ByteAt(jpeg, at + 1);
        // A marker may be preceded by extra 0xFF fill bytes; moving one byte on keeps the last of
        // them as the marker's prefix.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // start of scan: no more headers
            return {};
        // The length is big-endian and counts its own two bytes but not the marker. A length of 16
        // means 14 bytes of payload from at + 4, with the next marker at at + 18.
        const std::size_t length = ByteAt(jpeg, at + 2) << 8 | ByteAt(jpeg, at + 3);
        if (length < 2 || at + 2 + length > jpeg.size())
            return {};
        // A length of 8 leaves exactly the six identifier bytes, the least that the comparison
        // below reads. An APP1 segment with another identifier, such as XMP, is stepped over.
        if (marker == 0xE1 && length >= 8) {
            const TBytes body = jpeg.subspan(at + 4, length - 2);
            static constexpr char ExifId[] = {'E', 'x', 'i', 'f', 0, 0};
            if (std::equal(std::begin(ExifId), std::end(ExifId), body.begin(),
                           [](char c, std::byte b) { return std::byte(c) == b; }))
                return body.subspan(6);
        }
        at += 2 + length;
    }
    return {};
}

} // namespace

// The thumbnail is a view into the caller's bytes, not a copy, so those bytes must outlive it.
// Whatever is missing or malformed leaves the defaults: orientation 1 and an empty thumbnail.
TJpegExif ReadJpegExif(TBytes jpeg)
{
    TJpegExif exif;
    const TBytes body = FindExifBody(jpeg);
    const TTiffReader tiff(body);
    if (!tiff.Valid())
        return exif;
    const std::uint32_t ifd0 = tiff.U32(4);
    if (const auto orientation = tiff.Tag(ifd0, 0x0112);
        orientation && *orientation >= 1 && *orientation <= 8)
        exif.Orientation = int(*orientation);
    const std::uint32_t ifd1 = tiff.NextIfd(ifd0);
    // A second directory that links back to the first would describe the main image, not a
    // thumbnail.
    if (ifd1 == 0 || ifd1 == ifd0)
        return exif;
    const auto offset = tiff.Tag(ifd1, 0x0201);
    const auto length = tiff.Tag(ifd1, 0x0202);
    // The offset is tested first so that the subtraction cannot wrap; adding offset and length
    // instead could overflow where size_t has 32 bits.
    if (offset && length && *length > 0 && *offset < body.size() && *length <= body.size() - *offset)
        exif.Thumbnail = body.subspan(*offset, *length);
    return exif;
}

// Running out of bytes asks for more here, where FindExifBody would give up. The walk keeps no
// state between calls and starts again from the first byte, so the caller passes the whole prefix
// each time.
TThumbnailHead JpegThumbnailHead(TBytes head)
{
    if (head.size() < 3)
        return {thNeedMore, 0};
    if (ByteAt(head, 0) != 0xFF || ByteAt(head, 1) != 0xD8 || ByteAt(head, 2) != 0xFF)
        return {thNone, 0};
    // The same walk as FindExifBody: the first EXIF block is the one a load reads.
    bool exifSeen = false;
    std::size_t at = 2;
    for (;;) {
        if (at + 4 > head.size())
            return {thNeedMore, 0};
        if (ByteAt(head, at) != 0xFF)
            return {thNone, 0};
        const std::uint32_t marker = ByteAt(head, at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xD9)
            return {thNone, 0};
        const std::size_t length = ByteAt(head, at + 2) << 8 | ByteAt(head, at + 3);
        if (length < 2)
            return {thNone, 0};
        const std::size_t end = at + 2 + length;
        if (end > head.size())
            return {thNeedMore, 0};
        if (marker == 0xDA) {
            // Past the scan header only entropy-coded data follows, which a thumbnail
            // load never reads; the header itself lets the decoder read the full size.
            if (!exifSeen)
                return {thNone, 0};
            return {thComplete, end};
        }
        // Only complete segments reach this line, so an empty result from the EXIF helpers is
        // final and not due to a short prefix.
        if (marker == 0xE1 && !exifSeen && !FindExifBody(head.first(end)).empty()) {
            if (ReadJpegExif(head.first(end)).Thumbnail.empty())
                return {thNone, 0};
            exifSeen = true;
        }
        at = end;
    }
}
