// Loading and saving the settings object through the settings store.
#include "core/settings.h"

#include "core/apptexts.h"
#include "core/filetimehelper.h"
#include "core/registryhelpers.h"
#include "core/settings_p.h"
#include "core/specialfolders.h"
#include "platform/settingsstore.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <variant>

// Checks what a settings object keeps when it is saved and loaded, and what loading makes of
// missing, malformed, out-of-range and older values. Constructing a TSettings does the loading, so
// a test first fills the store, through Save or through the WriteReg helpers, and then constructs
// a fresh object to inspect. The store outlives those objects, which is why the fixture clears it
// before a test body runs. Two round trips complement one another: one uses hand-picked values and
// a written list of fields, the other derives its values from the field tables. The bad-value
// cases run one shared test body over a table.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Resources are registered by name at global scope.
static void removeCodecSamples()
{
    // The macro declares a function named after the resource. Inside the namespace below, that
    // declaration would name a different function and the program would not link.
    Q_CLEANUP_RESOURCE(codecprobes);
}
static void restoreCodecSamples()
{
    // Registration lasts for the whole process, so tests that run later would miss the samples if
    // this did not follow the removal.
    Q_INIT_RESOURCE(codecprobes);
}

namespace {

// The ReadReg and WriteReg helpers take this bare key, while a TSettingsStore opened directly
// needs RegistryPath in front of it.
const QString S = QStringLiteral("Settings");
// One bit per image type, numbered by the enum value. A count of 3 would give (1 << 3) - 1 = 7,
// bits 0 to 2. The shift needs a count below 32.
constexpr std::uint32_t AllTypes = (1u << ImageFileTypeCount) - 1;

// Asks QSettings for the path instead of building it, so the result follows the user-scope
// location in force. The two names must match those the store itself uses.
QString storeFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
                     QStringLiteral("Orvalis"))
        .fileName();
}

// GoogleTest creates a new fixture object for each test, so files made in one test's folder are
// not seen by the next.
class SettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ClearUserSettings();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // its folder.
        ASSERT_TRUE(m_dir.isValid());
    }

    // Creates the folder, because loading drops list entries that no longer exist. The returned
    // path ends with a slash, the form in which the tests expect folders back.
    QString makeFolder(const char* name)
    {
        const QString folder = m_dir.path() + QLatin1Char('/') + QString::fromLatin1(name) + QLatin1Char('/');
        QDir().mkpath(folder);
        return folder;
    }
    // Opening for writing is enough to create an empty file, and the QFile closes it on return.
    // Catalog entries must name an existing file to survive loading.
    QString makeFile(const char* name)
    {
        const QString file = m_dir.path() + QLatin1Char('/') + QString::fromLatin1(name);
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        return file;
    }

    // Removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(SettingsTest, EmptyStoreGivesTheDefaults)
{
    const TSettings s;
    EXPECT_EQ(s.ImageTypes, AllTypes);
    EXPECT_EQ(s.CacheFolder, LocalAppDataFolder() + QStringLiteral("Quorvane/KELDA/"));
    // Guards the comparison above: with an empty base folder both sides could agree on a relative
    // path and still pass.
    EXPECT_FALSE(LocalAppDataFolder().isEmpty());
    EXPECT_EQ(s.AutoCheckType, acSmallerDimensionsOrSize);
    EXPECT_EQ(s.Columns, 0x7FFFFFFFu);
    EXPECT_EQ(s.ColumnsAutoSize, 2u);
    EXPECT_EQ(s.Similarity, 95.0f);
    EXPECT_EQ(s.Duration, 1);
    EXPECT_EQ(s.Priority, 2);
    EXPECT_EQ(s.PrecisionLevel, plNormal);
    EXPECT_EQ(s.CacheName, QStringLiteral("Default"));
    EXPECT_TRUE(s.ShowMoveWarning && s.ShowDelWholeGroupWarning && s.ShowLightroomWarning);
    EXPECT_TRUE(s.Rotate90 && s.Rotate180 && s.Rotate270 && s.AutoCrop && s.Recurse);
    EXPECT_FALSE(s.FlipHorizontal || s.FlipVertical || s.AutoSkew);
    EXPECT_TRUE(s.AutoShrink && s.AutoStretch && s.SmoothResize);
    EXPECT_FALSE(s.AutoShrinkLarge || s.AutoStretchLarge || s.SmoothResizeLarge);
    EXPECT_FALSE(s.Filter.Enabled);
    // Dates default to the time of loading.
    const TDateTime now = CurrentDateTime();
    // Dates count in days, so 1.0 / 24 allows one hour between the load and the clock reading
    // above.
    EXPECT_NEAR(s.OlderFilesDate64, now, 1.0 / 24);
    EXPECT_NEAR(s.Filter.FiltNewerFilesDate64, now, 1.0 / 24);
    // A read never writes: loading an empty store leaves it empty.
    EXPECT_FALSE(TSettingsStore(RegistryPath + S).KeyExists());
}

