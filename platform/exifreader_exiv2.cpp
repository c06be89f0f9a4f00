// EXIF header reads on Exiv2: the only file that includes the library.
#include "platform/exifreader.h"

#include "platform/exifreader_p.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

namespace {

// Exiv2 0.27 keeps process-wide state that is not guarded: the XMP toolkit is initialised
// lazily by the first parse that meets an XMP packet, the namespace registry and the log
// level are plain globals, and the BMFF switch is global. Parallel decodes ask for the
// orientation while the scan thread reads headers, so every call into the library holds
// this lock.
std::mutex Exiv2Lock;
std::once_flag Exiv2Ready;

void PrepareExiv2()
{
    std::call_once(Exiv2Ready, [] {
        // A damaged file is reported by our result; the library's own warnings on the
        // standard error would only repeat it.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
        // HEIC and AVIF carry their EXIF in an ISO media box.
        Exiv2::enableBMFF(true);
#endif
    });
}

// How a field's text is made from the EXIF data.
enum TFieldKind
{
    fkPrint,      // the library's interpreted value of one tag
    fkComment,    // a comment value without its character-set prefix
    fkResolution, // horizontal and vertical resolution, one number when they agree
    fkGpsCoord,   // a GPS coordinate followed by its hemisphere
    fkGpsStamp,   // GPS date and time stamps together
};

struct TFieldSource
{
    TFieldKind Kind;
    const char* Key;
    const char* SecondKey; // the partner tag of the composed kinds
};

// One source per entry of the EXIF field table, in its order.
constexpr TFieldSource FieldSources[ExifFieldCount] = {
    {fkPrint, "Exif.Image.ImageDescription", nullptr},
    {fkComment, "Exif.Photo.UserComment", nullptr},
    {fkPrint, "Exif.Image.Make", nullptr},
    {fkPrint, "Exif.Image.Model", nullptr},
    {fkPrint, "Exif.Image.Artist", nullptr},
    {fkPrint, "Exif.Image.Copyright", nullptr},
    {fkPrint, "Exif.Image.Software", nullptr},
    {fkPrint, "Exif.Image.DateTime", nullptr},
    {fkPrint, "Exif.Photo.DateTimeOriginal", nullptr},
    {fkPrint, "Exif.Photo.DateTimeDigitized", nullptr},
    {fkPrint, "Exif.Photo.PixelXDimension", nullptr},
    {fkPrint, "Exif.Photo.PixelYDimension", nullptr},
    {fkResolution, "Exif.Image.XResolution", "Exif.Image.YResolution"},
    {fkPrint, "Exif.Image.Orientation", nullptr},
    {fkPrint, "Exif.Photo.ExposureTime", nullptr},
    {fkPrint, "Exif.Photo.ShutterSpeedValue", nullptr},
    {fkPrint, "Exif.Photo.ExposureProgram", nullptr},
    {fkPrint, "Exif.Photo.FNumber", nullptr},
    {fkPrint, "Exif.Photo.ApertureValue", nullptr},
    {fkPrint, "Exif.Photo.MaxApertureValue", nullptr},
    {fkPrint, "Exif.Photo.ISOSpeedRatings", nullptr},
    {fkPrint, "Exif.Photo.DigitalZoomRatio", nullptr},
    {fkPrint, "Exif.Photo.SceneCaptureType", nullptr},
    {fkPrint, "Exif.Photo.MeteringMode", nullptr},
    {fkPrint, "Exif.Photo.LightSource", nullptr},
    {fkPrint, "Exif.Photo.Flash", nullptr},
    {fkPrint, "Exif.Photo.FocalLength", nullptr},
    {fkPrint, "Exif.Photo.FocalLengthIn35mmFilm", nullptr},
    {fkPrint, "Exif.Photo.ColorSpace", nullptr},
    {fkPrint, "Exif.Photo.SensingMethod", nullptr},
    {fkPrint, "Exif.Photo.SceneType", nullptr},
    {fkPrint, "Exif.Image.YCbCrPositioning", nullptr},
    {fkPrint, "Exif.Photo.BrightnessValue", nullptr},
    {fkPrint, "Exif.Photo.ExposureBiasValue", nullptr},
    {fkPrint, "Exif.Photo.ExposureMode", nullptr},
    {fkPrint, "Exif.Photo.WhiteBalance", nullptr},
    {fkPrint, "Exif.Photo.GainControl", nullptr},
    {fkPrint, "Exif.Photo.Contrast", nullptr},
    {fkPrint, "Exif.Photo.Saturation", nullptr},
    {fkPrint, "Exif.Photo.Sharpness", nullptr},
    {fkPrint, "Exif.Photo.Gamma", nullptr},
    {fkResolution, "Exif.Photo.FocalPlaneXResolution", "Exif.Photo.FocalPlaneYResolution"},
    {fkPrint, "Exif.Photo.FileSource", nullptr},
    {fkPrint, "Exif.Photo.ExposureIndex", nullptr},
    {fkPrint, "Exif.Photo.SubjectDistanceRange", nullptr},
    {fkPrint, "Exif.Photo.SubjectDistance", nullptr},
    {fkPrint, "Exif.Photo.SubjectArea", nullptr},
    {fkPrint, "Exif.Photo.SubjectLocation", nullptr},
    {fkPrint, "Exif.Photo.LensMake", nullptr},
    {fkPrint, "Exif.Photo.LensModel", nullptr},
    {fkPrint, "Exif.Photo.LensSerialNumber", nullptr},
    {fkPrint, "Exif.Photo.CameraOwnerName", nullptr},
    {fkPrint, "Exif.Photo.BodySerialNumber", nullptr},
    {fkGpsCoord, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef"},
    {fkGpsCoord, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef"},
    {fkPrint, "Exif.GPSInfo.GPSAltitude", nullptr},
    {fkPrint, "Exif.GPSInfo.GPSImgDirection", nullptr},
    {fkPrint, "Exif.GPSInfo.GPSTrack", nullptr},
    {fkPrint, "Exif.GPSInfo.GPSSpeed", nullptr},
    {fkGpsStamp, "Exif.GPSInfo.GPSDateStamp", "Exif.GPSInfo.GPSTimeStamp"},
    {fkPrint, "Exif.GPSInfo.GPSSatellites", nullptr},
    {fkPrint, "Exif.GPSInfo.GPSVersionID", nullptr},
    {fkPrint, "Exif.Image.XPTitle", nullptr},
    {fkPrint, "Exif.Image.XPComment", nullptr},
    {fkPrint, "Exif.Image.XPAuthor", nullptr},
    {fkPrint, "Exif.Image.XPKeywords", nullptr},
    {fkPrint, "Exif.Image.XPSubject", nullptr},
    {fkPrint, "Exif.Image.Rating", nullptr},
    {fkPrint, "Exif.Photo.RelatedSoundFile", nullptr},
    {fkPrint, "Exif.Photo.FlashpixVersion", nullptr},
    {fkPrint, "Exif.Photo.ExifVersion", nullptr},
    {fkPrint, "Exif.Iop.InteroperabilityVersion", nullptr},
};

QString ToText(const std::string& text)
{
    // Text tags are often padded with NULs up to a fixed length.
    std::string::size_type end = text.find('\0');
    return QString::fromUtf8(text.data(),
                             static_cast<qsizetype>(end == std::string::npos ? text.size() : end));
}

const Exiv2::Exifdatum* Find(const Exiv2::ExifData& data, const char* key)
{
    const auto it = data.findKey(Exiv2::ExifKey(key));
    if (it == data.end() || it->count() == 0)
        return nullptr;
    return &*it;
}

QString Printed(const Exiv2::ExifData& data, const char* key)
{
    const Exiv2::Exifdatum* datum = Find(data, key);
    return datum ? ToText(datum->print(&data)) : QString();
}

QString Number(const Exiv2::Exifdatum& datum)
{
    const float value = datum.toFloat(0);
    if (!std::isfinite(value))
        return {};
    return QString::number(static_cast<double>(value), 'g', 6);
}

QString FieldText(const Exiv2::ExifData& data, const TFieldSource& source)
{
    switch (source.Kind) {
    case fkPrint:
        return Printed(data, source.Key);
    case fkComment: {
        const Exiv2::Exifdatum* datum = Find(data, source.Key);
        if (!datum)
            return {};
        const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&datum->value());
        return comment ? ToText(comment->comment()) : ToText(datum->print(&data));
    }
    case fkResolution: {
        const Exiv2::Exifdatum* x = Find(data, source.Key);
        const Exiv2::Exifdatum* y = Find(data, source.SecondKey);
        if (!x)
            return y ? Number(*y) : QString();
        const QString xText = Number(*x);
        const QString yText = y ? Number(*y) : xText;
        return xText == yText ? xText : xText + QStringLiteral(" x ") + yText;
    }
    case fkGpsCoord: {
        const QString coordinate = Printed(data, source.Key);
        const QString hemisphere = Printed(data, source.SecondKey);
        if (coordinate.isEmpty() || hemisphere.isEmpty())
            return coordinate;
        return coordinate + QLatin1Char(' ') + hemisphere;
    }
    case fkGpsStamp: {
        const QString date = Printed(data, source.Key);
        const QString time = Printed(data, source.SecondKey);
        if (date.isEmpty() || time.isEmpty())
            return date + time;
        return date + QLatin1Char(' ') + time;
    }
    }
    return {};
}

int OrientationOf(const Exiv2::ExifData& data)
{
    const Exiv2::Exifdatum* datum = Find(data, "Exif.Image.Orientation");
    if (!datum)
        return 0;
    const auto value = static_cast<std::int64_t>(datum->toLong(0));
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
}

// Caller holds Exiv2Lock.
void FillFromExif(const Exiv2::ExifData& data, TExifHeader& header)
{
    header.HasExif = !data.empty();
    if (!header.HasExif)
        return;
    const int orientation = OrientationOf(data);
    header.Orientation = orientation == 0 ? 1 : orientation;
    header.DateTimeOriginal = Printed(data, "Exif.Photo.DateTimeOriginal");
    for (int i = 0; i < ExifFieldCount; ++i) {
        // A value the library cannot format counts as missing; the other fields stay.
        try {
            header.Fields[static_cast<std::size_t>(i)] = FieldText(data, FieldSources[i]);
        } catch (...) {
            header.Fields[static_cast<std::size_t>(i)].clear();
        }
    }
}

// Caller holds Exiv2Lock.
std::optional<TExifHeader> ReadOpened(Exiv2::Image::AutoPtr image)
{
    if (!image.get())
        return std::nullopt;
    image->readMetadata();
    TExifHeader header;
    const int width = image->pixelWidth();
    const int height = image->pixelHeight();
    if (width > 0 && height > 0)
        header.PixelSize = QSize(width, height);
    FillFromExif(image->exifData(), header);
    return header;
}

// The second reading of HEIC and AVIF files: the block libvips found, parsed here.
std::optional<TExifHeader> FromIsoMedia(const std::optional<TIsoMediaExif>& iso)
{
    if (!iso)
        return std::nullopt;
    TExifHeader header;
    if (iso->PixelSize.width() > 0 && iso->PixelSize.height() > 0)
        header.PixelSize = iso->PixelSize;
    if (iso->Tiff.isEmpty() || static_cast<std::uint64_t>(iso->Tiff.size()) > UINT32_MAX)
        return header;
    PrepareExiv2();
    std::scoped_lock lock(Exiv2Lock);
    try {
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, reinterpret_cast<const Exiv2::byte*>(iso->Tiff.constData()),
                                  static_cast<std::uint32_t>(iso->Tiff.size()));
        FillFromExif(data, header);
    } catch (...) {
        header = TExifHeader();
        header.PixelSize = iso->PixelSize;
    }
    return header;
}

// Exiv2's result, unless it found no EXIF in an ISO media file that libvips can read.
std::optional<TExifHeader> WithIsoMediaFallback(std::optional<TExifHeader> direct,
                                                const std::optional<TIsoMediaExif>& iso)
{
    if (direct && direct->HasExif)
        return direct;
    std::optional<TExifHeader> second = FromIsoMedia(iso);
    if (second && (second->HasExif || !direct))
        return second;
    return direct;
}

template <typename Open> std::optional<TExifHeader> ReadGuarded(Open open)
{
    PrepareExiv2();
    std::scoped_lock lock(Exiv2Lock);
    try {
        return ReadOpened(open());
    } catch (...) {
        // Exiv2 throws Exiv2::AnyError for unknown or damaged files and std exceptions
        // (bad_alloc, out_of_range) for some malformed ones: all mean "unreadable".
        return std::nullopt;
    }
}

bool FitsLibrarySize(std::span<const std::byte> file)
{
    return !file.empty() && file.size() <= static_cast<std::size_t>(LONG_MAX);
}

} // namespace

