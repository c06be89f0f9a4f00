// Text files of the command-line search: the image lists it reads and the findings it writes.
#include "core/commandline.h"

#include "core/comparer.h"
#include "core/filetimehelper.h"
#include "core/log.h"
#include "core/pyximage.h"
#include "core/resampler.h"
#include "core/settings.h"
#include "core/signature.h"
#include "core/storage.h"
#include "core/threadpool.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <array>
#include <exception>
#include <utility>

namespace {

// Variant 0 first, then the variants the settings enable, in number order.
struct TVariantList
{
    std::array<int, 7> Variants{};
    int Count = 0;
};

TVariantList NeededVariants()
{
    TVariantList list;
    list.Variants[list.Count++] = ivNormal;
    const std::pair<bool, TImageVariant> optional[] = {
        {Settings->Rotate90, ivRotate90},         {Settings->Rotate180, ivRotate180},
        {Settings->Rotate270, ivRotate270},       {Settings->FlipHorizontal, ivFlipHorizontal},
        {Settings->FlipVertical, ivFlipVertical}, {Settings->AutoCrop, ivAutoCrop}};
    for (const auto& [enabled, variant] : optional) {
        if (enabled)
            list.Variants[list.Count++] = variant;
    }
    return list;
}

// Puts the engine's image list back however the preprocessing ends.
class TImageListSwap
{
public:
    TImageListSwap(TPyxImageList& a, TPyxImageList& b) : m_a(a), m_b(b) { std::swap(m_a, m_b); }
    ~TImageListSwap() { std::swap(m_a, m_b); }
    TImageListSwap(const TImageListSwap&) = delete;
    TImageListSwap& operator=(const TImageListSwap&) = delete;

private:
    TPyxImageList& m_a;
    TPyxImageList& m_b;
};

} // namespace

QStringList DecodeListBytes(const QByteArray& bytes)
{
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        text = decoder(bytes.mid(2));
    } else {
        text = QString::fromUtf8(bytes);
    }

    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

std::optional<QStringList> ReadListFile(const QString& fileName, QStringList* skipped, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QStringList lines = DecodeListBytes(bytes);
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return lines;
    // A UTF-8 line with a bad byte decodes to a text whose file-system name is another file's
    // (or none): such a line is left out. CR and LF never occur inside a UTF-8 sequence, so
    // the byte lines match the decoded ones one to one.
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QStringList kept;
    qsizetype lineStart = start;
    qsizetype index = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = start; i <= n && index < lines.size(); ++i) {
        if (i < n && bytes.at(i) != '\r' && bytes.at(i) != '\n')
            continue;
        if (i == n && lineStart >= n)
            break;
        const QByteArray line = bytes.mid(lineStart, i - lineStart);
        QStringDecoder decoder(QStringConverter::Utf8);
        const QString text = decoder(line);
        if (decoder.hasError()) {
            if (skipped)
                skipped->append(text);
        } else {
            kept.append(lines.at(index));
        }
        ++index;
        if (i < n && bytes.at(i) == '\r' && i + 1 < n && bytes.at(i + 1) == '\n')
            ++i;
        lineStart = i + 1;
    }
    return kept;
}

QString UnquoteListLine(const QString& line)
{
    const QChar quote = QLatin1Char('"');
    if (line.size() < 2 || !line.startsWith(quote) || !line.endsWith(quote))
        return line;
    const QString inner = line.mid(1, line.size() - 2);
    QString result;
    result.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        if (inner.at(i) != quote) {
            result.append(inner.at(i));
        } else if (i + 1 < inner.size() && inner.at(i + 1) == quote) {
            result.append(quote);
            ++i;
        }
    }
    return result;
}