// Gives the fields values unlike their defaults, so one that Save or loading skips comes back
// different. The folders and the catalog must exist on disk, or loading drops them and the
// comparison in expectSame fails.
void changeEverything(TSettings& s, const QStringList& folders, const QString& catalog)
{
    s.AutoCheckType = acLongerPaths;
    // The setters are used because expectSame also compares the split lists. Assigning the text
    // alone would leave its list behind, while loading builds the list from the text.
    s.SetExcludeExt(QStringLiteral("*.png|*.GIF"));
    s.SetExcludeFileNameWords(QStringLiteral("dsc|img_????"));
    s.SetQuickCheckExt(QStringLiteral("*.tif"));
    s.SetQuickCheckFileNameWords(QStringLiteral("copy"));
    s.SetSidecarExts(QStringLiteral(".xmp|.thm"));
    s.PerformAction = paCopy;
    s.Columns = 0x81u;
    // All 32 bits are set, which reads as -1 when signed, so the value must come back without a
    // range check or sign change spoiling it.
    s.ColumnsAutoSize = 0xFFFFFFFFu;
    // 87.5 has an exact binary form, as do the quarter and eighth fractions of the dates below, so
    // the round trip can be compared with plain equality.
    s.Similarity = 87.5f;
    s.Duration = 60;
    s.MinimizeToTray = true;
    s.LoadLastProject = false;
    s.ShowUserCheckedColor = false;
    s.ShowUserCheckedBold = true;
    s.EnableLog = true;
    s.RemoveSingleFileGroups = true;
    s.Priority = 5;
    s.Recurse = false;
    s.MoveToFolder = QStringLiteral("/moved here/");
    s.Rotate90 = s.Rotate180 = s.Rotate270 = false;
    s.FlipHorizontal = s.FlipVertical = s.AutoSkew = true;
    s.AutoCrop = false;
    s.LastFolder = QStringLiteral("/last/");
    s.CacheName = QStringLiteral("Other");
    s.EnableSidecars = true;
    // Three types are switched off and the rest stay on. The bits left on need their codecs at
    // load time, since an unavailable type is masked out of ImageTypes.
    s.ImageTypes = AllTypes & ~((1u << itGIF) | (1u << itPCX) | (1u << itHEIC));
    s.PrecisionLevel = plUltra;
    s.FindMode = fmExifTag;
    // The highest index that still loads: the bad-value cases show 72 falling back to 0.
    s.EXIFTagIndex = 71;
    s.DoNotMarkSmallerFileSize = true;
    // 5 << 30 is 5368709120, more than 32 bits can hold.
    s.SmallerFileSize = std::int64_t(5) << 30;
    s.SmallerFileSizeType = 2;
    s.DoNotMarkBiggerFileSize = true;
    // One more than the largest signed 32-bit number, so it would turn negative if narrowed.
    s.BiggerFileSize = std::int64_t(2147483648);
    s.BiggerFileSizeType = 1;
    s.DoNotMarkOlderFiles = true;
    s.OlderFilesDate64 = 40000.25;
    s.DoNotMarkNewerFiles = true;
    s.NewerFilesDate64 = 40001.75;
    s.DoNotMarkFileNames = true;
    s.DoNotMarkFolders = true;
    s.AfterScan = asSaveAndShutDown;
    // Ends with a slash because loading adds a missing one, and "/caches" would then come back
    // changed.
    s.CacheFolder = QStringLiteral("/caches/");
    s.QuickCheckFolders = folders;
    s.QuickCheckSmallerFiles = true;
    s.QuickCheckSmallerFileSize = 2147483647;
    s.QuickCheckSmallerFileSizeType = 1;
    s.QuickCheckBiggerFiles = true;
    s.QuickCheckBiggerFileSize = 12;
    s.QuickCheckBiggerFileSizeType = 2;
    s.QuickCheckOlderFiles = true;
    s.QuickCheckOlderFilesDate64 = 30000.5;
    s.QuickCheckNewerFiles = true;
    s.QuickCheckNewerFilesDate64 = 30001.5;
    s.QuickCheckFileNamesBool = true;
    s.DeleteEmptyFolders = true;
    s.QuickLoad = true;
    s.ShowMoveWarning = false;
    s.ShowLightroomWarning = false;
    s.ShowDelWholeGroupWarning = false;
    s.KeepFolderStructure = false;
    s.AdjustOrientation = false;
    s.PreserveGroupOrder = false;
    s.AutoShrink = s.AutoStretch = s.SmoothResize = false;
    s.AutoShrinkLarge = s.AutoStretchLarge = s.SmoothResizeLarge = true;
    s.LightroomCatalogs = {catalog};

    TFilter& f = s.Filter;
    f.Enabled = true;
    f.SetExcludeExt(QStringLiteral("*.bmp"));
    // Text and list are assigned separately here, so they must agree: "thumb|tmp" has to load as
    // exactly these two words.
    f.FiltExcludeFileNameWords = QStringLiteral("thumb|tmp");
    f.FileNameWordsList = {QStringLiteral("thumb"), QStringLiteral("tmp")};
    f.FiltExcludeFolderNameWords = QStringLiteral("cache");
    f.FolderNameWordsList = {QStringLiteral("cache")};
    // Takes just the first folder, so that the filter's list differs from QuickCheckFolders and a
    // mix-up of the two would show.
    f.Folders = folders.mid(0, 1);
    f.FiltDoNotMarkSmallerFileSize = true;
    // The low 32 bits of 3 << 32 are zero, so a truncated store would give 0 back.
    f.FiltSmallerFileSize = std::int64_t(3) << 32;
    f.FiltSmallerFileSizeType = 1;
    f.FiltDoNotMarkBiggerFileSize = true;
    f.FiltBiggerFileSize = 77;
    f.FiltBiggerFileSizeType = 2;
    f.FiltDoNotMarkOlderFiles = true;
    f.FiltOlderFilesDate64 = 20000.125;
    f.FiltDoNotMarkNewerFiles = true;
    f.FiltNewerFilesDate64 = 20001.125;
    f.FiltDoNotMarkFileNames = true;
    f.FiltDoNotMarkFolderNames = true;
    f.FilterDateOlderType = 1;
    f.FilterDateNewerType = 2;
    f.FilterMode = 1;
}

