// The signature cache: index and data file per cache name and precision level.
#include "core/storage.h"

#include "core/apptexts.h"
#include "core/messageboxes.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/signature.h"
#include "platform/posixfiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <sys/file.h>

#include <cstring>

namespace {

constexpr std::int32_t FileVersion = 4;
constexpr std::int64_t IndexHeaderSize = 8;
constexpr std::int64_t DataHeaderSize = 4;
// File size, file time, width, height and the two hash words, ahead of the signature.
constexpr std::int32_t RecordHeadSize = 40;
// The head and the signature's cell count: what the open reads of each record.
constexpr std::int32_t RecordProbeSize = RecordHeadSize + 4;

template <typename T> void AppendLe(QByteArray& bytes, T value)
{
    const T le = qToLittleEndian(value);
    bytes.append(reinterpret_cast<const char*>(&le), sizeof le);
}

template <typename T> T ReadLe(const char* at)
{
    T value;
    std::memcpy(&value, at, sizeof value);
    return qFromLittleEndian(value);
}

QString OpenErrorText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), reason);
}

QString CreateErrorText(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), reason);
}

// Unbuffered, so that each record reaches the file in the one write that carries it.
bool OpenForReadWrite(QFile& file)
{
    return file.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

// Held for the object's life: a second program (or a second open in this one) that wants
// the same cache fails instead of interleaving its records with ours.
bool LockExclusive(QFile& file)
{
    return ::flock(file.handle(), LOCK_EX | LOCK_NB) == 0;
}

const QString InUseText()
{
    return QStringLiteral("The process cannot access the file because it is being used by another process.");
}

} // namespace

bool IsValidCacheName(const QString& name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1String("..")) && !name.contains(QChar(0));
}

QString TStorage::BaseFileName(const QString& name)
{
    if (Settings == nullptr)
        throw TStorageError("The settings are not loaded; the signature cache cannot be opened.");
    const QString suffix = QLatin1Char('_') + QString::number(static_cast<int>(Settings->PrecisionLevel));

    QString baseName;
    if (CommandLineMode) {
        const QFileInfo info(name);
        // The files are named after the name's base: a blank one would give nameless
        // "_1.idx" files, and an empty name would stand for the current folder itself.
        if (name.trimmed().isEmpty() || name.contains(QChar(0)) || info.fileName().trimmed().isEmpty() ||
            info.completeBaseName().trimmed().isEmpty())
            throw TStorageError(QStringLiteral("Invalid cache file name \"%1\".").arg(name).toStdString());
        // A bare name lies in the current folder.
        const QString folder = info.absolutePath();
        QDir().mkpath(folder);
        baseName = folder + QLatin1Char('/') + info.completeBaseName();
    } else {
        if (!IsValidCacheName(name))
            throw TStorageError(QStringLiteral("Invalid cache name \"%1\".").arg(name).toStdString());
        QString folder = Settings->CacheFolder;
        if (folder.isEmpty())
            throw TStorageError("The cache folder is not set.");
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        baseName = folder + name;
    }
    return baseName + suffix;
}

bool TStorage::FilesExist(const QString& name)
{
    const QString base = BaseFileName(name);
    return QFileInfo::exists(base + QLatin1String(".idx")) && QFileInfo::exists(base + QLatin1String(".dat"));
}

TStorage::TStorage(const QString& name)
{
    const QString baseName = BaseFileName(name);
    const std::int32_t grid = Settings->GetThumbSize() / 4;
    m_recordSize = RecordHeadSize + 16 + 2 * grid * grid;
    IndexFileName = baseName + QLatin1String(".idx");
    DataFileName = baseName + QLatin1String(".dat");
    m_dataStream.setFileName(DataFileName);
    m_indexStream.setFileName(IndexFileName);

    if (QFileInfo::exists(IndexFileName) && QFileInfo::exists(DataFileName))
        OpenExisting();
    else
        CreateNew();
}

TStorage::~TStorage() = default;

void TStorage::OpenExisting()
{
    for (QFile* file : {&m_dataStream, &m_indexStream}) {
        if (!OpenForReadWrite(*file))
            throw TStorageError(OpenErrorText(file->fileName(), file->errorString()).toStdString());
        if (!LockExclusive(*file))
            throw TStorageError(OpenErrorText(file->fileName(), InUseText()).toStdString());
    }
    Load();
}

