// DICOM through DCMTK, with its JPEG, JPEG-LS and RLE decoders registered: the first frame,
// monochrome images windowed over their own value range.
#include "platform/decoder.h"
#include "platform/dicomscan.h"

#include <dcmtk/config/osconfig.h>

#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Reads DICOM files held in memory, either for their dimensions alone or for a full decode. Both
// paths take DcmtkLock, parse with ReadDataset and get the size from SizeOf. Decode then renders
// one frame at 8 bits a sample, copies it into an RGB image and shrinks that to the request.
// InitDcmtkLibrary has to run before compressed files can be decoded.
constexpr std::array<const char*, 4> Suffixes = {".dcm", ".dicom", ".dic", ".v2"};

// DCMTK's codec list, its log and its image pipeline keep process-wide state that is not
// documented as safe for parallel use; DICOM files are decoded one at a time.
std::mutex DcmtkLock;

// The mark follows a 128-byte preamble, so 132 bytes are the least that can be tested.
bool Sniff(TBytes head)
{
    return head.size() >= 132 && std::memcmp(head.data() + 128, "DICM", 4) == 0;
}

// The caller holds DcmtkLock and passes a non-null error, which is written without a check.
std::unique_ptr<DcmFileFormat> ReadDataset(TBytes file, QString* error)
{
    // DCMTK allocates each value's declared length before it reads the value: a few bytes
    // claiming gigabytes would exhaust memory.
    if (!CheckDicomElementLengths(file, error))
        return nullptr;
    auto format = std::make_unique<DcmFileFormat>();
    DcmInputBufferStream stream;
    stream.setBuffer(file.data(), offile_off_t(file.size()));
    // Marks the buffer as the entire input; otherwise the parser would take its end as a pause
    // before more data.
    stream.setEos();
    format->transferInit();
    const OFCondition status = format->read(stream);
    format->transferEnd();
    if (status.bad()) {
        *error = QString::fromUtf8(status.text());
        return nullptr;
    }
    return format;
}

std::optional<QSize> SizeOf(DcmFileFormat& format, QString* error)
{
    Uint16 rows = 0;
    Uint16 columns = 0;
    DcmDataset* dataset = format.getDataset();
    if (!dataset || dataset->findAndGetUint16(DCM_Rows, rows).bad() ||
        dataset->findAndGetUint16(DCM_Columns, columns).bad()) {
        *error = QStringLiteral("the DICOM file holds no image");
        return std::nullopt;
    }
    // Rows is the height and Columns the width, while QSize takes the width first.
    return QSize(columns, rows);
}

std::optional<QSize> ReadHeader(TBytes file, const QString&, QString* error)
{
    // The helpers need somewhere to write, but the caller's error may be null, so they get a local
    // string.
    QString message;
    std::optional<QSize> size;
    {
        const std::scoped_lock lock(DcmtkLock);
        const auto format = file.empty() ? nullptr : ReadDataset(file, &message);
        if (format)
            size = SizeOf(*format, &message);
    }
    if (!size && error)
        *error = file.empty() ? QStringLiteral("the file is empty") : message;
    return size;
}

TDecodeResult Decode(TBytes file, const TDecodeRequest& request)
{
    if (file.empty())
        return DecodeFailure("the file is empty");
    TDecodeResult result;
    QString error;
    {
        const std::scoped_lock lock(DcmtkLock);
        const auto format = ReadDataset(file, &error);
        if (!format)
            return DecodeFailure(error);
        const auto size = SizeOf(*format, &error);
        // Tests the declared size before DicomImage decompresses anything, so an oversized claim
        // costs no pixel memory.
        if (!size || !CheckClaimedSize(size->width(), size->height(), &error))
            return DecodeFailure(error);
        // The last two arguments select the first frame and a count of one. The image works on
        // format's data, so format must outlive it.
        DicomImage image(format.get(), EXS_Unknown, CIF_DecompressCompletePixelData, 0, 1);
        if (image.getStatus() != EIS_Normal)
            return DecodeFailure(DicomImage::getString(image.getStatus()));
        const int width = int(image.getWidth());
        const int height = int(image.getHeight());
        const bool mono = image.isMonochrome();
        if (mono)
            image.setMinMaxWindow();
        // The buffer belongs to image, so it has to be copied before this block ends.
        const auto* pixels = static_cast<const unsigned char*>(image.getOutputData(8));
        const std::size_t channels = mono ? 1 : 3;
        // 512 x 512 needs 262144 bytes in grey and 786432 in colour; the loop below reads exactly
        // that much.
        if (!pixels || image.getOutputDataSize(8) < std::size_t(width) * height * channels)
            return DecodeFailure("the DICOM image holds fewer pixels than it declares");
        result.Image = NewRgbImage(width, height, &error);
        if (result.Image.isNull())
            return DecodeFailure(error);
        // Source rows are packed, but QImage rows may be padded to four bytes: 5 RGB pixels take
        // 15 bytes there and 16 here. Hence the copy row by row.
        for (int y = 0; y < height; ++y) {
            const unsigned char* src = pixels + std::size_t(y) * width * channels;
            uchar* dst = result.Image.scanLine(y);
            if (!mono) {
                std::memcpy(dst, src, std::size_t(width) * 3);
                continue;
            }
            for (int x = 0; x < width; ++x)
                dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = src[x];
        }
        // Keeps the size from the dataset, since the shrinking below may change Image.
        result.FullSize = *size;
    }
    // Runs after the lock is released, so another DICOM file can be decoded meanwhile.
    ShrinkToCover(result.Image, request.Width, request.Height);
    result.Ok = true;
    return result;
}

} // namespace

// Changes process-wide DCMTK state without taking DcmtkLock, so it belongs before any decoding
// starts.
void InitDcmtkLibrary()
{
    OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
    DJDecoderRegistration::registerCodecs();
    DJLSDecoderRegistration::registerCodecs();
    DcmRLEDecoderRegistration::registerCodecs();
}

const TDecoder DcmtkDecoder = {"dcmtk", Suffixes, Sniff, ReadHeader, Decode};
