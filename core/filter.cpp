// The scan filter: its criteria, their test on one directory entry, and their storage.
#include "core/filter.h"

#include "core/filemask.h"
#include "core/filetimehelper.h"
#include "core/fileutils.h"
#include "core/findfile.h"
#include "core/settings_p.h"

using namespace settings_detail;

namespace {

const QString Section = QStringLiteral("Settings");

using TField = TStoredField<TFilter>;
using F = TFilter;

// In the order in which Load reads them and Save writes them.
const TField FilterFields[] = {
    ListField("FiltFolders", &F::Folders, true),
    IntField("FilterMode", &F::FilterMode, 0, 0, 1),
    BoolField("EnableFilter", &F::Enabled, false),
    SetterField<F>(
        "FiltExcludeExt", &F::FiltExcludeExt, [](F& f, const QString& t) { f.SetExcludeExt(t); }, true),
    BoolField("FiltDoNotMarkSmallerFileSize", &F::FiltDoNotMarkSmallerFileSize, false),
    Int64Field("FiltSmallerFileSize", &F::FiltSmallerFileSize),
    IntField("FiltSmallerFileSizeType", &F::FiltSmallerFileSizeType, 0, 0, 2),
    BoolField("FiltDoNotMarkBiggerFileSize", &F::FiltDoNotMarkBiggerFileSize, false),
    Int64Field("FiltBiggerFileSize", &F::FiltBiggerFileSize),
    IntField("FiltBiggerFileSizeType", &F::FiltBiggerFileSizeType, 0, 0, 2),
    BoolField("FiltDoNotMarkOlderFiles", &F::FiltDoNotMarkOlderFiles, false),
    DateField("FiltOlderFilesDate64", &F::FiltOlderFilesDate64, "FiltOlderFilesDate"),
    BoolField("FiltDoNotMarkNewerFiles", &F::FiltDoNotMarkNewerFiles, false),
    DateField("FiltNewerFilesDate64", &F::FiltNewerFilesDate64, "FiltNewerFilesDate"),
    BoolField("FiltDoNotMarkFileNames", &F::FiltDoNotMarkFileNames, false),
    BoolField("FiltDoNotMarkFolderNames", &F::FiltDoNotMarkFolderNames, false),
    SetterField<F>(
        "FiltExcludeFileNameWords", &F::FiltExcludeFileNameWords,
        [](F& f, const QString& t) {
            // The text and its split list are set together, because MatchesFileNameWords reads
            // only the list; a text stored alone would be saved but never tested.
            f.FiltExcludeFileNameWords = t;
            f.FileNameWordsList = SplitBarList(t);
        },
        true),
    SetterField<F>(
        "FiltExcludeFolderNameWords", &F::FiltExcludeFolderNameWords,
        [](F& f, const QString& t) {
            // Same pairing as for the file-name words: Matches reads FolderNameWordsList, not this
            // text.
            f.FiltExcludeFolderNameWords = t;
            f.FolderNameWordsList = SplitBarList(t);
        },
        true),
    IntField("FilterDateOlderType", &F::FilterDateOlderType, 0, 0, 2),
    IntField("FilterDateNewerType", &F::FilterDateNewerType, 0, 0, 2),
};

// The file time a date test looks at: 0 creation, 1 last write, 2 last access.
TFileTime chosenTime(const TSearchRec& rec, std::uint8_t type)
{
    switch (type) {
    case 0:
        return rec.CreationTime;
    case 1:
        return rec.LastWriteTime;
    case 2:
        return rec.LastAccessTime;
    // Equals what CreationTime holds where the file system gives no birth time.
    default:
        return 0;
    }
}

} // namespace

// The span points into the constant table, which lives as long as the program, so a caller may
// keep it.
std::span<const TStoredField<TFilter>> settings_detail::FilterFieldTable()
{
    return FilterFields;
}

TFilter::TFilter() = default;

void TFilter::Load()
{
    LoadFields<TFilter>(*this, Section, FilterFields);
}

void TFilter::Save() const
{
    SaveFields<TFilter>(*this, Section, FilterFields);
}