// Compares with exact equality, including the lists derived from texts. A new field needs a line
// here and a value in changeEverything to take part in this round trip.
void expectSame(const TSettings& a, const TSettings& b)
{
#define SAME(field) EXPECT_EQ(a.field, b.field) << #field
    SAME(AutoCheckType);
    SAME(ExcludeExt);
    SAME(ExcludeFileNameWords);
    SAME(ExcludeExtList);
    SAME(ExcludeFileNameWordsList);
    SAME(QuickCheckExt);
    SAME(QuickCheckFileNameWords);
    SAME(QuickCheckExtList);
    SAME(QuickCheckFileNameWordsList);
    SAME(SidecarExts);
    SAME(SidecarExtList);
    SAME(PerformAction);
    SAME(Columns);
    SAME(ColumnsAutoSize);
    SAME(Similarity);
    SAME(Duration);
    SAME(MinimizeToTray);
    SAME(LoadLastProject);
    SAME(ShowUserCheckedColor);
    SAME(ShowUserCheckedBold);
    SAME(EnableLog);
    SAME(RemoveSingleFileGroups);
    SAME(Priority);
    SAME(Recurse);
    SAME(MoveToFolder);
    SAME(Rotate90);
    SAME(Rotate180);
    SAME(Rotate270);
    SAME(FlipHorizontal);
    SAME(FlipVertical);
    SAME(AutoSkew);
    SAME(AutoCrop);
    SAME(LastFolder);
    SAME(CacheName);
    SAME(EnableSidecars);
    SAME(ImageTypes);
    SAME(PrecisionLevel);
    SAME(FindMode);
    SAME(EXIFTagIndex);
    SAME(DoNotMarkSmallerFileSize);
    SAME(SmallerFileSize);
    SAME(SmallerFileSizeType);
    SAME(DoNotMarkBiggerFileSize);
    SAME(BiggerFileSize);
    SAME(BiggerFileSizeType);
    SAME(DoNotMarkOlderFiles);
    SAME(OlderFilesDate64);
    SAME(DoNotMarkNewerFiles);
    SAME(NewerFilesDate64);
    SAME(DoNotMarkFileNames);
    SAME(DoNotMarkFolders);
    SAME(AfterScan);
    SAME(CacheFolder);
    SAME(QuickCheckFolders);
    SAME(QuickCheckSmallerFiles);
    SAME(QuickCheckSmallerFileSize);
    SAME(QuickCheckSmallerFileSizeType);
    SAME(QuickCheckBiggerFiles);
    SAME(QuickCheckBiggerFileSize);
    SAME(QuickCheckBiggerFileSizeType);
    SAME(QuickCheckOlderFiles);
    SAME(QuickCheckOlderFilesDate64);
    SAME(QuickCheckNewerFiles);
    SAME(QuickCheckNewerFilesDate64);
    SAME(QuickCheckFileNamesBool);
    SAME(DeleteEmptyFolders);
    SAME(QuickLoad);
    SAME(ShowMoveWarning);
    SAME(ShowLightroomWarning);
    SAME(ShowDelWholeGroupWarning);
    SAME(KeepFolderStructure);
    SAME(AdjustOrientation);
    SAME(PreserveGroupOrder);
    SAME(AutoShrink);
    SAME(AutoStretch);
    SAME(SmoothResize);
    SAME(AutoShrinkLarge);
    SAME(AutoStretchLarge);
    SAME(SmoothResizeLarge);
    SAME(LightroomCatalogs);
    SAME(Filter.FiltExcludeExt);
    SAME(Filter.FiltExcludeFileNameWords);
    SAME(Filter.FiltExcludeFolderNameWords);
    SAME(Filter.Enabled);
    SAME(Filter.ExcludeExtList);
    SAME(Filter.FileNameWordsList);
    SAME(Filter.FolderNameWordsList);
    SAME(Filter.Folders);
    SAME(Filter.FiltDoNotMarkSmallerFileSize);
    SAME(Filter.FiltSmallerFileSize);
    SAME(Filter.FiltSmallerFileSizeType);
    SAME(Filter.FiltDoNotMarkBiggerFileSize);
    SAME(Filter.FiltBiggerFileSize);
    SAME(Filter.FiltBiggerFileSizeType);
    SAME(Filter.FiltDoNotMarkOlderFiles);
    SAME(Filter.FiltOlderFilesDate64);
    SAME(Filter.FiltDoNotMarkNewerFiles);
    SAME(Filter.FiltNewerFilesDate64);
    SAME(Filter.FiltDoNotMarkFileNames);
    SAME(Filter.FiltDoNotMarkFolderNames);
    SAME(Filter.FilterDateOlderType);
    SAME(Filter.FilterDateNewerType);
    SAME(Filter.FilterMode);
#undef SAME
}