QByteArray FindingsText(const TPyxGroupList& groups, const TMemberSimilarity& memberSimilarity)
{
    QString text;
    const QString lineEnd = QStringLiteral("\r\n");
    for (const auto& group : groups) {
        if (group->Count() == 0)
            continue;
        text += QStringLiteral("* DUPLICATES OF SOURCE IMAGE * : ") + group->Item(0)->FullName() + lineEnd;
        for (std::int32_t j = 1; j < group->Count(); ++j) {
            const TPyxImage& member = *group->Item(j);
            const float similarity = memberSimilarity ? memberSimilarity(*group, member) : member.Similarity;
            text += QStringLiteral("*** DUPLICATE ") + QString::number(j) + QStringLiteral(" (SIMILARITY ") +
                    QString::number(double(similarity), 'f', 2) + QStringLiteral(") *** : ") +
                    member.FullName() + lineEnd;
        }
    }
    return text.toUtf8();
}

void TPyxFinder::PreprocessList(QStringList& names, TPyxImageList& images)
{
    // Failed records are removed through RemoveImage, which works on Images: let Images stand
    // for the list being filled for the length of the call.
    TImageListSwap swap(Images, images);
    {
        TThreadPool pool(ScanPoolWorkers(), Settings->Priority);
        const std::int32_t thumbSize = Settings->GetThumbSize();
        const TVariantList needed = NeededVariants();

        for (qsizetype i = 0; i < names.size();) {
            const QString name = UnquoteListLine(names.at(i));
            // The file system would see a name cut at its NUL, which names another file.
            if (name.contains(QChar(0))) {
                names.removeAt(i);
                continue;
            }
            auto rec = std::make_unique<TPyxImage>(name, 0, 0);
            if (rec->FileSize == 0) {
                names.removeAt(i);
                continue;
            }
            try {
                std::uint16_t flags = 0;
                const THashImage* normalEntry = nullptr;
                {
                    std::scoped_lock lock(CacheLock);
                    for (int k = 0; k < needed.Count; ++k) {
                        const int v = needed.Variants[k];
                        const THashImage* entry =
                            SignatureCache ? SignatureCache->Find(name, thumbSize, v) : nullptr;
                        const bool valid =
                            entry != nullptr && entry->FileSize == rec->FileSize &&
                            TFileTimeHelper::Compare(entry->FileTime, rec->LastWriteTime) == 0 &&
                            entry->Hash.Low != 0;
                        if (valid) {
                            rec->GradientHashes[v] = entry->Hash;
                            if (v == ivNormal)
                                normalEntry = entry;
                        } else {
                            flags |= VariantBit(v);
                        }
                    }
                    // A valid entry whose signature cannot be read is computed again; a
                    // half-read one is dropped, as a zero one would match every other zero one.
                    const auto load = [&](int v) {
                        auto& slot = rec->Signatures[SignatureSlotOf(v)];
                        slot = std::make_unique<TSignature>(thumbSize);
                        if (!SignatureCache->LoadSignature(*rec, thumbSize, v)) {
                            slot.reset();
                            flags |= VariantBit(v);
                        }
                    };
                    if (flags == 0) {
                        for (int k = 0; k < needed.Count; ++k)
                            load(needed.Variants[k]);
                        // The pixel size, which lets the image be compared, only once every
                        // signature is read; otherwise the job takes it from the file.
                        if (flags == 0) {
                            rec->Width = normalEntry->Width;
                            rec->Height = normalEntry->Height;
                        }
                    } else {
                        for (int k = 1; k < needed.Count; ++k)
                            if ((flags & VariantBit(needed.Variants[k])) == 0)
                                load(needed.Variants[k]);
                    }
                }
                if (flags != 0) {
                    TPyxImage* image = rec.get();
                    Images.push_back(std::move(rec));
                    // Reads the whole file here, on the dispatching thread.
                    auto job = std::make_shared<TResampler>(image, thumbSize, flags);
                    pool.Run([job] { job->Execute(); });
                } else {
                    Images.push_back(std::move(rec));
                }
            } catch (const std::exception& e) {
                // A record already in the list stays there, without pixel size unless its
                // entries were complete; only its line goes.
                names.removeAt(i);
                LogLine(QStringLiteral("*** Error: ") + QString::fromUtf8(e.what()));
                continue;
            }
            ++i;
        }
    }

    std::vector<TPyxImage*> failed;
    {
        std::scoped_lock lock(FailureListLock);
        failed.swap(UndecodableImages);
    }
    for (TPyxImage* image : failed)
        RemoveImage(image);
}

