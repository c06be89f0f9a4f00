// Image record of one file taking part in a scan, and the group of images found alike.
#include "core/pyximage.h"

#include <QFile>
#include <QSet>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Seconds between 1601-01-01 and 1970-01-01, in FILETIME ticks.
constexpr std::int64_t UnixEpochAsFileTime = 116444736000000000LL;

// Size and LastWriteTime mean something only when Exists is true; otherwise both are 0.
struct TFileFacts
{
    bool Exists = false;
    std::int64_t Size = 0;
    TFileTime LastWriteTime = 0;
};

// Size and write time of a regular file, following symbolic links. A failed call, a folder or a
// device all give Exists = false, so the caller needs no separate error path.
TFileFacts StatFile(const QString& fullName)
{
    TFileFacts facts;
    const QByteArray encoded = QFile::encodeName(fullName);
    // statx has 64-bit sizes and times in the 32-bit build too.
    struct statx stx
    {};
    if (::statx(AT_FDCWD, encoded.constData(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME,
                &stx) != 0 ||
        !S_ISREG(stx.stx_mode))
        return facts;
    facts.Exists = true;
    facts.Size = static_cast<std::int64_t>(stx.stx_size);
    // FILETIME counts 100 ns ticks from 1601, so seconds are multiplied by 10,000,000 and
    // nanoseconds divided by 100. 1 s and 500 ns after the Unix epoch become 116444736000000000 +
    // 10000000 + 5 = 116444736010000005.
    facts.LastWriteTime = static_cast<std::int64_t>(stx.stx_mtime.tv_sec) * 10000000LL +
                          static_cast<std::int64_t>(stx.stx_mtime.tv_nsec) / 100 + UnixEpochAsFileTime;
    return facts;
}

// The extension of a file name, lower case with its dot; empty without a dot.
QString ExtensionOf(const QString& fileName)
{
    // The last dot counts: "a.tar.GZ" gives ".gz", and a name such as ".jpg" is all extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot).toLower();
}

// FullName() joins Path and FileName with nothing between them, so a stored folder must end with
// the slash.
QString WithTrailingSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

const QSet<QString>& RawExtensionSet()
{
    // Built once, at the first call. Both iterators must come from the same vector, which holds
    // because RawExtensions() returns a reference to one static list.
    static const QSet<QString> set(RawExtensions().begin(), RawExtensions().end());
    return set;
}

} // namespace

const std::vector<QString>& RawExtensions()
{
    // A new entry must be lower case with its dot: Ext is lowered before the look-up, so ".CR2"
    // here would never be found.
    static const std::vector<QString> list = {
        QStringLiteral(".crw"), QStringLiteral(".cr2"), QStringLiteral(".nef"), QStringLiteral(".raw"),
        QStringLiteral(".pef"), QStringLiteral(".raf"), QStringLiteral(".x3f"), QStringLiteral(".bay"),
        QStringLiteral(".orf"), QStringLiteral(".srf"), QStringLiteral(".mrw"), QStringLiteral(".dcr"),
        QStringLiteral(".sr2"), QStringLiteral(".dng"), QStringLiteral(".erf"), QStringLiteral(".mef"),
        QStringLiteral(".arw"), QStringLiteral(".rw2"), QStringLiteral(".kdc"), QStringLiteral(".srw"),
        QStringLiteral(".3fr"), QStringLiteral(".k25"), QStringLiteral(".cam"), QStringLiteral(".nrw"),
        QStringLiteral(".mos"), QStringLiteral(".dc2"), QStringLiteral(".rw1"), QStringLiteral(".rwl"),
        QStringLiteral(".ari"), QStringLiteral(".iiq"), QStringLiteral(".cr3"), QStringLiteral(".fff"),
        QStringLiteral(".cap"), QStringLiteral(".eip"), QStringLiteral(".dcs"), QStringLiteral(".drf"),
        QStringLiteral(".ptx"), QStringLiteral(".pxn"), QStringLiteral(".mdc"), QStringLiteral(".obm"),
    };
    return list;
}

bool IsRawExtension(const QString& ext)
{
    return RawExtensionSet().contains(ext);
}

// The file system is asked only when the size or the time is missing, and a value the caller did
// supply is kept: with a time given and size 0, only the size comes from the file.
TPyxImage::TPyxImage(const QString& fullName, std::int64_t size, TFileTime time)
{
    SetFullName(fullName);
    // Needs Ext, which SetFullName has just filled.
    IsRaw = IsRawExtension(Ext);
    if (time == 0 || size <= 0) {
        const TFileFacts facts = StatFile(fullName);
        if (facts.Exists) {
            if (time == 0)
                time = facts.LastWriteTime;
            if (size <= 0)
                size = facts.Size;
        }
    }
    LastWriteTime = time;
    // A negative size from the caller becomes 0 when the file gave none.
    FileSize = size > 0 ? size : 0;
    // Slot 0 is the normal variant; the other slots stay null until a variant is computed or
    // loaded.
    Signatures[0] = std::make_unique<TSignature>();
}

// Takes the walk's values as they stand: a size or time of 0 is not looked up, unlike in the other
// constructor. Creation and access times are set only here.
TPyxImage::TPyxImage(const QString& folder, const TImageSearchRec& rec)
    : FileSize(rec.Size), LastWriteTime(rec.LastWriteTime), CreationTime(rec.CreationTime),
      LastAccessTime(rec.LastAccessTime)
{
    SetNameParts(rec.Name, WithTrailingSlash(folder));
    IsRaw = IsRawExtension(Ext);
    Signatures[0] = std::make_unique<TSignature>();
}

void TPyxImage::SetFullName(const QString& fullName)
{
    // The slash stays with the folder: "/a/b.jpg" splits into "/a/" and "b.jpg". Without a slash
    // the index is -1, so the folder is empty and the whole text is the name.
    const qsizetype slash = fullName.lastIndexOf(QLatin1Char('/'));
    SetNameParts(fullName.mid(slash + 1), fullName.left(slash + 1));
}

// Sets name, folder, extension and both lengths together, so that they cannot drift apart.
void TPyxImage::SetNameParts(const QString& fileName, const QString& path)
{
    FileName = fileName;
    Path = path;
    Ext = ExtensionOf(FileName);
    // The lengths are 16-bit fields; a longer name keeps the low 16 bits of its length.
    NameLength = static_cast<std::int16_t>(static_cast<std::uint16_t>(FileName.size() & 0xFFFF));
    // The field is signed: a length of 40000 is stored as -25536.
    PathLength = static_cast<std::int16_t>(static_cast<std::uint16_t>(Path.size() & 0xFFFF));
}

// Takes the image out of the list only; its Group pointer is left alone and is the caller's to
// change. The others keep their order.
bool TPyxGroup::Remove(TPyxImage* image)
{
    const auto it = std::find(m_images.begin(), m_images.end(), image);
    if (it == m_images.end())
        return false;
    m_images.erase(it);
    return true;
}

void TPyxGroup::Sort(const std::function<bool(const TPyxImage*, const TPyxImage*)>& less)
{
    // less must be false for equal images, as std::stable_sort requires; such images then keep the
    // order in which they joined.
    std::stable_sort(m_images.begin(), m_images.end(), less);
}