TEST_F(SettingsTest, EveryFieldSurvivesSaveAndLoad)
{
    // The comma in the second name matters: QSettings INI files use an unquoted comma to separate
    // list entries, and the path must still come back as one text.
    const QStringList folders{makeFolder("quick one"), makeFolder("quick,two")};
    auto saved = std::make_unique<TSettings>();
    changeEverything(*saved, folders, makeFile("catalog.lrcat"));
    saved->Save();

    // Constructed after Save, so what it holds was read back from the store.
    const TSettings loaded;
    expectSame(*saved, loaded);
}

// What the table-driven round trip stores in a list field.
struct TListValues
{
    // Used for fields of kind skFolderList; the entries must be existing folders.
    QStringList Folders;
    // Used for the other list fields; the entries must be existing files.
    QStringList Files;
};

// Gives the field of object a value unlike the default, made from the field's kind and range
// alone and different from field to field (number is the field's place in the tables), so that
// a field added to a table is covered without a line here.
template <class T>
void SetTestValue(T& object, const settings_detail::TStoredField<T>& field, int number,
                  const TListValues& lists)
{
    using namespace settings_detail;
    const QString name = QString::fromLatin1(field.Name);
    // The table keeps a pointer to member in a variant, so the lambda is compiled once per member
    // type and the branches below pick the value by that type.
    std::visit(
        [&](auto member) {
            using V = std::remove_cvref_t<decltype(object.*member)>;
            V& target = object.*member;
            if constexpr (std::is_same_v<V, bool>) {
                target = field.Default == 0;
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                // Number 3 gives 3 * 8589934592 + 7 = 25769803783. From number 1 on the value
                // needs more than 32 bits, and the 7 makes the low half count too.
                target = (std::int64_t(number) << 33) + 7;
            } else if constexpr (IsIntegerMember<V>) {
                // Min above Max marks a field without a range. The XOR mask is not zero, so the
                // result differs from the default: default 2 with number 5 gives 2 ^ 0x80000005 =
                // 0x80000007.
                if (field.Min > field.Max) {
                    target =
                        static_cast<V>(static_cast<std::uint32_t>(field.Default) ^ (0x80000000u | number));
                } else {
                    // Somewhere in the range, not the default.
                    const double span = field.Max - field.Min;
                    // With a range of 0 to 5, number 8 gives fmod(8, 6) = 2. If 2 is the default,
                    // the next line moves it to 3; a default equal to Max wraps to Min instead.
                    double value = field.Min + std::fmod(double(number), span + 1);
                    if (value == field.Default)
                        value = value < field.Max ? value + 1 : field.Min;
                    // Going through a signed integer keeps a negative value defined when V is
                    // unsigned, where a direct conversion from double would not be.
                    target = static_cast<V>(static_cast<std::int32_t>(value));
                }
            } else if constexpr (std::is_same_v<V, float>) {
                // Picks one of seven inner points of the range, shifted by an eighth. With 0 to
                // 100, number 3 gives 100 * 4 / 8 + 0.125 = 50.125, which a float holds exactly.
                // The fallback covers hitting the default or passing Max.
                double value = field.Min + (field.Max - field.Min) * (number % 7 + 1) / 8 + 0.125;
                if (value == field.Default || value > field.Max)
                    value = field.Min + 0.375;
                target = static_cast<float>(value);
            } else if constexpr (std::is_same_v<V, double>) {
                // A date in days with an exact quarter, so it compares equal after the round trip.
                target = 40000.25 + number;
            } else if constexpr (std::is_same_v<V, QString>) {
                // A text with a setter goes through it so that dependent data follows. Blanks
                // stand only inside the texts because loading trims some of them, and the cache
                // folder ends with the slash that loading would add.
                if (field.Kind == skSetterText)
                    field.Setter(object, QStringLiteral("*.a%1|word ").arg(number) + name);
                else if (field.Kind == skCacheFolder)
                    target = QStringLiteral("/cache %1/").arg(name);
                else
                    target = QStringLiteral("text %1 ").arg(number) + name;
            } else if constexpr (std::is_same_v<V, QStringList>) {
                target = field.Kind == skFolderList ? lists.Folders : lists.Files;
            }
        },
        field.Member);
}

