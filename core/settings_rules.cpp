// The settings rules: thumbnail size, file masks, the exclusion and quick-check tests, the
// list setters, the after-scan check and the codec probes.
#include "core/settings.h"

#include "core/filemask.h"
#include "core/fileutils.h"
#include "core/imagetime.h"
#include "core/messageboxes.h"
#include "core/pyximage.h"
#include "core/settings_p.h"
#include "platform/systemcontrol.h"

#include <initializer_list>

using settings_detail::DateTimeMilliseconds;
using settings_detail::SizeLimitBytes;

namespace {

// Applies the scan settings to files and to the system. FillMasks turns the selected image types
// into search masks, while IsExcludedFromAutoCheck and MatchesQuickCheck judge one image by the
// word lists, size limits and date limits, sharing the comparison helpers here. Those tests read
// the split lists and not the texts, so the list setters have to run first. One matching rule is
// enough to exclude an image, but a quick check needs each enabled rule to hold. The codec probes
// decode a sample resource and look at one pixel, and CheckAfterScanAction asks the system whether
// the chosen action is possible.
struct TTypeMasks
{
    TImageFileType Type;
    std::initializer_list<const char*> Masks;
};

// Visited in this order; the camera-RAW masks come from the image record's extension list.
// WBMP keeps the historical misspelt mask beside the real extension.
const TTypeMasks MaskTable[] = {
    {itJPEG, {"*.jpg", "*.jpeg", "*.jpe", "*.jif", "*.jfif"}},
    {itGIF, {"*.gif"}},
    {itPNG, {"*.png"}},
    {itTIF, {"*.tif", "*.tiff", "*.fax", "*.g3n", "*.g3f", "*.xif"}},
    {itJP2, {"*.jp2", "*.j2k", "*.jpc", "*.j2c"}},
    {itTGA, {"*.tga", "*.targa", "*.vda", "*.icb", "*.vst", "*.pix"}},
    {itPCX, {"*.pcx"}},
    {itBMP, {"*.bmp", "*.dib", "*.rle"}},
    {itWMF, {"*.wmf"}},
    {itEMF, {"*.emf"}},
    {itICO, {"*.ico"}},
    {itCUR, {"*.cur"}},
    {itWBMP, {"*.wmbp", "*.wbmp"}},
    {itPXM, {"*.pxm", "*.ppm", "*.pgm", "*.pbm"}},
    {itPSD, {"*.psd"}},
    {itRAW, {}},
    {itHDP, {"*.hdp", "*.wdp", "*.jxr"}},
    {itWEBP, {"*.webp"}},
    {itHEIC, {"*.heic", "*.heif", "*.hif"}},
    {itAVIF, {"*.avif"}},
    {itDCM, {"*.dcm", "*.dicom", "*.dic", "*.v2"}},
};

// The file name without folder and extension, lower-cased.
QString bareNameLower(const QString& fullName)
{
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text. Only the last dot
    // counts: "/a/Trip.2020.JPG" becomes "trip.2020", and ".hidden" becomes an empty name.
    const QString name = fullName.mid(fullName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)).toLower();
}

bool isSmaller(std::int64_t size, std::int64_t limit, std::uint8_t unit)
{
    // A limit that has no byte value makes both this test and isBigger false. Both are strict, so
    // a file of exactly the limit is neither smaller nor bigger.
    const std::optional<std::int64_t> bytes = SizeLimitBytes(limit, unit);
    return bytes && size < *bytes;
}

bool isBigger(std::int64_t size, std::int64_t limit, std::uint8_t unit)
{
    const std::optional<std::int64_t> bytes = SizeLimitBytes(limit, unit);
    return bytes && size > *bytes;
}

// The image's local date and time to the millisecond: a camera's reading as written, a file
// time by its zone rules. nullopt for no time, which is neither older nor newer than a limit.
std::optional<std::int64_t> imageMilliseconds(const TPyxImage& image)
{
    const TDateTime local = ImageDateTime(image);
    if (local == 0)
        return std::nullopt;
    // Limits go through the same conversion, so dates are compared as whole milliseconds rather
    // than as TDateTime values.
    return DateTimeMilliseconds(local);
}

bool isOlder(const TPyxImage& image, TDateTime limit)
{
    // The optional is tested before it is read; an image without a time fails here and in isNewer
    // alike.
    const std::optional<std::int64_t> ms = imageMilliseconds(image);
    return ms && *ms < DateTimeMilliseconds(limit);
}

bool isNewer(const TPyxImage& image, TDateTime limit)
{
    const std::optional<std::int64_t> ms = imageMilliseconds(image);
    return ms && *ms > DateTimeMilliseconds(limit);
}

} // namespace

