// JPEG through TurboJPEG: DCT scaling to 1/2, 1/4 or 1/8 while decoding, and the EXIF
// thumbnail on request.
#include "platform/decoder.h"

#include <turbojpeg.h>

#include <array>
#include <memory>

namespace {

constexpr std::array<const char*, 5> Suffixes = {".jpg", ".jpeg", ".jpe", ".jif", ".jfif"};

struct THandleCloser
{
    void operator()(void* handle) const { tjDestroy(handle); }
};
using THandle = std::unique_ptr<void, THandleCloser>;

bool Sniff(TBytes head)
{
    return head.size() >= 3 && head[0] == std::byte(0xFF) && head[1] == std::byte(0xD8) &&
           head[2] == std::byte(0xFF);
}

const unsigned char* Data(TBytes file)
{
    return reinterpret_cast<const unsigned char*>(file.data());
}

// TurboJPEG takes an unsigned long length; refuse what it cannot represent.
bool LengthFits(TBytes file)
{
    return file.size() <= std::size_t(0x7fffffff);
}

struct THeader
{
    int Width = 0;
    int Height = 0;
    int Colorspace = TJCS_RGB;
};

std::optional<THeader> ReadJpegHeader(tjhandle handle, TBytes file, QString* error)
{
    THeader header;
    int subsampling = 0;
    if (!LengthFits(file) ||
        tjDecompressHeader3(handle, Data(file), static_cast<unsigned long>(file.size()), &header.Width,
                            &header.Height, &subsampling, &header.Colorspace) != 0) {
        if (error)
            *error = QString::fromUtf8(tjGetErrorStr2(handle));
        return std::nullopt;
    }
    return header;
}

std::optional<QSize> ReadHeader(TBytes file, const QString&, QString* error)
{
    THandle handle(tjInitDecompress());
    if (!handle) {
        if (error)
            *error = QStringLiteral("cannot start the JPEG decoder");
        return std::nullopt;
    }
    const auto header = ReadJpegHeader(handle.get(), file, error);
    if (!header)
        return std::nullopt;
    return QSize(header->Width, header->Height);
}

// The largest of the reductions 1/8, 1/4, 1/2 whose result still covers the request.
tjscalingfactor ChooseScale(int width, int height, int requestWidth, int requestHeight)
{
    if (requestWidth <= 0 && requestHeight <= 0)
        return {1, 1};
    for (int denom : {8, 4, 2}) {
        const tjscalingfactor factor{1, denom};
        if (TJSCALED(width, factor) >= requestWidth && TJSCALED(height, factor) >= requestHeight)
            return factor;
    }
    return {1, 1};
}

TDecodeResult DecodeMain(TBytes file, const TDecodeRequest& request)
{
    THandle handle(tjInitDecompress());
    if (!handle)
        return DecodeFailure("cannot start the JPEG decoder");
    QString error;
    const auto header = ReadJpegHeader(handle.get(), file, &error);
    if (!header)
        return DecodeFailure(error);
    if (!CheckClaimedSize(header->Width, header->Height, &error))
        return DecodeFailure(error);
    // TurboJPEG gives CMYK without colour conversion; libvips applies the profile.
    if (header->Colorspace == TJCS_CMYK || header->Colorspace == TJCS_YCCK)
        return DecodeWithVips(file, request);

    const tjscalingfactor scale = ChooseScale(header->Width, header->Height, request.Width, request.Height);
    const int width = TJSCALED(header->Width, scale);
    const int height = TJSCALED(header->Height, scale);
    TDecodeResult result;
    result.Image = NewRgbImage(width, height, &error);
    if (result.Image.isNull())
        return DecodeFailure(error);
    // The scan limit stops progressive files built to make the decoder loop for minutes.
    const int flags = TJFLAG_FASTDCT | TJFLAG_LIMITSCANS;
    if (tjDecompress2(handle.get(), Data(file), static_cast<unsigned long>(file.size()), result.Image.bits(),
                      width, int(result.Image.bytesPerLine()), height, TJPF_RGB, flags) != 0) {
        const QString message = QString::fromUtf8(tjGetErrorStr2(handle.get()));
        // Warnings such as stray bytes before a marker leave a whole picture; a file that
        // ends early leaves grey rows, which would be compared as if they were the picture.
        if (tjGetErrorCode(handle.get()) != TJERR_WARNING || message.contains(QLatin1String("Premature end")))
            return DecodeFailure(message);
    }
    result.Ok = true;
    result.FullSize = QSize(header->Width, header->Height);
    return result;
}

TDecodeResult Decode(TBytes file, const TDecodeRequest& request)
{
    if (file.empty())
        return DecodeFailure("the file is empty");
    const TJpegExif exif = ReadJpegExif(file);
    if (request.EmbeddedThumbnail && !exif.Thumbnail.empty()) {
        QString error;
        THandle handle(tjInitDecompress());
        const auto header = handle ? ReadJpegHeader(handle.get(), file, &error) : std::nullopt;
        TDecodeRequest thumbRequest = request;
        thumbRequest.EmbeddedThumbnail = false;
        TDecodeResult thumb = header ? DecodeMain(exif.Thumbnail, thumbRequest) : TDecodeResult{};
        if (thumb.Ok) {
            thumb.FullSize = QSize(header->Width, header->Height);
            thumb.Orientation = exif.Orientation;
            thumb.IsThumbnail = true;
            return thumb;
        }
        // A damaged thumbnail is no reason to refuse a good picture.
    }
    TDecodeResult result = DecodeMain(file, request);
    if (result.Ok)
        result.Orientation = exif.Orientation;
    return result;
}

} // namespace

TDecodeResult DecodeJpegBytes(TBytes file, const TDecodeRequest& request)
{
    return Decode(file, request);
}

const TDecoder TurboJpegDecoder = {"turbojpeg", Suffixes, Sniff, ReadHeader, Decode};