// Every field of the table is the same in loaded as in saved, and saved holds no default.
template <class T>
void ExpectTableFieldsSame(const T& saved, const T& loaded, const T& defaults,
                           std::span<const settings_detail::TStoredField<T>> table)
{
    for (const settings_detail::TStoredField<T>& field : table)
        std::visit(
            [&](auto member) {
                // Compares the table's own members; lists derived from a text are left to
                // expectSame.
                EXPECT_EQ(loaded.*member, saved.*member) << field.Name;
                // Checks the test itself: a field saved with its default would pass the comparison
                // above even if it were not stored at all.
                EXPECT_NE(saved.*member, defaults.*member) << field.Name << " is tested with its default";
            },
            field.Member);
}

TEST_F(SettingsTest, EveryFieldOfTheTablesSurvivesSaveAndLoad)
{
    using namespace settings_detail;
    const TListValues lists{{makeFolder("listed one"), makeFolder("listed,two")}, {makeFile("listed.lrcat")}};
    // Must be constructed before Save, while the store is still empty, or it would load the test
    // values.
    const TSettings defaults;
    auto saved = std::make_unique<TSettings>();
    // Runs on through both tables, so that a settings field and its filter counterpart get
    // different numbers and reading one in place of the other shows up.
    int number = 1;
    for (const TStoredField<TSettings>& field : SettingsFieldTable())
        SetTestValue(*saved, field, number++, lists);
    for (const TStoredField<TFilter>& field : FilterFieldTable())
        SetTestValue(saved->Filter, field, number++, lists);
    saved->Save();

    const TSettings loaded;
    ExpectTableFieldsSame(*saved, loaded, defaults, SettingsFieldTable());
    ExpectTableFieldsSame(saved->Filter, loaded.Filter, defaults.Filter, FilterFieldTable());
}

TEST_F(SettingsTest, SixtyFourBitSizesAreStoredWhole)
{
    {
        // The inner scope destroys this object before the next one loads, so the values can come
        // only from the store.
        TSettings s;
        // 2147483653 needs the 32nd bit; read as a signed 32-bit number it would be negative.
        s.SmallerFileSize = std::int64_t(2147483648) + 5;
        // This value and 4294967296 below have zero low halves, so keeping 32 bits would turn both
        // into 0.
        s.BiggerFileSize = std::int64_t(1) << 40;
        s.Filter.FiltSmallerFileSize = std::int64_t(4294967296);
        s.Save();
    }
    const TSettings s;
    EXPECT_EQ(s.SmallerFileSize, std::int64_t(2147483653));
    EXPECT_EQ(s.BiggerFileSize, std::int64_t(1) << 40);
    EXPECT_EQ(s.Filter.FiltSmallerFileSize, std::int64_t(4294967296));
}

TEST_F(SettingsTest, OlderThirtyTwoBitSizesStillLoad)
{
    // Stored as a plain integer where Save keeps 64 bits, so loading has to accept both value
    // types for a size.
    WriteRegInteger(S, QStringLiteral("SmallerFileSize"), 4096);
    // The filter's fields live under the same key as the others, told apart by their names.
    WriteRegInteger(S, QStringLiteral("FiltBiggerFileSize"), 12);
    const TSettings s;
    EXPECT_EQ(s.SmallerFileSize, 4096);
    EXPECT_EQ(s.Filter.FiltBiggerFileSize, 12);
}

// The members are plain function pointers, which works because the lambdas in the table capture
// nothing.
struct TBadValueCase
{
    const char* Name;
    const char* ValueName;
    // Writes the raw value past TSettings, choosing both its content and its stored type.
    void (*Store)(const QString& name);
    // Tells whether the one affected field holds its default after loading.
    bool (*IsDefault)(const TSettings& s);
};

