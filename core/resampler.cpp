// Preprocessing work item: decodes one image file at thumbnail size and computes the
// signatures and gradient hashes of the image and its requested variants.
#include "core/resampler.h"

#include <QFile>
#include <QImage>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/filehandle.h"
#include "core/log.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/storage.h"
#include "platform/imageloader.h"
#include "platform/imageops.h"

namespace {

constexpr qint64 ReadBlockSize = 131072;
// Files up to this size are kept in memory until their job decodes them. Bigger ones are
// still read once here (the access check), but their job decodes from the file, so the
// items queued at the pool never hold more than a bounded amount of memory each.
constexpr qint64 MaxKeptFileBytes = qint64(256) << 20;
constexpr int HashSide = 9;
// Black bands of an embedded RAW thumbnail narrower than this are left alone.
constexpr int BandMargin = 5;

QString Quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

enum class TReadOutcome
{
    Failed,
    Kept,
    // Only the file's head is kept (it holds all an embedded-thumbnail load reads); the
    // rest was read and dropped.
    HeadKept,
    TooLarge
};

// A JPEG's headers run this far at most before a thumbnail load stops asking for them.
constexpr qsizetype MaxThumbnailHeadBytes = qsizetype(4) << 20;

// Reads up to room bytes, fewer only at the end of the file; -1 on a read error.
qint64 ReadBlock(int fd, char* target, qint64 room)
{
    qint64 got = 0;
    while (got < room) {
        const ssize_t n = ::read(fd, target + got, static_cast<size_t>(room - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// Reads the rest of the file from its current position and drops it, without copying it
// out of the page cache: the kernel still reads every page, so a read error shows as it
// would with read(). False on a read error.
bool ReadAndDropRest(int fd)
{
    static const int nullFd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    while (nullFd >= 0) {
        const ssize_t n = ::sendfile(nullFd, fd, nullptr, std::size_t(1) << 30);
        if (n > 0)
            continue;
        if (n == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        break; // a file system without splicing: plain reads below
    }
    char block[16384];
    for (;;) {
        const qint64 got = ReadBlock(fd, block, qint64(sizeof block));
        if (got < 0)
            return false;
        if (got < qint64(sizeof block))
            return true;
    }
}

// Reads the whole file, sequentially in 128 KiB blocks. The exclusive, non-blocking
// advisory lock stands in for opening without sharing: the read fails while another of
// our processes holds the file. bytes keeps the content unless the file is too large; with
// headSuffices only the head of a JPEG whose embedded thumbnail a load would take is kept,
// and the rest is still read.
TReadOutcome ReadWholeFile(const QString& fullName, QByteArray& bytes, bool headSuffices)
{
    // Emptied, not freed: a buffer handed in for reuse keeps its memory.
    bytes.resize(0);
    const QByteArray encoded = QFile::encodeName(fullName);
    TFileHandle file(::open(encoded.constData(), O_RDONLY | O_LARGEFILE | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Fd() < 0)
        return TReadOutcome::Failed;
    // statx has 64-bit sizes in the 32-bit build too.
    struct statx stx
    {};
    if (::statx(file.Fd(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE, &stx) != 0)
        return TReadOutcome::Failed;
    // Only regular files are images; a FIFO or device could block or never end.
    if (!S_ISREG(stx.stx_mode))
        return TReadOutcome::Failed;
    if (::flock(file.Fd(), LOCK_EX | LOCK_NB) != 0)
        return TReadOutcome::Failed;
    const qint64 size = static_cast<qint64>(stx.stx_size);
    bool keep = size <= MaxKeptFileBytes;
    QByteArray discard;
    // One block more than the size, as the last read asks for a whole block, and a quarter
    // more when the buffer has to grow, so a reused buffer seldom grows again.
    const qsizetype needed = static_cast<qsizetype>(size + ReadBlockSize);
    if (!keep)
        discard.resize(static_cast<qsizetype>(ReadBlockSize));
    else if (bytes.capacity() < needed)
        bytes.reserve(needed + needed / 4);
    for (;;) {
        qint64 got = 0;
        if (keep) {
            const qsizetype used = bytes.size();
            bytes.resize(used + static_cast<qsizetype>(ReadBlockSize));
            got = ReadBlock(file.Fd(), bytes.data() + used, ReadBlockSize);
            bytes.resize(used + static_cast<qsizetype>(got < 0 ? 0 : got));
            // A file that grew past the limit while being read is only checked to its end.
            if (bytes.size() > MaxKeptFileBytes) {
                keep = false;
                bytes.clear();
                bytes.squeeze();
                discard.resize(static_cast<qsizetype>(ReadBlockSize));
            }
        } else {
            got = ReadBlock(file.Fd(), discard.data(), ReadBlockSize);
        }
        if (got < 0) {
            bytes.clear();
            return TReadOutcome::Failed;
        }
        if (got < ReadBlockSize)
            return keep ? TReadOutcome::Kept : TReadOutcome::TooLarge;
        if (headSuffices && keep) {
            const TThumbnailHead head = JpegThumbnailHead(
                std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
            if (head.State == thComplete) {
                if (!ReadAndDropRest(file.Fd())) {
                    bytes.clear();
                    return TReadOutcome::Failed;
                }
                return TReadOutcome::HeadKept;
            }
            if (head.State == thNone || bytes.size() >= MaxThumbnailHeadBytes)
                headSuffices = false;
        }
    }
}

void AddToFailureList(QStringList& list, const QString& fullName, TPyxImage* undecodable)
{
    std::scoped_lock lock(FailureListLock);
    list.append(fullName);
    if (undecodable != nullptr)
        UndecodableImages.push_back(undecodable);
}

// Everything one job works on; made when the job starts, freed when it ends.
struct TResampleWork
{
    QImage Decoded;
    QImage Work;
    QImage Grey; // the 9 x 9 bitmap of the gradient hashes
    TImageUndo Undo;
};

bool IsEmptyBitmap(const QImage& image)
{
    return image.isNull() || image.width() < 1 || image.height() < 1;
}

// The 9 x 9 grey thumbnail of source into work.Grey, and its hash into the slot.
void ComputeHashFrom(TPyxImage& image, std::int32_t slot, const QImage& source, TResampleWork& work)
{
    if (ResampleInto(source, work.Grey, HashSide, HashSide, rfNone) && ConvertToGray(work.Grey))
        ComputeGradientHash(image, slot, work.Grey);
}

bool StepFails(const TPyxImage& image, int variant)
{
    return TResampler::FaultHook && TResampler::FaultHook(image, variant);
}

// The variant's signature from bitmap into its slot. A signature that cannot be computed
// leaves the slot empty: an all-zero one would correlate at 1.0 with every other.
bool ComputeSignature(TPyxImage& image, int variant, std::int32_t sigSize, const QImage& bitmap)
{
    auto& slot = image.Signatures[static_cast<std::size_t>(SignatureSlotOf(variant))];
    slot.reset();
    auto signature = std::make_unique<TSignature>(sigSize);
    if (StepFails(image, variant) || !signature->Compute(bitmap))
        return false;
    slot = std::move(signature);
    return true;
}

// The variant's signature, computed from work.Work, and its gradient hash unless the slot
// already holds one (taken from the cache).
void ComputeVariant(TPyxImage& image, int variant, std::int32_t sigSize, TResampleWork& work)
{
    if (ComputeSignature(image, variant, sigSize, work.Work) &&
        image.GradientHashes[static_cast<std::size_t>(variant)].Low == 0)
        ComputeHashFrom(image, variant, work.Work, work);
}

// An image that got no normal signature goes the way of one that does not decode: an
// empty signature matches every other empty one at 1.0, so the image must never be
// compared, and its owner removes it from the run.
void ListAsCorrupt(TPyxImage& image)
{
    image.Width = 0;
    image.Height = 0;
    for (auto& signature : image.Signatures)
        signature.reset();
    const QString fullName = image.FullName();
    LogLine(QStringLiteral("*** ERROR Loading (Corrupt image) *** ") + Quoted(fullName));
    AddToFailureList(CorruptFiles, fullName, &image);
}

class TDecodeJob
{
public:
    TDecodeJob(TPyxImage& image, const QByteArray& bytes, TReadOutcome read, std::int32_t sigSize,
               bool quickLoad)
        : m_image(image), m_bytes(bytes), m_fromFile(read == TReadOutcome::TooLarge),
          m_headOnly(read == TReadOutcome::HeadKept), m_sigSize(sigSize), m_quickLoad(quickLoad)
    {}

    // Fills decoded and the image's full pixel size; false when the file cannot be decoded.
    bool Decode(QImage& decoded)
    {
        if (!m_image.IsRaw) {
            TImageLoadResult loaded = Load(rlmFullDecode, m_quickLoad);
            // Only the head was kept: a thumbnail that does not decode leaves the picture,
            // which needs the whole file.
            if (m_headOnly && (!loaded.Ok || !loaded.IsThumbnail)) {
                m_fromFile = true;
                loaded = Load(rlmFullDecode, m_quickLoad);
            }
            if (!loaded.Ok || IsEmptyBitmap(loaded.Image))
                return false;
            decoded = loaded.Image;
            return SetFullSize(loaded.FullSize);
        }
        if (!m_quickLoad) {
            const TImageLoadResult loaded = Load(rlmFullDecode, false);
            if (!loaded.Ok || IsEmptyBitmap(loaded.Image))
                return false;
            decoded = loaded.Image;
            return SetFullSize(loaded.FullSize);
        }
        const TImageLoadResult identified = Load(rlmIdentify, false);
        if (!identified.Ok)
            return false;
        if (identified.HasExifThumbnail) {
            const TImageLoadResult thumb = Load(rlmExifThumbnail, true);
            if (thumb.Ok && !IsEmptyBitmap(thumb.Image)) {
                decoded = thumb.Image;
                CropThumbnailBands(decoded);
            }
        }
        // A preview that is missing or does not decode falls back to the next source, so a
        // RAW file with a damaged thumbnail is still compared by its sensor data.
        if (IsEmptyBitmap(decoded)) {
            const TImageLoadResult preview = Load(rlmEmbeddedPreview, false);
            if (preview.Ok && !IsEmptyBitmap(preview.Image))
                decoded = preview.Image;
        }
        if (IsEmptyBitmap(decoded)) {
            const TImageLoadResult full = Load(rlmFullDecode, false);
            if (!full.Ok || IsEmptyBitmap(full.Image))
                return false;
            decoded = full.Image;
        }
        return SetFullSize(identified.FullSize);
    }

private:
    TImageLoadResult Load(TRawLoadMode mode, bool embeddedThumbnail) const
    {
        TImageLoadOptions options;
        options.Width = m_sigSize;
        options.Height = m_sigSize;
        options.EmbeddedThumbnail = embeddedThumbnail;
        options.RawMode = mode;
        options.FormatHint = m_image.FileName;
        if (m_fromFile)
            return LoadImage(m_image.FullName(), options);
        return LoadImageFromMemory(
            std::as_bytes(std::span(m_bytes.constData(), static_cast<std::size_t>(m_bytes.size()))), options);
    }

    bool SetFullSize(const QSize& size)
    {
        if (size.width() <= 0 || size.height() <= 0)
            return false;
        m_image.Width = size.width();
        m_image.Height = size.height();
        return true;
    }

    TPyxImage& m_image;
    const QByteArray& m_bytes;
    bool m_fromFile;
    bool m_headOnly;
    std::int32_t m_sigSize;
    bool m_quickLoad;
};

} // namespace

bool CropThumbnailBands(QImage& thumb)
{
    const std::optional<QRect> content = ContentRect(thumb, qRgb(0, 0, 0), ContentTolerance);
    if (!content || content->top() <= BandMargin || content->bottom() >= thumb.height() - BandMargin)
        return false;
    return Crop(thumb, 0, content->top(), thumb.width() - 1, content->bottom());
}

namespace {

// normalSigned is set once the normal signature is computed; a job that ends before lists
// nothing itself (its caller does).
void Process(TPyxImage& image, const QByteArray& bytes, TReadOutcome read, std::int32_t sigSize,
             std::uint16_t variants, bool& normalSigned)
{
    // A requested slot holds only what this job computes: a job that ends early must not
    // leave what a failed cache load put there.
    for (int variant : {ivRotate90, ivRotate180, ivRotate270, ivFlipHorizontal, ivFlipVertical, ivAutoCrop})
        if (variants & VariantBit(variant))
            image.Signatures[static_cast<std::size_t>(SignatureSlotOf(variant))].reset();
    TResampleWork work;
    if (Finder)
        Finder->Progress.fetch_add(1);
    const QString fullName = image.FullName();
    LogLine(QStringLiteral("Loading ") + Quoted(fullName));

    const bool quickLoad = Settings != nullptr && Settings->QuickLoad;
    const bool autoSkew = Settings != nullptr && Settings->AutoSkew;
    TDecodeJob decoder(image, bytes, read, sigSize, quickLoad);
    bool decodedOk = false;
    try {
        decodedOk = decoder.Decode(work.Decoded);
    } catch (...) {
        decodedOk = false;
    }
    if (!decodedOk)
        return;
    LogLine(QStringLiteral("Loaded ") + Quoted(fullName));

    // Before any skew correction: the frame is found on the picture as stored.
    if (variants & VariantBit(ivAutoCrop)) {
        work.Work = work.Decoded.copy();
        CropToContent(work.Work, work.Work.pixel(0, 0), ContentTolerance);
        if (Resample(work.Work, sigSize, sigSize, rfNone) &&
            ComputeSignature(image, ivAutoCrop, sigSize, work.Work))
            ComputeHashFrom(image, ivAutoCrop, work.Work, work);
    }

    if (autoSkew) {
        const std::optional<double> angle = DetectSkew(work.Decoded, image.Width / 4, 30.0, 0.1, true);
        if (angle && *angle != 0.0)
            RotateAndCrop(work.Decoded, *angle, 1.3);
    }

    if (StepFails(image, ivNormal) ||
        !ResampleInto(work.Decoded, work.Work, sigSize, sigSize, autoSkew ? rfLanczos3 : rfNone) ||
        IsEmptyBitmap(work.Work))
        return;

    // Slot 0 is made with the record; a grid of another size (the precision level changed
    // since) would make the signature incomparable with the scan's others.
    auto& normal = image.Signatures[0];
    if (!normal || normal->GridSize != sigSize / 4)
        normal = std::make_unique<TSignature>(sigSize);
    if (!normal->Compute(work.Work))
        return;
    normalSigned = true;
    if (image.GradientHashes[0].Low == 0)
        ComputeHashFrom(image, ivNormal, work.Decoded, work);

    // Every rotation turns the normal work bitmap further in one direction, so each
    // variant costs one turn of a thumbnail, not a new decode.
    work.Undo.Save(work.Work);
    int turned = 0;
    for (const auto& [variant, angle] : {std::pair{ivRotate90, 90}, {ivRotate180, 180}, {ivRotate270, 270}}) {
        if (!(variants & VariantBit(variant)))
            continue;
        // A turn that fails leaves the bitmap as it was: its signature would be another
        // variant's, so the slot stays empty and the next turn starts from where it is.
        if (!Rotate(work.Work, angle - turned))
            continue;
        turned = angle;
        ComputeVariant(image, variant, sigSize, work);
    }
    if (work.Undo.Count() > 0)
        work.Undo.Undo(work.Work);
    if (variants & VariantBit(ivFlipHorizontal)) {
        work.Undo.Save(work.Work);
        FlipHorizontal(work.Work);
        ComputeVariant(image, ivFlipHorizontal, sigSize, work);
        work.Undo.Undo(work.Work);
    }
    if (variants & VariantBit(ivFlipVertical)) {
        FlipVertical(work.Work);
        ComputeVariant(image, ivFlipVertical, sigSize, work);
    }

    if (SignatureCache) {
        std::scoped_lock lock(CacheLock);
        SignatureCache->Store(image, sigSize, ivNormal);
        for (int variant :
             {ivRotate90, ivRotate180, ivRotate270, ivFlipHorizontal, ivFlipVertical, ivAutoCrop})
            if (image.Signatures[static_cast<std::size_t>(SignatureSlotOf(variant))])
                SignatureCache->Store(image, sigSize, variant);
    }

    if (AbortScan)
        return;
    if (Finder) {
        image.CheckState = Finder->IsInFlaggedFolder(image.Path, 1) ? 1 : 0;
        image.FolderIndex = Finder->FolderIndex(fullName);
    }
}

} // namespace

namespace {

// One spare file buffer per thread: a worker that reads file after file reuses the memory
// of the last one instead of mapping and faulting in fresh pages, and unmapping them again
// (with a TLB flush on every core), for each file.
thread_local QByteArray SpareFileBuffer;
constexpr qsizetype MaxSpareBytes = qsizetype(64) << 20;

} // namespace

TResampler::TResampler(TPyxImage* image, std::int32_t sigSize, std::uint16_t variants)
    : SigSize(sigSize), Variants(variants), Image(image)
{
    if (Image == nullptr)
        return;
    m_fileBytes.swap(SpareFileBuffer);
    const QString fullName = Image->FullName();
    const bool headSuffices = Settings != nullptr && Settings->QuickLoad && !Image->IsRaw;
    TReadOutcome outcome = TReadOutcome::Failed;
    try {
        outcome = ReadWholeFile(fullName, m_fileBytes, headSuffices);
    } catch (...) {
        outcome = TReadOutcome::Failed;
    }
    m_readOutcome = static_cast<std::uint8_t>(outcome);
    if (outcome == TReadOutcome::Failed) {
        m_fileBytes.clear();
        LogLine(QStringLiteral("*** ERROR Loading (Access denied) *** ") + Quoted(fullName));
        AddToFailureList(AccessDeniedFiles, fullName, nullptr);
        Image = nullptr;
    }
}

void TResampler::Execute()
{
    if (Image == nullptr)
        return;
    bool normalSigned = false;
    try {
        Process(*Image, m_fileBytes, static_cast<TReadOutcome>(m_readOutcome), SigSize, Variants,
                normalSigned);
    } catch (...) {
        // One image's failure never stops the others; the record keeps what the job made.
    }
    if (!normalSigned) {
        try {
            ListAsCorrupt(*Image);
        } catch (...) {
            // Without a size the image is never compared even when it could not be listed.
        }
    }
    if (m_fileBytes.capacity() <= MaxSpareBytes && m_fileBytes.capacity() > SpareFileBuffer.capacity()) {
        m_fileBytes.resize(0);
        SpareFileBuffer.swap(m_fileBytes);
    }
    m_fileBytes.clear();
}