// The side of the thumbnail in pixels. TSignature divides it by 4 to get its grid, so each value
// has to stay a multiple of 4: 48 gives 12 x 12 cells, 128 gives 32 x 32.
std::int32_t TSettings::GetThumbSize() const
{
    switch (PrecisionLevel) {
    case plLow:
        return 48;
    case plNormal:
        return 64;
    case plHigh:
        return 96;
    case plUltra:
        return 128;
    }
    // A level outside the four cases gets the size of plNormal.
    return 64;
}

void TSettings::FillMasks(QStringList& list) const
{
    list.clear();
    for (const TTypeMasks& entry : MaskTable) {
        // The type's enum value is its bit position in ImageTypes, so renumbering the enum would
        // change what a given set of bits selects.
        if ((ImageTypes & (1u << entry.Type)) == 0)
            continue;
        if (entry.Type == itRAW) {
            // The RAW row of the table is empty and is filled from here. Only the star is added,
            // so each extension has to bring its own dot to form a mask like the others.
            for (const QString& ext : RawExtensions())
                list.append(QLatin1Char('*') + ext);
            continue;
        }
        for (const char* mask : entry.Masks)
            list.append(QString::fromLatin1(mask));
    }
}

bool TSettings::MatchesExcludeNameWords(const QString& fullName) const
{
    return MatchesAnyWord(ExcludeFileNameWordsList, bareNameLower(fullName));
}

bool TSettings::MatchesQuickCheckNameWords(const QString& fullName) const
{
    return MatchesAnyWord(QuickCheckFileNameWordsList, bareNameLower(fullName));
}

bool TSettings::MatchesExcludeFolderWords(const QString& folder) const
{
    // Uses the same word list as the file names, but on the whole folder text and not just its
    // last part.
    return MatchesAnyWord(ExcludeFileNameWordsList, folder.toLower());
}

bool TSettings::IsExcludedFromAutoCheck(const TPyxImage& image) const
{
    const QString fullName = image.FullName();
    if (ListContainsText(ExcludeExtList, ExtensionMaskOf(fullName)))
        return true;
    if (DoNotMarkFileNames && MatchesExcludeNameWords(fullName))
        return true;
    // The folder switch only extends the name switch: with DoNotMarkFileNames off,
    // DoNotMarkFolders has no effect.
    if (DoNotMarkFileNames && DoNotMarkFolders && MatchesExcludeFolderWords(image.Path))
        return true;
    // A limit of 0 counts as not set, even when the switch is on.
    if (DoNotMarkSmallerFileSize && SmallerFileSize > 0 &&
        isSmaller(image.FileSize, SmallerFileSize, SmallerFileSizeType))
        return true;
    if (DoNotMarkBiggerFileSize && BiggerFileSize > 0 &&
        isBigger(image.FileSize, BiggerFileSize, BiggerFileSizeType))
        return true;
    if (DoNotMarkOlderFiles && isOlder(image, OlderFilesDate64))
        return true;
    if (DoNotMarkNewerFiles && isNewer(image, NewerFilesDate64))
        return true;
    return false;
}

bool TSettings::MatchesQuickCheck(const TPyxImage& image) const
{
    // Stays false while no criterion is enabled, which keeps an empty quick check from selecting
    // each image it is given.
    bool anyEnabled = false;
    // Each enabled criterion must hold; the first that does not ends the test.
    const auto require = [&anyEnabled](bool holds) {
        anyEnabled = true;
        return holds;
    };
    // The folders are alternatives: lying in one of them meets this criterion.
    if (!QuickCheckFolders.isEmpty()) {
        bool inFolder = false;
        for (const QString& folder : QuickCheckFolders)
            if (IsInFolder(image.Path, folder)) {
                inFolder = true;
                break;
            }
        if (!require(inFolder))
            return false;
    }
    // The order inside each condition matters. require stands last, so it runs, and sets
    // anyEnabled, only when the criterion is in use.
    if (!QuickCheckExtList.isEmpty() &&
        !require(ListContainsText(QuickCheckExtList, QLatin1Char('*') + image.Ext)))
        return false;
    if (QuickCheckFileNamesBool && !QuickCheckFileNameWordsList.isEmpty() &&
        !require(MatchesQuickCheckNameWords(image.FullName())))
        return false;
    if (QuickCheckSmallerFiles && QuickCheckSmallerFileSize > 0 &&
        !require(isSmaller(image.FileSize, QuickCheckSmallerFileSize, QuickCheckSmallerFileSizeType)))
        return false;
    // Unlike the smaller-file test above, this one is enabled by its switch alone, also with a
    // limit of 0.
    if (QuickCheckBiggerFiles &&
        !require(isBigger(image.FileSize, QuickCheckBiggerFileSize, QuickCheckBiggerFileSizeType)))
        return false;
    if (QuickCheckOlderFiles && !require(isOlder(image, QuickCheckOlderFilesDate64)))
        return false;
    if (QuickCheckNewerFiles && !require(isNewer(image, QuickCheckNewerFilesDate64)))
        return false;
    return anyEnabled;
}