// Several cases aim at a particular shortcut in checking. 258 is 0x102, whose low byte 2 would
// pass if the value were cut to a byte before the range check. NaN compares false with both
// bounds, so a test for "below Min or above Max" lets it through. Similarity 50 lies in range but
// has the wrong stored type, and Recurse "0" would switch the option off if text were converted.
const TBadValueCase BadValueCases[] = {
    {"PriorityAboveHighest", "Priority", [](const QString& n) { WriteRegInteger(S, n, 6); },
     [](const TSettings& s) { return s.Priority == 2; }},
    {"PrecisionLevelWhoseLowByteIsValid", "PrecisionLevel",
     [](const QString& n) { WriteRegInteger(S, n, 258); },
     [](const TSettings& s) { return s.PrecisionLevel == plNormal; }},
    {"FindModeFive", "FindMode", [](const QString& n) { WriteRegInteger(S, n, 5); },
     [](const TSettings& s) { return s.FindMode == fmVisualCompare; }},
    {"AutoCheckTypeTwelve", "AutoCheckType", [](const QString& n) { WriteRegInteger(S, n, 12); },
     [](const TSettings& s) { return s.AutoCheckType == acSmallerDimensionsOrSize; }},
    {"AfterScanSeven", "AfterScan", [](const QString& n) { WriteRegInteger(S, n, 7); },
     [](const TSettings& s) { return s.AfterScan == asDisplayResults; }},
    {"PerformActionNegative", "PerformAction", [](const QString& n) { WriteRegInteger(S, n, -1); },
     [](const TSettings& s) { return s.PerformAction == paDeleteToRecycleBin; }},
    {"EXIFTagIndexPastTheTable", "EXIFTagIndex", [](const QString& n) { WriteRegInteger(S, n, 72); },
     [](const TSettings& s) { return s.EXIFTagIndex == 0; }},
    {"SizeUnitThree", "SmallerFileSizeType", [](const QString& n) { WriteRegInteger(S, n, 3); },
     [](const TSettings& s) { return s.SmallerFileSizeType == 0; }},
    {"NegativeSize", "BiggerFileSize", [](const QString& n) { WriteRegInt64(S, n, -5); },
     [](const TSettings& s) { return s.BiggerFileSize == 0; }},
    {"SimilarityAboveHundred", "Similarity", [](const QString& n) { WriteRegFloat(S, n, 150.0); },
     [](const TSettings& s) { return s.Similarity == 95.0f; }},
    {"SimilarityNotANumber", "Similarity",
     [](const QString& n) { WriteRegFloat(S, n, std::numeric_limits<double>::quiet_NaN()); },
     [](const TSettings& s) { return s.Similarity == 95.0f; }},
    {"SimilarityStoredAsWord", "Similarity", [](const QString& n) { WriteRegInteger(S, n, 50); },
     [](const TSettings& s) { return s.Similarity == 95.0f; }},
    {"DurationNegative", "Duration", [](const QString& n) { WriteRegInteger(S, n, -1); },
     [](const TSettings& s) { return s.Duration == 1; }},
    {"RecurseStoredAsText", "Recurse", [](const QString& n) { WriteRegString(S, n, QStringLiteral("0")); },
     [](const TSettings& s) { return s.Recurse; }},
    {"CacheNameStoredAsWord", "CacheName", [](const QString& n) { WriteRegInteger(S, n, 1); },
     [](const TSettings& s) { return s.CacheName == QStringLiteral("Default"); }},
    {"DateNotANumber", "OlderFilesDate64",
     [](const QString& n) { WriteRegDateTime(S, n, std::numeric_limits<double>::infinity()); },
     [](const TSettings& s) { return std::abs(s.OlderFilesDate64 - CurrentDateTime()) < 1.0 / 24; }},
    {"FilterModeTwo", "FilterMode", [](const QString& n) { WriteRegInteger(S, n, 2); },
     [](const TSettings& s) { return s.Filter.FilterMode == 0; }},
    {"FilterDateTypeThree", "FilterDateOlderType", [](const QString& n) { WriteRegInteger(S, n, 3); },
     [](const TSettings& s) { return s.Filter.FilterDateOlderType == 0; }},
};

// WithParamInterface adds just GetParam; TestWithParam would bring in a second testing::Test base
// next to the one from SettingsTest. The inherited SetUp clears the store between cases.
class BadValueTest : public SettingsTest, public testing::WithParamInterface<TBadValueCase>
{};

TEST_P(BadValueTest, LoadsAsTheDefault)
{
    GetParam().Store(QString::fromLatin1(GetParam().ValueName));
    const TSettings s;
    EXPECT_TRUE(GetParam().IsDefault(s));
}

// CaseName supplies the test names, which GoogleTest requires to be unique within the suite and
// free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, BadValueTest, testing::ValuesIn(BadValueCases), CaseName);

TEST_F(SettingsTest, ValueOfTheWrongTypeIsReplacedAtTheNextSave)
{
    WriteRegInteger(S, QStringLiteral("Similarity"), 50);
    // The temporary loads the default 95 in place of the mistyped 50 and writes it back in the
    // proper type.
    TSettings().Save();
    EXPECT_EQ(TSettingsStore(RegistryPath + S).ValueType(QStringLiteral("Similarity")), svtBinary);
    // The fallback of 0 shows that 95 was really stored and is not a substitute.
    EXPECT_EQ(ReadRegFloat(S, QStringLiteral("Similarity"), 0), 95.0);
}

TEST_F(SettingsTest, RefusedSaveRaises)
{
    // Loaded before the path is blocked, so that the failure can come from Save alone.
    TSettings s;
    QFile::remove(storeFile());
    // Creates a directory with a child where the store file belongs. A file cannot be opened for
    // writing or renamed onto it, which holds for root too, unlike permission bits.
    QDir().mkpath(storeFile() + QStringLiteral("/blocked"));
    EXPECT_THROW(s.Save(), TSettingsStoreError);
    // Once the path is free the same object must save again, so a refused save may not leave it
    // unusable.
    QDir(storeFile()).removeRecursively();
    EXPECT_NO_THROW(s.Save());
}

