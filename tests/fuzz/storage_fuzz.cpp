// The signature cache's loader on damaged files. The input is one index file and one data
// file: two bytes give the index's length, the rest is the data file. Besides not crashing,
// a damaged cache must never hand back a value that was not stored: after storing a fresh
// entry into it and reopening, that entry is either missing or exactly what was stored.
#include "core/apptexts.h"
#include "core/pyximage.h"
#include "core/signature.h"
#include "core/storage.h"
#include "fuzzsupport.h"

#include <QFile>

#include <cstdlib>

namespace {

// Passes each input through three TStorage objects under one cache name, which hand state on
// through the two files on disk. The first yields the file names, the second loads the input's
// bytes, adds the fresh entry and flushes, and the third reads the result back for comparison.
// Each must be gone before the next step touches the files. A broken expectation ends in
// std::abort, which the fuzzer records as a crash.
constexpr std::int32_t ThumbSize = 64;
constexpr int MaxEntriesTried = 32;
const QString CacheName = QStringLiteral("fuzz");

void WriteFile(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

std::unique_ptr<TPyxImage> ImageWithSignatures(const QString& fullName)
{
    auto image = std::make_unique<TPyxImage>(fullName, 1, 1);
    for (auto& slot : image->Signatures)
        slot = std::make_unique<TSignature>(ThumbSize);
    return image;
}

std::unique_ptr<TPyxImage> FreshImage()
{
    auto image = ImageWithSignatures(QStringLiteral("/fuzz-fresh/new.jpg"));
    // Must not be zero: the final check takes an entry with FileSize 0 as missing and would then
    // compare nothing.
    image->FileSize = 4242;
    image->LastWriteTime = 133000000000000000LL;
    image->Width = 321;
    image->Height = 123;
    image->GradientHashes[0] = {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
    TSignature& signature = *image->Signatures[0];
    signature.Sum = 0;
    signature.SumSq = 0;
    for (std::size_t i = 0; i < signature.Cells.size(); ++i) {
        signature.Cells[i] = static_cast<std::uint16_t>((i * 37) % 12241);
        signature.Sum += signature.Cells[i];
        signature.SumSq += double(signature.Cells[i]) * signature.Cells[i];
    }
    return image;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The results go unused; the calls only have to survive damaged data. Iterators of Entries must
// stay valid across Find and LoadSignature.
void ReadEntries(TStorage& storage)
{
    const QString suffix = QStringLiteral("_%1").arg(ThumbSize);
    int tried = 0;
    for (const auto& [key, entry] : storage.Entries) {
        // Keys skipped below count too, so the 33rd entry ends the loop whatever came before.
        if (++tried > MaxEntriesTried)
            break;
        if (!key.endsWith(suffix))
            continue;
        // The key "/p/1.jpg_64" becomes "/p/1.jpg", since Find takes the size separately.
        auto image = ImageWithSignatures(key.left(key.size() - suffix.size()));
        if (storage.Find(image->FullName(), ThumbSize, ivNormal) != nullptr)
            storage.LoadSignature(*image, ThumbSize, ivNormal);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::Init(true);
    CommandLineMode = false;
    Settings->CacheFolder = fuzz::WorkDir();
    Settings->PrecisionLevel = plNormal;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    // The stated length is cut to what is there: 10 bytes starting FF FF claim 65535 but give an
    // 8-byte index and an empty data file. The check above keeps size - 2 from wrapping round.
    const std::size_t indexLength = std::min<std::size_t>(size - 2, data[0] | (std::size_t(data[1]) << 8));
    const QByteArray index = fuzz::Bytes(data + 2, indexLength);
    const QByteArray dat = fuzz::Bytes(data + 2 + indexLength, size - 2 - indexLength);

    std::unique_ptr<TStorage> storage;
    try {
        storage = std::make_unique<TStorage>(CacheName);
    } catch (const TStorageError&) {
        std::abort();
    }
    const QString indexFile = storage->IndexFileName;
    const QString dataFile = storage->DataFileName;
    // Destroyed before the files are overwritten, so nothing its destructor does can land on top
    // of the input.
    storage.reset();
    WriteFile(indexFile, index);
    WriteFile(dataFile, dat);

    const auto fresh = FreshImage();
    {
        // Nothing catches a TStorageError from here on, so one caused by damaged files would count
        // as a crash.
        TStorage loaded(CacheName);
        ReadEntries(loaded);
        Check(loaded.Store(*fresh, ThumbSize, ivNormal));
        Check(loaded.Flush());
    }

    TStorage reopened(CacheName);
    ReadEntries(reopened);
    const THashImage* entry = reopened.Find(fresh->FullName(), ThumbSize, ivNormal);
    if (entry == nullptr || entry->FileSize == 0)
        return 0;
    Check(entry->FileSize == fresh->FileSize && entry->FileTime == fresh->LastWriteTime &&
          entry->Width == fresh->Width && entry->Height == fresh->Height &&
          entry->Hash.Low == fresh->GradientHashes[0].Low &&
          entry->Hash.High == fresh->GradientHashes[0].High);
    auto back = ImageWithSignatures(fresh->FullName());
    // A signature that fails to load counts as missing. Comparing SumSq exactly works because it
    // is a sum of whole numbers small enough for a double to hold without rounding.
    if (reopened.LoadSignature(*back, ThumbSize, ivNormal))
        Check(back->Signatures[0]->Cells == fresh->Signatures[0]->Cells &&
              back->Signatures[0]->Sum == fresh->Signatures[0]->Sum &&
              back->Signatures[0]->SumSq == fresh->Signatures[0]->SumSq);
    return 0;
}
