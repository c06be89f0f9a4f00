// Typed per-user settings store on QSettings in INI format.
#include "platform/settingsstore.h"

#include "platform/posixfiles.h"
#include "platform/xdgfolders.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

// Keeps typed values as tagged text in one INI group of a per-user QSettings file. The constructor
// maps a registry-style key to that group; a key outside the base leaves the object invalid, and
// then reads find nothing, DeleteValue returns false and writes throw. Typed reads go through
// ReadTagged, check the tag and parse what follows it, so a value of another type counts as
// absent. Writes go through Write, which syncs at once and throws with a reason when the file
// cannot take the change.
const char* const StoreBaseKey = "\\Software\\Quorvane\\Orvalis\\";

namespace {

// The tag carries the type, since INI text has none: the number 5 is stored as "dword:5". Values
// already saved under a tag are no longer recognised if its text changes.
const QString DWordTag = QStringLiteral("dword:");
const QString QWordTag = QStringLiteral("qword:");
const QString StringTag = QStringLiteral("sz:");
const QString BinaryTag = QStringLiteral("binary:");

// Both slashes separate and empty parts are dropped, so leading, trailing or doubled slashes make
// no difference.
QStringList keyParts(const QString& key)
{
    return QString(key)
        .replace(QLatin1Char('/'), QLatin1Char('\\'))
        .split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// The INI group of a registry key, or nullopt when the key lies outside the store.
std::optional<QString> groupOfKey(const QString& key)
{
    const QStringList base = keyParts(QString::fromLatin1(StoreBaseKey));
    const QStringList parts = keyParts(key);
    if (parts.size() < base.size())
        return std::nullopt;
    // Case is ignored for the base parts only; the rest goes into the group name as given. The
    // base followed by "View\Columns" gives "View/Columns", and the base alone gives an empty
    // group, which is still valid.
    for (qsizetype i = 0; i < base.size(); ++i)
        if (parts[i].compare(base[i], Qt::CaseInsensitive) != 0)
            return std::nullopt;
    return parts.mid(base.size()).join(QLatin1Char('/'));
}

QString typeTag(TStoreValueType type)
{
    switch (type) {
    case svtDWord:
        return DWordTag;
    case svtQWord:
        return QWordTag;
    case svtString:
        return StringTag;
    case svtBinary:
        return BinaryTag;
    case svtNone:
        break;
    }
    return {};
}

// Why the store's file cannot take a write: QSettings says only that it failed, so each step of
// its write is tried again here to find the one that fails and its system error.
QString WriteFailureReason(const QString& fileName)
{
    const QFileInfo info(fileName);
    if (const int error = MakeFolderPath(info.absolutePath()))
        return SystemErrorText(error);
    // exists() follows links and is false for a dangling one, hence the isSymLink test. Opening
    // without O_CREAT or O_TRUNC leaves the settings themselves untouched.
    if (info.exists() || info.isSymLink()) {
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return SystemErrorText(errno);
        ::close(fd);
    }
    // The file is replaced by a new one written beside it.
    QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.store-XXXXXX"));
    // The byte is flushed because a buffered write alone would not show a full disk.
    if (!probe.open() || probe.write("x", 1) != 1 || !probe.flush())
        return probe.errorString();
    return QStringLiteral("the reason is not known");
}

// The caller's "what" brings its own preposition, as in "saved to" or "deleted from".
std::string FailureText(const QString& name, const char* what, const QString& fileName)
{
    return "The setting \"" + name.toStdString() + "\" could not be " + what + " " + fileName.toStdString() +
           ": " + WriteFailureReason(fileName).toStdString() + ".";
}

} // namespace

TSettingsStore::TSettingsStore(const QString& key)
{
    const std::optional<QString> group = groupOfKey(key);
    m_valid = group.has_value();
    // m_settings stays null from here on, so each method must test m_valid before using it.
    if (!m_valid)
        return;
    m_group = *group;
    m_settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             QStringLiteral("Quorvane"), QStringLiteral("Orvalis"));
    // The group is left open for the object's whole life, which makes the names in all later calls
    // relative to it.
    if (!m_group.isEmpty())
        m_settings->beginGroup(m_group);
}

TSettingsStore::~TSettingsStore() = default;

bool TSettingsStore::KeyExists() const
{
    if (!m_valid)
        return false;
    return !m_settings->childKeys().isEmpty() || !m_settings->childGroups().isEmpty();
}