TEST_F(SettingsTest, NoTypeChosenFallsBackToJpegAndStoresIt)
{
    for (const char* name : {"itJPEG", "itGIF", "itPNG", "itTIF",  "itJP2",  "itTGA",  "itPCX",
                             "itBMP",  "itWMF", "itEMF", "itICO",  "itCUR",  "itWBMP", "itPXM",
                             "itPSD",  "itRAW", "itHDP", "itWEBP", "itHEIC", "itAVIF", "itDCM"})
        WriteRegBool(S, QString::fromLatin1(name), false);
    const TSettings s;
    EXPECT_EQ(s.ImageTypes, 1u << itJPEG);
    // There is no Save in this test, so loading itself has written the JPEG choice. The fallbacks
    // here are the opposite of the expected answers, so a missing value would fail.
    EXPECT_TRUE(ReadRegBool(S, QStringLiteral("itJPEG"), false));
    EXPECT_FALSE(ReadRegBool(S, QStringLiteral("itGIF"), true));
}

TEST_F(SettingsTest, UnavailableCodecIsNotOfferedButTheChoiceIsKept)
{
    // AVIF is switched off by choice, while WEBP and HEIC have no stored value yet, so the test
    // can tell "not wanted" from "not available".
    WriteRegBool(S, QStringLiteral("itAVIF"), false);
    // The samples are gone just while the constructor runs, which is when availability must be
    // settled, and return before any check can fail.
    removeCodecSamples();
    TSettings s;
    restoreCodecSamples();
    EXPECT_EQ(s.ImageTypes & ((1u << itWEBP) | (1u << itHEIC) | (1u << itAVIF)), 0u);
    EXPECT_NE(s.ImageTypes & (1u << itJPEG), 0u);
    s.Save();
    // These two were not in the store before, so true with a fallback of false means that Save
    // wrote them as chosen although their bits in ImageTypes are clear.
    EXPECT_TRUE(ReadRegBool(S, QStringLiteral("itWEBP"), false));
    EXPECT_TRUE(ReadRegBool(S, QStringLiteral("itHEIC"), false));
    EXPECT_FALSE(ReadRegBool(S, QStringLiteral("itAVIF"), true));
    // With the codecs back the stored choice applies again.
    const TSettings again;
    // WEBP returns because its stored choice stayed on; AVIF stays off through its own stored
    // choice, not for lack of a codec.
    EXPECT_NE(again.ImageTypes & (1u << itWEBP), 0u);
    EXPECT_EQ(again.ImageTypes & (1u << itAVIF), 0u);
}

// Packs a date and time the DOS way, date in the high half. 17 May 2020 gives 40 << 9 | 5 << 5 |
// 17 = 0x50B1, and 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF. Years from 2044 on set the top
// bit and make the result negative.
std::int32_t dosDateTime(int year, int month, int day, int hour, int minute, int second)
{
    const std::uint32_t date = std::uint32_t((year - 1980) << 9 | month << 5 | day);
    // Seconds are kept in steps of two, so an odd second would be lost; the tests use even ones.
    const std::uint32_t time = std::uint32_t(hour << 11 | minute << 5 | second / 2);
    return static_cast<std::int32_t>(date << 16 | time);
}

TEST_F(SettingsTest, OlderDosDatesReplaceTheNewValueOnceAndAreDeleted)
{
    const TDateTime stored = 40000.5;
    WriteRegDateTime(S, QStringLiteral("OlderFilesDate64"), stored);
    WriteRegInteger(S, QStringLiteral("OlderFilesDate"), dosDateTime(2020, 5, 17, 13, 45, 30));
    WriteRegDateTime(S, QStringLiteral("FiltNewerFilesDate64"), stored);
    WriteRegInteger(S, QStringLiteral("FiltNewerFilesDate"), dosDateTime(2001, 1, 2, 3, 4, 6));
    WriteRegDateTime(S, QStringLiteral("QuickCheckNewerFilesDate64"), stored);
    // Month 13 fits the four bits of its field but names no month, so this value must be refused.
    WriteRegInteger(S, QStringLiteral("QuickCheckNewerFilesDate"), dosDateTime(2020, 13, 1, 0, 0, 0));

    const TSettings first;
    // 17 May 2020 is day 43968 of the date-time count.
    EXPECT_NEAR(first.OlderFilesDate64, 43968.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0, 1e-9);
    // 2 January 2001 is day 36893. The tolerance of 1e-9 day, about 0.09 milliseconds, covers
    // rounding in the day fraction.
    EXPECT_NEAR(first.Filter.FiltNewerFilesDate64, 36893.0 + (3 * 3600 + 4 * 60 + 6) / 86400.0, 1e-9);
    EXPECT_EQ(first.QuickCheckNewerFilesDate64, stored) << "a DOS value naming no date keeps the new value";
    const TSettingsStore store(RegistryPath + S);
    for (const char* name : {"OlderFilesDate", "FiltNewerFilesDate", "QuickCheckNewerFilesDate"})
        EXPECT_FALSE(store.ValueExists(QString::fromLatin1(name))) << name;

    const TSettings second;
    // The first load deleted the DOS value but did not write the converted date, so without a Save
    // the second load finds the 40000.5 stored at the start.
    EXPECT_EQ(second.OlderFilesDate64, stored);
}

