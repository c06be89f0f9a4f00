// Loading image files: reads the bytes, picks a decoder from one priority table and turns
// the result upright on request.
#include "platform/imageloader.h"

#include "platform/decoder.h"

#include <QFile>
#include <QFileInfo>
#include <QTransform>

#include <array>
#include <mutex>

namespace {

// Strong signatures first; decoders that recognise a format only loosely come after them,
// and LibRaw, which has no signature of its own, last. The readers of the simple raster formats
// come before ImageMagick, which reads the variants they leave to it.
constexpr std::array<const TDecoder*, 12> Decoders = {
    &TurboJpegDecoder, &VipsDecoder, &JxrDecoder, &DcmtkDecoder, &EmfDecoder,    &BmpDecoder,
    &PsdDecoder,       &PcxDecoder,  &TgaDecoder, &WbmpDecoder,  &MagickDecoder, &LibRawDecoder};

// Enough for every header the decoders read before the pixels in ordinary files.
constexpr qint64 HeaderPrefixBytes = 256 * 1024;

std::once_flag ImagingOnce;

// A view without a copy: the byte array must outlive the returned span and stay unmodified
// meanwhile.
TBytes AsBytes(const QByteArray& data)
{
    return {reinterpret_cast<const std::byte*>(data.constData()), std::size_t(data.size())};
}

// Takes the text from the last dot on, dot included, in lower case: "IMG.1.CR2" gives ".cr2". A
// hint without a dot, such as "jpg", gives an empty suffix.
QString SuffixOf(const QString& hint)
{
    const int dot = hint.lastIndexOf(QLatin1Char('.'));
    // A slash after the last dot means the dot belongs to a directory, as in "/scans.old/page", so
    // the name itself has no suffix.
    if (dot < 0 || hint.indexOf(QLatin1Char('/'), dot) >= 0)
        return {};
    return hint.mid(dot).toLower();
}

// The comparison is exact and the suffix arrives in lower case with its dot, so a decoder's
// Suffixes entries match only when written the same way.
bool HasSuffix(const TDecoder& decoder, const QString& suffix)
{
    if (suffix.isEmpty())
        return false;
    for (const char* item : decoder.Suffixes)
        if (suffix == QLatin1String(item))
            return true;
    return false;
}

// The decoders to try, in order: a camera-RAW suffix asks LibRaw first (those files often
// carry a TIFF signature); then every decoder whose signature matches, in table order; when
// none does, the decoders that claim the suffix (formats without a signature). A decode goes on
// to the next only when the one before says the file is not for it; a header read goes on when
// the one before finds no size.
using TCandidates = std::array<const TDecoder*, 4>;
int Candidates(TBytes head, const QString& suffix, TCandidates& out)
{
    int count = 0;
    if (HasSuffix(LibRawDecoder, suffix))
        out[count++] = &LibRawDecoder;
    const int first = count;
    for (const TDecoder* decoder : Decoders)
        if (decoder->Sniff && decoder->Sniff(head) && count < int(out.size()))
            out[count++] = decoder;
    if (count > first)
        return count;
    for (const TDecoder* decoder : Decoders)
        if (decoder != &LibRawDecoder && HasSuffix(*decoder, suffix) && count < int(out.size()))
            out[count++] = decoder;
    return count;
}

TImageLoadResult Failure(const QString& error)
{
    TImageLoadResult result;
    result.Error = error;
    return result;
}

// Turns a decoder's answer into the caller's result. When pixels were asked for, a successful
// result holds a non-empty RGB888 image; in rlmIdentify mode the pixel steps are skipped and Image
// stays unset.
TImageLoadResult Finish(TDecodeResult decoded, const TDecoder& decoder, const TImageLoadOptions& options)
{
    TImageLoadResult result;
    result.Decoder = decoder.Name;
    if (!decoded.Ok) {
        result.Error = decoded.Error.isEmpty() ? QStringLiteral("cannot decode the image") : decoded.Error;
        return result;
    }
    result.FullSize = decoded.FullSize;
    result.Orientation = decoded.Orientation;
    result.HasExifThumbnail = decoded.HasExifThumbnail;
    result.IsThumbnail = decoded.IsThumbnail;
    if (options.RawMode != rlmIdentify) {
        if (decoded.Image.isNull() || decoded.Image.width() == 0 || decoded.Image.height() == 0)
            return Failure(QStringLiteral("the decoder returned no pixels"));
        if (decoded.Image.format() != QImage::Format_RGB888)
            decoded.Image.convertTo(QImage::Format_RGB888);
        // Orientation keeps the decoder's value even after the pixels are turned, so
        // OrientationApplied is what tells a caller not to rotate again. The format is checked
        // once more afterwards so that the RGB888 rule does not depend on what the transform
        // returns.
        if (options.ApplyOrientation && decoded.Orientation != 1) {
            decoded.Image = UprightImage(decoded.Image, decoded.Orientation);
            if (decoded.Image.format() != QImage::Format_RGB888)
                decoded.Image.convertTo(QImage::Format_RGB888);
            result.OrientationApplied = true;
        }
        result.Image = std::move(decoded.Image);
        // Measured after any rotation: a 600 x 400 decode with orientation 6 has a LoadedSize of
        // 400 x 600, while FullSize stays as the decoder gave it.
        result.LoadedSize = result.Image.size();
    }
    result.Ok = true;
    return result;
}

TImageLoadResult Load(TBytes data, const TImageLoadOptions& options)
{
    InitImaging();
    if (data.empty())
        return Failure(QStringLiteral("the file is empty"));
    if (options.Width < 0 || options.Height < 0)
        return Failure(QStringLiteral("a negative size was requested"));
    TDecodeRequest request;
    request.Width = options.Width;
    request.Height = options.Height;
    request.EmbeddedThumbnail = options.EmbeddedThumbnail;
    request.RawMode = options.RawMode;
    request.RawHalfSize = options.RawHalfSize;
    request.Suffix = SuffixOf(options.FormatHint);

    TCandidates candidates{};
    const int count =
        Candidates(data.first(std::min<std::size_t>(data.size(), 4096)), request.Suffix, candidates);
    if (count == 0)
        return Failure(QStringLiteral("unknown image format"));
    TImageLoadResult result;
    for (int i = 0; i < count; ++i) {
        const TDecoder& decoder = *candidates[i];
        if (options.RawMode == rlmIdentify && &decoder != &LibRawDecoder) {
            QString error;
            const auto size = decoder.ReadHeader(data, request.Suffix, &error);
            TDecodeResult decoded;
            decoded.Ok = size.has_value() && CheckClaimedSize(size->width(), size->height(), &error);
            decoded.Error = error;
            if (size)
                decoded.FullSize = *size;
            result = Finish(std::move(decoded), decoder, options);
        } else {
            TDecodeResult decoded = decoder.Decode(data, request);
            const bool tryNext = decoded.NotThisFormat;
            result = Finish(std::move(decoded), decoder, options);
            if (!result.Ok && !tryNext)
                return result;
        }
        if (result.Ok)
            return result;
    }
    return result;
}

std::optional<QSize> HeaderOf(TBytes data, const QString& suffix, QString* error)
{
    InitImaging();
    if (data.empty()) {
        if (error)
            *error = QStringLiteral("the file is empty");
        return std::nullopt;
    }
    TCandidates candidates{};
    const int count = Candidates(data.first(std::min<std::size_t>(data.size(), 4096)), suffix, candidates);
    if (count == 0) {
        if (error)
            *error = QStringLiteral("unknown image format");
        return std::nullopt;
    }
    for (int i = 0; i < count; ++i)
        if (const auto size = candidates[i]->ReadHeader(data, suffix, error))
            return size;
    return std::nullopt;
}

// Reads at most limit bytes (the whole file for a negative limit).
std::optional<QByteArray> ReadFileBytes(const QString& fileName, qint64 limit, bool* whole, QString* error)
{
    // Both whole and error are written without a null test, so callers must pass real variables;
    // whole is set only on success.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    const qint64 size = file.size();
    // The cap concerns what would be read, not the file's size alone: a file over
    // MaxImageFileBytes can still have its prefix read under a limit within the cap.
    if (size > MaxImageFileBytes && (limit < 0 || limit > MaxImageFileBytes)) {
        *error = QStringLiteral("the file is too large to decode (%1 bytes)").arg(size);
        return std::nullopt;
    }
    const qint64 wanted = limit < 0 ? size : std::min(size, limit);
    QByteArray data = file.read(wanted);
    // A short read counts as a failure only when the device reports an error; otherwise the bytes
    // obtained are returned.
    if (data.size() < wanted && file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    *whole = file.atEnd() || data.size() >= size;
    return data;
}

} // namespace

// Undoes the eight EXIF orientations. Qt's rotate(90) turns clockwise on screen, and the mirroring
// in cases 5 and 7 follows the rotation: for 5, the pixel at (x, y) goes to (height-1-y, x) and
// then to (y, x). Values 5 to 8 swap width and height; 1 and anything out of range return the
// image as it is.
QImage UprightImage(const QImage& image, int orientation)
{
    switch (orientation) {
    case 2:
        return image.mirrored(true, false);
    case 3:
        return image.mirrored(true, true);
    case 4:
        return image.mirrored(false, true);
    case 5:
        return image.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return image.transformed(QTransform().rotate(90));
    case 7:
        return image.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

TImageLoadResult LoadImage(const QString& fileName, const TImageLoadOptions& options)
{
    QString error;
    bool whole = false;
    const auto data = ReadFileBytes(fileName, -1, &whole, &error);
    if (!data)
        return Failure(error);
    // A hint from the caller wins over the file's own name, and the copy leaves the caller's
    // options untouched.
    TImageLoadOptions withHint = options;
    if (withHint.FormatHint.isEmpty())
        withHint.FormatHint = QFileInfo(fileName).fileName();
    return Load(AsBytes(*data), withHint);
}

TImageLoadResult LoadImageFromMemory(std::span<const std::byte> data, const TImageLoadOptions& options)
{
    return Load(data, options);
}

// Tries the first 256 KiB and falls back to the whole file only if no size was found and the
// prefix did not already cover it. The size limit therefore applies just to the second attempt.
std::optional<QSize> ReadImageSize(const QString& fileName, QString* error)
{
    QString message;
    bool whole = false;
    const QString suffix = SuffixOf(QFileInfo(fileName).fileName());
    auto data = ReadFileBytes(fileName, HeaderPrefixBytes, &whole, &message);
    std::optional<QSize> size;
    if (data) {
        size = HeaderOf(AsBytes(*data), suffix, &message);
        // A header that lies further in (a TIFF directory at the end) needs the whole file.
        if (!size && !whole) {
            // If this read fails, size stays empty and message holds the read error in place of
            // the header error.
            data = ReadFileBytes(fileName, -1, &whole, &message);
            if (data)
                size = HeaderOf(AsBytes(*data), suffix, &message);
        }
    }
    if (!size && error)
        *error = message;
    return size;
}

std::optional<QSize> ReadImageSizeFromMemory(std::span<const std::byte> data, const QString& formatHint,
                                             QString* error)
{
    return HeaderOf(data, SuffixOf(formatHint), error);
}

// Load and HeaderOf call this before using any decoder. Threads arriving during the first call
// wait until all three libraries are initialised; later calls do nothing.
void InitImaging()
{
    std::call_once(ImagingOnce, [] {
        InitVipsLibrary();
        InitMagickLibrary();
        InitDcmtkLibrary();
    });
}