void TStorage::CreateNew()
{
    // The default cache folder lies below the data folder, which is made private when missing.
    MakeFolderPath(QFileInfo(DataFileName).absolutePath());
    QByteArray indexHeader;
    AppendLe<std::int32_t>(indexHeader, FileVersion);
    AppendLe<std::int32_t>(indexHeader, 0);
    QByteArray dataHeader;
    AppendLe<std::int32_t>(dataHeader, FileVersion);
    const std::pair<QFile*, const QByteArray*> files[] = {{&m_dataStream, &dataHeader},
                                                          {&m_indexStream, &indexHeader}};
    for (const auto& [file, header] : files) {
        if (!OpenForReadWrite(*file))
            throw TStorageError(CreateErrorText(file->fileName(), file->errorString()).toStdString());
        // Locked before it is emptied: a file another program holds is never cut short.
        if (!LockExclusive(*file))
            throw TStorageError(CreateErrorText(file->fileName(), InUseText()).toStdString());
        if (!file->resize(0) || file->write(*header) != header->size())
            throw TStorageError(CreateErrorText(file->fileName(), file->errorString()).toStdString());
    }
    m_indexEnd = IndexHeaderSize;
    m_indexRecordCount = 0;
    m_dataEnd = DataHeaderSize;
}

// Reads what it can and never trusts a length or offset it has not checked: a damaged file
// gives fewer entries, never a crash or a write at a wrong place.
void TStorage::Load()
{
    m_indexEnd = IndexHeaderSize;
    m_indexRecordCount = 0;
    const std::int64_t dataSize = m_dataStream.size();
    m_dataEnd = dataSize < DataHeaderSize
                    ? DataHeaderSize
                    : DataHeaderSize + (dataSize - DataHeaderSize) / m_recordSize * m_recordSize;

    if (!m_indexStream.seek(0))
        return;
    const QByteArray index = m_indexStream.readAll();
    const auto size = static_cast<std::int64_t>(index.size());
    if (size < IndexHeaderSize || ReadLe<std::int32_t>(index.constData()) != FileVersion)
        return;
    const auto count = ReadLe<std::int32_t>(index.constData() + 4);
    std::int64_t pos = IndexHeaderSize;
    for (std::int32_t i = 0; i < count; ++i) {
        if (size - pos < 4)
            break;
        const auto keyLength = ReadLe<std::int32_t>(index.constData() + pos);
        // A length that runs past the file leaves no way to find the next record.
        if (keyLength < 0 || keyLength > size - pos - 4 - 8)
            break;
        const std::int64_t keyStart = pos + 4;
        const auto offset = ReadLe<std::int64_t>(index.constData() + keyStart + keyLength);
        pos = keyStart + keyLength + 8;
        ++m_indexRecordCount;
        m_indexEnd = pos;
        // An odd length cannot be UTF-16; the record is skipped like an empty key.
        if (keyLength == 0 || keyLength % 2 != 0)
            continue;
        QString key(keyLength / 2, Qt::Uninitialized);
        for (std::int32_t c = 0; c < keyLength / 2; ++c)
            key[c] = QChar(ReadLe<char16_t>(index.constData() + keyStart + 2 * c));
        auto& entry = Entries[key];
        // The record read last wins; a fresh object drops what the earlier record said.
        entry = std::make_unique<THashImage>();
        entry->DataOffset = offset;
    }

    // Two keys naming one record cannot both be right, and rewriting one in place would
    // change the other: both count as missing and get records of their own when stored.
    std::unordered_map<std::int64_t, int> keysPerOffset;
    for (const auto& [key, entry] : Entries)
        ++keysPerOffset[entry->DataOffset];
    for (auto& [key, entry] : Entries)
        if (keysPerOffset[entry->DataOffset] > 1)
            entry->DataOffset = -1;

    if (Entries.empty() || !m_dataStream.seek(0))
        return;
    const QByteArray version = m_dataStream.read(4);
    if (version.size() != 4 || ReadLe<std::int32_t>(version.constData()) != FileVersion)
        return;
    const std::int32_t cellCount = (m_recordSize - RecordHeadSize - 16) / 2;
    for (auto& [key, entry] : Entries) {
        if (!IsRecordOffset(entry->DataOffset) || !m_dataStream.seek(entry->DataOffset))
            continue;
        const QByteArray head = m_dataStream.read(RecordProbeSize);
        if (head.size() != RecordProbeSize)
            continue;
        const char* p = head.constData();
        const auto width = ReadLe<std::int32_t>(p + 16);
        const auto height = ReadLe<std::int32_t>(p + 20);
        // A record of another precision level or a damaged one counts as missing.
        if (ReadLe<std::int32_t>(p + RecordHeadSize) != cellCount || width < 0 || height < 0)
            continue;
        entry->FileSize = ReadLe<std::int64_t>(p);
        entry->FileTime = ReadLe<std::int64_t>(p + 8);
        entry->Width = width;
        entry->Height = height;
        entry->Hash.Low = ReadLe<std::uint64_t>(p + 24);
        entry->Hash.High = ReadLe<std::uint64_t>(p + 32);
        entry->SignatureOffset = entry->DataOffset + RecordHeadSize;
    }
}