void TPyxFinder::RunCommandLine(const QString& cacheFile)
{
    FreeMemberSimilarities.clear();
    Groups.clear();
    Images.clear();
    SourceImages.clear();

    // The exit code is 0 whether or not the search ran, so a failed run takes away what an
    // earlier run wrote to the findings file: read now, it would pass for this run's result.
    const auto fail = [this](const QString& message) {
        LogLine(message);
        if (QFileInfo(OutputFile).isFile())
            QFile::remove(OutputFile);
    };

    if (!QFileInfo(SourceListFile).isFile()) {
        fail(QStringLiteral("*** Error: Could not find \"-src_list\" file: ") + SourceListFile);
        return;
    }
    // A list that cannot be read ends the run like a missing one: read as empty it would give
    // findings that say "no duplicates". Both lists are read before the cache is opened, so a
    // failed run leaves no new cache files either.
    QStringList skippedLines;
    const auto readList = [&skippedLines, &fail](const QString& fileName, const char* switchText,
                                                 QStringList& lines) {
        QString error;
        std::optional<QStringList> read = ReadListFile(fileName, &skippedLines, &error);
        if (!read) {
            fail(QStringLiteral("*** Error: Could not read \"%1\" file: %2: %3")
                     .arg(QLatin1String(switchText), fileName, error));
            return false;
        }
        lines = std::move(*read);
        return true;
    };
    QStringList sourceLines;
    if (!readList(SourceListFile, "-src_list", sourceLines))
        return;
    QStringList targetLines;
    if (!TargetListFile.isEmpty() && QFileInfo(TargetListFile).isFile() &&
        !readList(TargetListFile, "-target_list", targetLines))
        return;

    SignatureCache.reset();
    try {
        // TStorage resolves a bare name against the current folder; made absolute here, an
        // empty or blank name would pass as the current folder's own path.
        SignatureCache = std::make_unique<TStorage>(cacheFile);
    } catch (const std::exception& e) {
        fail(QStringLiteral("*** Error: ") + QString::fromUtf8(e.what()));
        return;
    }

    for (const QString& line : skippedLines)
        LogLine(QStringLiteral("*** Skipped, the name is not valid UTF-8: ") + line);

    if (!sourceLines.isEmpty())
        PreprocessList(sourceLines, SourceImages);
    if (!targetLines.isEmpty())
        PreprocessList(targetLines, Images);

    SignatureCache->Flush();
    SignatureCache.reset();

    {
        // Outlives the pool: the jobs record their matches through it, in source order.
        TOrderedMatches order;
        {
            TThreadPool pool(ScanPoolWorkers(), Settings->Priority);
            const bool withTargets = !targetLines.isEmpty() && !Images.empty();
            const bool amongSources = targetLines.isEmpty() && Images.empty();
            for (std::size_t i = 0; i < SourceImages.size() && (withTargets || amongSources); ++i) {
                TPyxImage* source = SourceImages[i].get();
                if (source->Width == 0 || source->Height == 0)
                    continue;
                order.Run(pool, std::make_shared<std::vector<TComparer>>(
                                    1, withTargets ? TComparer(source, -1, &Images, true)
                                                   : TComparer(source, static_cast<std::int32_t>(i),
                                                               &SourceImages, false)));
            }
        }
        order.Flush();
    }

    const QByteArray findings = FindingsText(Groups, [this](const TPyxGroup& group, const TPyxImage& image) {
        return MemberSimilarity(group, image);
    });
    QSaveFile file(OutputFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(findings) != findings.size() || !file.commit()) {
        file.cancelWriting();
        fail(QStringLiteral("*** Error: Could not write ") + OutputFile + QStringLiteral(": ") +
             file.errorString());
    }
}