TEST_F(SettingsTest, HiddenWarningsAreAnyTextButZero)
{
    // A null Stored stands for a missing value, which is distinct from the empty text: missing
    // shows the warning, empty hides it.
    const struct
    {
        const char* Stored;
        bool Shown;
    } cases[] = {{nullptr, true}, {"0", true}, {"-1", false}, {"1", false}, {"", false}};
    for (const auto& c : cases) {
        // Clears what the previous case stored, so that a null entry works wherever it stands in
        // the table.
        DeleteRegValue(S, QStringLiteral("HideMoveWarningMsg"));
        if (c.Stored)
            WriteRegString(S, QStringLiteral("HideMoveWarningMsg"), QString::fromLatin1(c.Stored));
        EXPECT_EQ(TSettings().ShowMoveWarning, c.Shown) << (c.Stored ? c.Stored : "missing");
    }
    TSettings s;
    s.ShowMoveWarning = false;
    s.ShowLightroomWarning = true;
    s.Save();
    // The stored sense is the reverse of the field: a warning not shown is saved as "-1", a shown
    // one as "0".
    EXPECT_EQ(ReadRegString(S, QStringLiteral("HideMoveWarningMsg"), QString()), QStringLiteral("-1"));
    EXPECT_EQ(ReadRegString(S, QStringLiteral("HideLightroomWarningMsg"), QString()), QStringLiteral("0"));
}

TEST_F(SettingsTest, NumberedListsStopAtAGapAndDropVanishedItems)
{
    const QString quick = QStringLiteral("QuickCheckFolders");
    // The folder in gone is not created, while c does exist, so c can be missing from the result
    // only because of the gap in the numbers.
    const QString a = makeFolder("a"), gone = m_dir.path() + QStringLiteral("/gone/"), b = makeFolder("b"),
                  c = makeFolder("c");
    // Numbers 0, 1, 2 and 4 are filled. Entry 1 is dropped for its missing folder without ending
    // the list; the absent number 3 ends it, so 4 is not reached.
    WriteRegString(quick, QStringLiteral("0"), a);
    WriteRegString(quick, QStringLiteral("1"), gone);
    WriteRegString(quick, QStringLiteral("2"), b);
    WriteRegString(quick, QStringLiteral("4"), c);
    WriteRegString(QStringLiteral("LightroomCatalogs"), QStringLiteral("0"), a);
    WriteRegString(QStringLiteral("LightroomCatalogs"), QStringLiteral("1"), makeFile("real.lrcat"));

    TSettings s;
    EXPECT_EQ(s.QuickCheckFolders, (QStringList{a, b}));
    EXPECT_EQ(s.LightroomCatalogs, (QStringList{m_dir.path() + QStringLiteral("/real.lrcat")}))
        << "a folder is no catalog file";
    s.Save();
    const TSettingsStore store(RegistryPath + quick);
    // Saving numbers the remaining entries afresh and removes the old ones: b moves from 2 to 1,
    // and 2 and 4 disappear.
    EXPECT_EQ(store.ValueNames(), (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(ReadRegString(quick, QStringLiteral("1"), QString()), b);
}

TEST_F(SettingsTest, TextListsAreTrimmedAndSplit)
{
    WriteRegString(S, QStringLiteral("ExcludeExt"), QStringLiteral("  *.png|*.gif  "));
    // Has blanks at both outer ends, which stay in the split entries below, whereas ExcludeExt
    // loses its own.
    WriteRegString(S, QStringLiteral("SidecarExts"), QStringLiteral(" .xmp|thm "));
    WriteRegString(S, QStringLiteral("CacheFolder"), QStringLiteral("/somewhere/cache"));
    const TSettings s;
    EXPECT_EQ(s.ExcludeExt, QStringLiteral("*.png|*.gif"));
    EXPECT_EQ(s.ExcludeExtList, (QStringList{QStringLiteral("*.png"), QStringLiteral("*.gif")}));
    EXPECT_EQ(s.SidecarExtList, (QStringList{QStringLiteral(" .xmp"), QStringLiteral("thm ")}));
    EXPECT_EQ(s.SidecarExt(1), QStringLiteral("thm "));
    EXPECT_EQ(s.CacheFolder, QStringLiteral("/somewhere/cache/"));
}

TEST_F(SettingsTest, EmptyStoredCacheFolderIsNeverTheRoot)
{
    // Blanks trim to an empty text, and adding the closing slash to that would give "/", so
    // loading must fall back to the default folder first.
    WriteRegString(S, QStringLiteral("CacheFolder"), QStringLiteral("  "));
    EXPECT_EQ(TSettings().CacheFolder, LocalAppDataFolder() + QStringLiteral("Quorvane/KELDA/"));
}

} // namespace