bool TStorage::IsRecordOffset(std::int64_t offset) const
{
    return offset >= DataHeaderSize && (offset - DataHeaderSize) % m_recordSize == 0 &&
           offset <= m_dataEnd - m_recordSize;
}

THashImage* TStorage::Find(const QString& fullName, std::int32_t thumbSize, int variant)
{
    const auto it = Entries.find(EntryKey(fullName, thumbSize, variant));
    return it == Entries.end() ? nullptr : it->second.get();
}

bool TStorage::Store(const TPyxImage& image, std::int32_t thumbSize, int variant)
{
    const int slot = SignatureSlotOf(variant);
    const TSignature* signature = image.Signatures[static_cast<std::size_t>(slot < 0 ? 0 : slot)].get();
    // Every record of a pair has one length; a signature of another size would break that.
    if (signature == nullptr || signature->StreamSize() != m_recordSize - RecordHeadSize)
        return false;
    const TGradientHash hash = variant >= 0 && variant < GradientHashSlotCount
                                   ? image.GradientHashes[static_cast<std::size_t>(variant)]
                                   : image.GradientHashes[0];

    QByteArray record;
    record.reserve(m_recordSize);
    AppendLe<std::int64_t>(record, image.FileSize);
    AppendLe<std::int64_t>(record, image.LastWriteTime);
    AppendLe<std::int32_t>(record, image.Width);
    AppendLe<std::int32_t>(record, image.Height);
    AppendLe<std::uint64_t>(record, hash.Low);
    AppendLe<std::uint64_t>(record, hash.High);
    {
        QBuffer buffer(&record);
        buffer.open(QIODevice::WriteOnly | QIODevice::Append);
        if (!signature->SaveToStream(&buffer))
            return false;
    }
    if (record.size() != m_recordSize)
        return false;

    const QString key = EntryKey(image.FullName(), thumbSize, variant);
    const auto found = Entries.find(key);
    THashImage* entry = found == Entries.end() ? nullptr : found->second.get();
    // A known entry at a checked offset is rewritten in place; one whose recorded offset
    // failed the check gets a new record, which the index then names last.
    const bool inPlace = entry != nullptr && IsRecordOffset(entry->DataOffset);
    const std::int64_t offset = inPlace ? entry->DataOffset : m_dataEnd;
    // One write for the whole record: a process killed between two writes leaves each record
    // either old or new, never a new head over an old signature.
    if (RecordWriteHook)
        RecordWriteHook(offset);
    if (!m_dataStream.seek(offset) || m_dataStream.write(record) != record.size())
        return false;

    if (!inPlace) {
        m_dataEnd += m_recordSize;
        if (!AppendIndexRecord(key, offset))
            return false;
        if (entry == nullptr) {
            auto created = std::make_unique<THashImage>();
            entry = created.get();
            Entries.emplace(key, std::move(created));
        }
        entry->DataOffset = offset;
    }
    entry->SignatureOffset = offset + RecordHeadSize;
    entry->FileSize = image.FileSize;
    entry->FileTime = image.LastWriteTime;
    entry->Width = image.Width;
    entry->Height = image.Height;
    entry->Hash = hash;
    return true;
}