void TSettings::SetExcludeExt(const QString& text)
{
    // The text and its split list must change together. The exclusion test reads only the list, so
    // assigning the text alone would leave the old extensions in force; the other setters below
    // follow the same rule.
    ExcludeExt = text;
    ExcludeExtList = SplitBarList(text);
}

void TSettings::SetExcludeFileNameWords(const QString& text)
{
    ExcludeFileNameWords = text;
    ExcludeFileNameWordsList = SplitBarList(text);
}

void TSettings::SetQuickCheckExt(const QString& text)
{
    QuickCheckExt = text;
    QuickCheckExtList = SplitBarList(text);
}

void TSettings::SetQuickCheckFileNameWords(const QString& text)
{
    QuickCheckFileNameWords = text;
    QuickCheckFileNameWordsList = SplitBarList(text);
}

void TSettings::SetSidecarExts(const QString& text)
{
    SidecarExts = text;
    SidecarExtList = SplitBarList(text);
}

// True when the chosen action can be carried out or needs no check. An empty message stands for
// success, and silent suppresses only the box, not the false result.
bool TSettings::CheckAfterScanAction(bool silent) const
{
    QString message;
    switch (AfterScan) {
    case asSaveAndLogOff:
    case asSaveAndShutDown:
        // Logging off needs no power-off right: each action is asked about on its own.
        if (!CanExitWindows(AfterScan == asSaveAndLogOff ? EWX_LOGOFF : EWX_POWEROFF))
            message = QStringLiteral("You don't have permissions to log-off or shutdown the system!\r\n"
                                     "Please change the after scan setting.");
        break;
    case asSaveAndStandBy:
        // The function pointer may be null, which counts as not supported; it has to be tested
        // before the call.
        if (!IsPwrSuspendAllowedProc || !IsPwrSuspendAllowedProc())
            message = QStringLiteral("Stand-by is not supported on this system!\r\n"
                                     "Please change the after scan setting.");
        break;
    case asSaveAndHibernate:
        if (!IsPwrHibernateAllowedProc || !IsPwrHibernateAllowedProc())
            message = QStringLiteral("Hibernate is not supported on this system!\r\n"
                                     "Please change the after scan setting.");
        break;
    default:
        return true;
    }
    if (message.isEmpty())
        return true;
    if (!silent)
        ErrorBox(message);
    return false;
}

bool TSettings::ProbeCodecData(const QByteArray& data, TProbeFormat format, int expectedRed)
{
    const QImage image = DecodeProbeImage(data, format);
    // Decoding without an error is not enough: the first pixel must also have the expected red, so
    // a decoder that returns wrong colours fails. The null and size tests come first because
    // pixel(0, 0) needs an existing pixel.
    return !image.isNull() && image.format() == QImage::Format_RGB888 && image.width() > 0 &&
           image.height() > 0 && qRed(image.pixel(0, 0)) == expectedRed;
}

bool TSettings::ProbeCodec(const QString& resourceName, TProbeFormat format, int expectedRed)
{
    return ProbeCodecData(CodecSampleResource(resourceName), format, expectedRed);
}

bool TSettings::IsWebPSupported() const
{
    // The expected red belongs to the sample, so a new sample resource needs its own number here.
    return ProbeCodec(QStringLiteral("TEST_WEBP"), pfWebP, 255);
}

bool TSettings::ProbeHEICData(const QByteArray& data)
{
    // Decoders differ by one in the rounding of this sample's red.
    return ProbeCodecData(data, pfHEIF, 254) || ProbeCodecData(data, pfHEIF, 255);
}

bool TSettings::IsHEICSupported() const
{
    // Loads the sample once and lets ProbeHEICData try both reds; ProbeCodec accepts only one. The
    // second decode runs only when the first does not match.
    return ProbeHEICData(CodecSampleResource(QStringLiteral("TEST_HEIC")));
}

bool TSettings::IsAVIFSupported() const
{
    // AVIF is probed through the same pfHEIF format as HEIC; only the sample and its expected red
    // differ.
    return ProbeCodec(QStringLiteral("TEST_AVIF"), pfHEIF, 20);
}