// Gives the stored text with its tag still on. An unquoted "sz:a,b" arrives as the parts "sz:a"
// and "b" and is joined again.
std::optional<QString> TSettingsStore::ReadTagged(const QString& name) const
{
    if (!m_valid || name.isEmpty())
        return std::nullopt;
    const QVariant value = m_settings->value(name);
    if (!value.isValid())
        return std::nullopt;
    // A hand-edited text with an unquoted comma comes back as a list; anything else that is
    // not text was not written by the store.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// Looks at the tag alone: "dword:abc" is reported as svtDWord although ReadDWord finds no number
// in it.
TStoreValueType TSettingsStore::ValueType(const QString& name) const
{
    const std::optional<QString> tagged = ReadTagged(name);
    if (!tagged)
        return svtNone;
    for (TStoreValueType type : {svtDWord, svtQWord, svtString, svtBinary})
        if (tagged->startsWith(typeTag(type)))
            return type;
    return svtNone;
}

QStringList TSettingsStore::ValueNames() const
{
    return m_valid ? m_settings->childKeys() : QStringList();
}

QStringList TSettingsStore::SubKeyNames() const
{
    return m_valid ? m_settings->childGroups() : QStringList();
}

std::optional<std::uint32_t> TSettingsStore::ReadDWord(const QString& name) const
{
    const std::optional<QString> tagged = ReadTagged(name);
    if (!tagged || !tagged->startsWith(DWordTag))
        return std::nullopt;
    bool ok = false;
    // The ok flag tells a stored 0 from text that is no number or exceeds 4294967295.
    const std::uint32_t value = QStringView(*tagged).mid(DWordTag.size()).toUInt(&ok, 10);
    return ok ? std::optional<std::uint32_t>(value) : std::nullopt;
}

std::optional<std::uint64_t> TSettingsStore::ReadQWord(const QString& name) const
{
    const std::optional<QString> tagged = ReadTagged(name);
    // A value tagged as a DWord is not widened; it reads as absent here.
    if (!tagged || !tagged->startsWith(QWordTag))
        return std::nullopt;
    bool ok = false;
    const std::uint64_t value = QStringView(*tagged).mid(QWordTag.size()).toULongLong(&ok, 10);
    return ok ? std::optional<std::uint64_t>(value) : std::nullopt;
}

std::optional<QString> TSettingsStore::ReadString(const QString& name) const
{
    const std::optional<QString> tagged = ReadTagged(name);
    if (!tagged || !tagged->startsWith(StringTag))
        return std::nullopt;
    QString text = tagged->mid(StringTag.size());
    // The text ends at the first NUL, though WriteString stores whatever follows it.
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

std::optional<QByteArray> TSettingsStore::ReadBinary(const QString& name) const
{
    const std::optional<QString> tagged = ReadTagged(name);
    if (!tagged || !tagged->startsWith(BinaryTag))
        return std::nullopt;
    const QByteArray hex = QStringView(*tagged).mid(BinaryTag.size()).toLatin1();
    // fromHex skips characters that are not hex digits instead of failing, so damaged text has to
    // be rejected beforehand. Nothing after the tag is valid and gives an empty array.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (const char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return QByteArray::fromHex(hex);
}

void TSettingsStore::Write(const QString& name, const QString& tagged)
{
    if (!m_valid || name.isEmpty())
        throw TSettingsStoreError("The setting \"" + name.toStdString() +
                                  "\" cannot be saved: it lies outside the settings store.");
    // QSettings makes the folders below it; the base folder itself is ours to make, privately.
    XdgFolder(TXdgFolder::Config);
    m_settings->setValue(name, tagged);
    // setValue changes only the copy in memory. The sync writes the file, so the status tells of a
    // failed save only after it.
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw TSettingsStoreError(FailureText(name, "saved to", m_settings->fileName()));
}

void TSettingsStore::WriteDWord(const QString& name, std::uint32_t value)
{
    Write(name, DWordTag + QString::number(value));
}

void TSettingsStore::WriteQWord(const QString& name, std::uint64_t value)
{
    Write(name, QWordTag + QString::number(value));
}

void TSettingsStore::WriteString(const QString& name, const QString& value)
{
    Write(name, StringTag + value);
}

void TSettingsStore::WriteBinary(const QString& name, const QByteArray& value)
{
    // Two digits per byte give the even length ReadBinary insists on: bytes 1 and 255 become
    // "binary:01ff".
    Write(name, BinaryTag + QString::fromLatin1(value.toHex()));
}

bool TSettingsStore::DeleteValue(const QString& name)
{
    // The empty name must stop here, because QSettings::remove would take it as the whole current
    // group. A name that belongs just to a subgroup is not among childKeys and returns false,
    // where remove would delete everything below it.
    if (!m_valid || name.isEmpty() || !m_settings->childKeys().contains(name))
        return false;
    m_settings->remove(name);
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError)
        throw TSettingsStoreError(FailureText(name, "deleted from", m_settings->fileName()));
    return true;
}