bool TStorage::AppendIndexRecord(const QString& key, std::int64_t offset)
{
    QByteArray indexRecord;
    AppendLe<std::int32_t>(indexRecord, static_cast<std::int32_t>(key.size() * 2));
    for (const QChar c : key)
        AppendLe<char16_t>(indexRecord, c.unicode());
    AppendLe<std::int64_t>(indexRecord, offset);
    if (!m_indexStream.seek(m_indexEnd) || m_indexStream.write(indexRecord) != indexRecord.size())
        return false;
    m_indexEnd += indexRecord.size();
    ++m_indexRecordCount;
    return true;
}

bool TStorage::RenameKeys(const QString& oldFullName, const QString& newFullName)
{
    const QString prefix = oldFullName + QLatin1Char('_');
    // What follows the name in a key: the thumbnail size and the variant's suffix. Checked
    // in full, so that "a.jpg" never takes the entries of "a.jpg_2.jpg".
    static const QRegularExpression tail(QStringLiteral("^[0-9]+(_90|_180|_270|_FH|_FV|_AC)?$"));
    std::vector<QString> keys;
    for (const auto& [key, entry] : Entries)
        if (key.startsWith(prefix) && tail.match(QStringView(key).mid(prefix.size())).hasMatch())
            keys.push_back(key);
    for (const QString& oldKey : keys) {
        auto node = Entries.extract(oldKey);
        const QString newKey = newFullName + oldKey.mid(oldFullName.size());
        std::unique_ptr<THashImage> entry = std::move(node.mapped());
        if (IsRecordOffset(entry->DataOffset)) {
            // The new key first: should the second write fail, the old key still names the
            // record too, and the next open counts both as missing rather than wrong.
            if (!AppendIndexRecord(newKey, entry->DataOffset) || !AppendIndexRecord(oldKey, -1))
                return false;
        }
        Entries[newKey] = std::move(entry);
    }
    return true;
}

bool TStorage::LoadSignature(TPyxImage& image, std::int32_t thumbSize, int variant)
{
    const THashImage* entry = Find(image.FullName(), thumbSize, variant);
    if (entry == nullptr || entry->SignatureOffset != entry->DataOffset + RecordHeadSize ||
        !IsRecordOffset(entry->DataOffset))
        return false;
    const int slot = SignatureSlotOf(variant);
    TSignature* signature = image.Signatures[static_cast<std::size_t>(slot < 0 ? 0 : slot)].get();
    if (signature == nullptr || signature->StreamSize() != m_recordSize - RecordHeadSize)
        return false;
    if (!m_dataStream.seek(entry->SignatureOffset))
        return false;
    QByteArray bytes = m_dataStream.read(m_recordSize - RecordHeadSize);
    if (bytes.size() != m_recordSize - RecordHeadSize)
        return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return signature->LoadFromStream(&buffer);
}

bool TStorage::Flush()
{
    QByteArray indexHeader;
    AppendLe<std::int32_t>(indexHeader, IndexVersion);
    AppendLe<std::int32_t>(indexHeader, m_indexRecordCount);
    QByteArray dataHeader;
    AppendLe<std::int32_t>(dataHeader, DataVersion);
    // Cutting the index behind the last record it counts keeps count and file in step: no
    // stale tail of an earlier run can be read as records later.
    const bool ok = m_indexStream.seek(0) && m_indexStream.write(indexHeader) == indexHeader.size() &&
                    (m_indexStream.size() <= m_indexEnd || m_indexStream.resize(m_indexEnd)) &&
                    m_dataStream.seek(0) && m_dataStream.write(dataHeader) == dataHeader.size();
    if (!ok) {
        ErrorBox(QStringLiteral("Error while saving cache file in folder: ") +
                 QFileInfo(DataFileName).absolutePath() + QLatin1Char('/'));
        return false;
    }
    return true;
}

QString TStorage::EntryKey(const QString& fullName, std::int32_t thumbSize, int variant)
{
    QString key = fullName + QLatin1Char('_') + QString::number(thumbSize);
    switch (variant) {
    case ivRotate90:
        key += QLatin1String("_90");
        break;
    case ivRotate180:
        key += QLatin1String("_180");
        break;
    case ivRotate270:
        key += QLatin1String("_270");
        break;
    case ivFlipHorizontal:
        key += QLatin1String("_FH");
        break;
    case ivFlipVertical:
        key += QLatin1String("_FV");
        break;
    case ivAutoCrop:
        key += QLatin1String("_AC");
        break;
    default:
        break;
    }
    return key;
}