std::optional<TExifHeader> ReadExifHeader(const QString& fileName)
{
    if (fileName.isEmpty())
        return std::nullopt;
    const std::string path = QFile::encodeName(fileName).toStdString();
    // A plain file always: the library's own name parsing would treat "-" as standard input
    // and "http://..." as an address to fetch.
    std::optional<TExifHeader> direct = ReadGuarded(
        [&path] { return Exiv2::ImageFactory::open(Exiv2::BasicIo::AutoPtr(new Exiv2::FileIo(path))); });
    if (direct && direct->HasExif)
        return direct;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return direct;
    const QByteArray head = file.read(12);
    file.close();
    if (!IsIsoMedia(std::as_bytes(std::span(head.constData(), static_cast<std::size_t>(head.size())))))
        return direct;
    return WithIsoMediaFallback(std::move(direct), ReadIsoMediaExif(fileName));
}

std::optional<TExifHeader> ReadExifHeader(std::span<const std::byte> file)
{
    if (!FitsLibrarySize(file))
        return std::nullopt;
    std::optional<TExifHeader> direct = ReadGuarded([file] {
        return Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(file.data()),
                                         static_cast<long>(file.size()));
    });
    if ((direct && direct->HasExif) || !IsIsoMedia(file))
        return direct;
    return WithIsoMediaFallback(std::move(direct), ReadIsoMediaExif(file));
}

std::optional<int> ReadExifOrientation(std::span<const std::byte> file)
{
    if (!FitsLibrarySize(file))
        return std::nullopt;
    if (IsIsoMedia(file)) {
        const std::optional<TExifHeader> header = ReadExifHeader(file);
        if (!header || !header->HasExif)
            return std::nullopt;
        return header->Orientation;
    }
    PrepareExiv2();
    std::scoped_lock lock(Exiv2Lock);
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(file.data()), static_cast<long>(file.size()));
        if (!image.get())
            return std::nullopt;
        image->readMetadata();
        const int orientation = OrientationOf(image->exifData());
        if (orientation == 0)
            return std::nullopt;
        return orientation;
    } catch (...) {
        return std::nullopt;
    }
}
