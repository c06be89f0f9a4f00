// Writes the seed inputs that only the program's own writers can make: a signature cache
// pair for storage_fuzz and a saved project for projectreader_fuzz, in the targets' input
// forms. Usage: fuzz_makeseeds <corpus folder>
#include "core/apptexts.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/signature.h"
#include "core/storage.h"
#include "fuzzsupport.h"

#include <QFile>

#include <cstdio>

namespace {

// Builds two small caches and a project in memory, has TStorage and ProjectFileBytes serialise
// them, and puts in front the bytes that each fuzz target strips off again. main sets up the
// environment, then runs CacheSeeds and ProjectSeeds in turn; the first failure reported ends the
// run with exit code 1. The contents are fixed or derived from a small seed number, not random.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFile creates a file but not its folder, so storage and projectreader must already exist below
// the corpus folder.
bool WriteSeed(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The length goes low byte first, as storage_fuzz reads it: 300 is 0x012C, written as 2C 01. Two
// bytes hold at most 65535, so the index must not be longer.
QByteArray StorageInput(const QByteArray& index, const QByteArray& data)
{
    QByteArray input;
    input.append(static_cast<char>(index.size() & 0xFF));
    input.append(static_cast<char>((index.size() >> 8) & 0xFF));
    return input + index + data;
}

std::unique_ptr<TPyxImage> Image(const QString& fullName, std::uint32_t seed)
{
    auto image = std::make_unique<TPyxImage>(fullName, 1000 + seed, 133000000000000000LL + seed);
    image->Width = 640 + static_cast<std::int32_t>(seed);
    image->Height = 480;
    image->GradientHashes[0] = {0x1111000000000000ull + seed, 0x00AB000000000000ull + seed};
    for (auto& slot : image->Signatures) {
        slot = std::make_unique<TSignature>(64);
        for (std::size_t i = 0; i < slot->Cells.size(); ++i) {
            // The modulo keeps cells within 0 to 12240: with seed 0, i = 94 gives 12314, which
            // wraps to 73.
            slot->Cells[i] = static_cast<std::uint16_t>((i * 131 + seed * 7) % 12241);
            slot->Sum += slot->Cells[i];
            slot->SumSq += double(slot->Cells[i]) * slot->Cells[i];
        }
    }
    return image;
}

bool CacheSeeds(const QString& out)
{
    Settings->CacheFolder = fuzz::WorkDir();
    Settings->PrecisionLevel = plNormal;
    QString indexFile;
    QString dataFile;
    {
        // The block destroys the storage before ReadAll opens its files; the names are copied out
        // because they outlive it.
        TStorage storage(QStringLiteral("seed"));
        indexFile = storage.IndexFileName;
        dataFile = storage.DataFileName;
        if (!storage.Flush())
            return false;
    }
    if (!WriteSeed(out + QStringLiteral("storage/empty_pair"),
                   StorageInput(ReadAll(indexFile), ReadAll(dataFile))))
        return false;
    {
        // Opened under the same name, because indexFile and dataFile from the first block are read
        // again below.
        TStorage storage(QStringLiteral("seed"));
        const int variants[] = {ivNormal, ivRotate90, ivFlipHorizontal};
        for (std::uint32_t i = 0; i < 3; ++i)
            if (!storage.Store(*Image(QStringLiteral("/p/%1.jpg").arg(i), i), 64, variants[i]))
                return false;
        if (!storage.Flush())
            return false;
    }
    return WriteSeed(out + QStringLiteral("storage/three_entries"),
                     StorageInput(ReadAll(indexFile), ReadAll(dataFile)));
}

bool ProjectSeeds(const QString& out)
{
    TPyxFinder finder;
    // Files every Linux system has, so that the reader keeps the entries wherever it runs.
    const QString names[] = {QStringLiteral("/etc/passwd"), QStringLiteral("/etc/group"),
                             QStringLiteral("/etc/hostname"), QStringLiteral("/etc/fstab & <x>.jpg")};
    // Plain pointers into finder.Images, which owns the objects. They stay valid while that vector
    // grows, since only the unique_ptrs move.
    std::vector<TPyxImage*> images;
    for (const QString& name : names) {
        finder.Images.push_back(std::make_unique<TPyxImage>(name, 100, 132000000000000000LL));
        images.push_back(finder.Images.back().get());
        images.back()->Width = 30;
        images.back()->Height = 20;
        images.back()->CheckState = icsUserChecked;
    }
    finder.AddMatch(0.97f, images[0], images[1], false);
    finder.AddMatch(0.5f, images[2], images[3], false);
    finder.Folders = {{QStringLiteral("/etc/"), 0}};
    finder.SearchImages = {QStringLiteral("/etc/passwd")};
    const QByteArray file = ProjectFileBytes(finder, QStringLiteral("holiday"));
    const QString text = QString::fromUtf8(file.mid(4));
    // Scrambling a second time undoes the first. ScrambleText puts ScramblePrefix in front of its
    // result, so the prefix is cut off both before the call and after it.
    const QString xml = ScrambleText(text.mid(ScramblePrefix.size())).mid(ScramblePrefix.size());
    return WriteSeed(out + QStringLiteral("projectreader/saved_raw"), QByteArray(1, '\0') + file) &&
           WriteSeed(out + QStringLiteral("projectreader/saved_xml"), QByteArray(1, '\1') + xml.toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_makeseeds <corpus folder>\n");
        return 2;
    }
    fuzz::Init(true);
    // The slash is added here because the seed names are appended directly.
    const QString out = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    if (!CacheSeeds(out) || !ProjectSeeds(out)) {
        std::fprintf(stderr, "fuzz_makeseeds: could not write the seeds\n");
        return 1;
    }
    return 0;
}