// Change the extensions through here, since Matches tests ExcludeExtList alone. That criterion has
// no switch of its own: an empty list turns it off.
void TFilter::SetExcludeExt(const QString& text)
{
    FiltExcludeExt = text;
    ExcludeExtList = SplitBarList(text);
}

bool TFilter::MatchesFileNameWords(const QString& fileName) const
{
    // Without a "/" lastIndexOf gives -1, so mid(0) keeps the whole name.
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension is cut: "/a/IMG_1.tar.gz" is tested as "img_1.tar". A name such as
    // ".profile" has its dot at 0 and is tested as empty text.
    return MatchesAnyWord(FileNameWordsList, (dot < 0 ? name : name.left(dot)).toLower());
}

// Does not look at Enabled; ListFolder checks that before it calls.
bool TFilter::Matches(const QString& folder, const TSearchRec& rec) const
{
    // Mode 0 stops at the first enabled criterion that holds, the other modes at the first that
    // fails; reaching the end decides the other way (no criterion enabled included).
    const bool anyHolds = FilterMode == 0;
    // Example: a criterion that holds ends mode 0 with true, while in mode 1 it lets the test go
    // on; one that fails does the reverse. The value returned early is thus the result for the
    // whole filter.
    const auto decided = [anyHolds](bool holds) { return holds == anyHolds; };

    // Listed folders and folder words form one criterion with two alternatives: in mode 1 a file
    // passes this step when either fits, not only when both do.
    if (!Folders.isEmpty() || FiltDoNotMarkFolderNames) {
        bool holds = false;
        for (const QString& filterFolder : Folders)
            if (IsInFolder(folder, filterFolder)) {
                holds = true;
                break;
            }
        // The whole path is handed over, not just the last folder name, so a word can also hit a
        // parent folder.
        if (!holds && FiltDoNotMarkFolderNames)
            holds = MatchesAnyWord(FolderNameWordsList, folder.toLower());
        if (decided(holds))
            return holds;
    }
    if (!ExcludeExtList.isEmpty()) {
        const bool holds = ListContainsText(ExcludeExtList, ExtensionMaskOf(rec.Name));
        if (decided(holds))
            return holds;
    }
    if (FiltDoNotMarkFileNames) {
        const bool holds = MatchesFileNameWords(rec.Name);
        if (decided(holds))
            return holds;
    }
    if (FiltDoNotMarkSmallerFileSize) {
        const std::optional<std::int64_t> limit =
            SizeLimitBytes(FiltSmallerFileSize, FiltSmallerFileSizeType);
        // Strictly smaller: with 2 KiB set, 2047 bytes holds and 2048 does not. A size of 0 or a
        // missing limit makes the criterion fail, which rejects the file in mode 1 and changes
        // nothing in mode 0.
        const bool holds = FiltSmallerFileSize > 0 && limit && rec.Size < *limit;
        if (decided(holds))
            return holds;
    }
    if (FiltDoNotMarkBiggerFileSize) {
        const std::optional<std::int64_t> limit = SizeLimitBytes(FiltBiggerFileSize, FiltBiggerFileSizeType);
        const bool holds = limit && rec.Size > *limit;
        if (decided(holds))
            return holds;
    }
    if (FiltDoNotMarkOlderFiles) {
        const std::optional<std::int64_t> ms = LocalMilliseconds(chosenTime(rec, FilterDateOlderType));
        // A time without a local value counts as not older, so mode 0 passes on to the next
        // criterion and mode 1 returns false.
        const bool holds = ms && *ms < DateTimeMilliseconds(FiltOlderFilesDate64);
        if (decided(holds))
            return holds;
    }
    if (FiltDoNotMarkNewerFiles) {
        // The newer test has its own time type, so one filter can check, say, creation against the
        // older date and last write against this one.
        const std::optional<std::int64_t> ms = LocalMilliseconds(chosenTime(rec, FilterDateNewerType));
        const bool holds = ms && *ms > DateTimeMilliseconds(FiltNewerFilesDate64);
        if (decided(holds))
            return holds;
    }
    // With no criterion enabled this gives false in mode 0 and true in mode 1; ListFolder accepts
    // the file in both cases.
    return !anyHolds;
}
