// The settings rules: thumbnail sizes, file masks, exclusion and quick-check tests, the
// after-scan check and the codec probes.
#include "core/settings.h"

#include "core/filetimehelper.h"
#include "core/messageboxes.h"
#include "core/pyximage.h"
#include "platform/codecprobe.h"
#include "platform/systemcontrol.h"
#include "testsupport.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Drives TSettings through small scenarios: a test sets fields or calls setters, then asks for a
// verdict on an image record built from a path, a size and a time. RulesTest supplies a new
// settings object with both date limits at Limit, so times are given as offsets from that one
// moment. The larger rule sets are tables whose rows run as separate tests. State outside the
// object is the stored user settings, which are cleared before construction, and the global power
// and message-box hooks, which AfterScanTest swaps and puts back.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// A FILETIME (UTC) whose local time is the given date-time value.
TFileTime fileTimeOfLocal(TDateTime local)
{
    // Qt counts milliseconds from 1970, a FILETIME counts 100 ns ticks from 1601. The sum moves
    // the origin by 11644473600000 ms and the factor turns 1 ms into 10000 ticks, so the start of
    // 1970 UTC becomes 116444736000000000.
    return (QDateTimeFromDateTime(local).toMSecsSinceEpoch() + 11644473600000LL) * 10000;
}

// 3 March 2021, 10:20:30.250 local time, on a whole millisecond.
const TDateTime Limit = 44258.0 + (10 * 3600000.0 + 20 * 60000.0 + 30250.0) / 86400000.0;

class RulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing comes before the TSettings is built, so that values stored by an earlier test
        // or run cannot pass for defaults.
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
                  QStringLiteral("Orvalis"))
            .clear();
        m_settings = std::make_unique<TSettings>();
        // The loaded defaults hold dates of now; rules tests set what they need.
        m_settings->OlderFilesDate64 = m_settings->NewerFilesDate64 = Limit;
    }

    TSettings& s() { return *m_settings; }

    std::unique_ptr<TSettings> m_settings;
};

// The caller owns the record. Tests dereference the temporary directly in the call, which works
// because it lives until the end of that full expression; a reference kept beyond it would dangle.
std::unique_ptr<TPyxImage> image(const char* fullName, std::int64_t size,
                                 TFileTime time = fileTimeOfLocal(Limit))
{
    return std::make_unique<TPyxImage>(QString::fromUtf8(fullName), size, time);
}

TEST_F(RulesTest, ThumbSizeByPrecision)
{
    // Levels 0 to 3 have sizes of their own; the out-of-range 7 must fall back to 64, the size of
    // level 1.
    const std::pair<int, int> cases[] = {{0, 48}, {1, 64}, {2, 96}, {3, 128}, {7, 64}};
    for (const auto& [level, size] : cases) {
        s().PrecisionLevel = static_cast<TPrecisionLevel>(level);
        EXPECT_EQ(s().GetThumbSize(), size) << level;
    }
}

TEST_F(RulesTest, MasksFollowTheChosenTypes)
{
    // The leftover entry shows that FillMasks replaces the list: appending would leave "stale" in
    // front of the expected masks.
    QStringList masks{QStringLiteral("stale")};
    s().ImageTypes = 1u << itWBMP;
    s().FillMasks(masks);
    EXPECT_EQ(masks, (QStringList{QStringLiteral("*.wmbp"), QStringLiteral("*.wbmp")}));

    // Or-ed bits carry no order, so the sequence checked here, HEIC, then AVIF, then DCM, is the
    // one FillMasks itself produces.
    s().ImageTypes = (1u << itHEIC) | (1u << itDCM) | (1u << itAVIF);
    s().FillMasks(masks);
    EXPECT_EQ(masks,
              (QStringList{QStringLiteral("*.heic"), QStringLiteral("*.heif"), QStringLiteral("*.hif"),
                           QStringLiteral("*.avif"), QStringLiteral("*.dcm"), QStringLiteral("*.dicom"),
                           QStringLiteral("*.dic"), QStringLiteral("*.v2")}));

    s().ImageTypes = 1u << itRAW;
    s().FillMasks(masks);
    // The long list is pinned by its length and its two ends. The length is asserted first, since
    // first() and last() need a list that is not empty.
    ASSERT_EQ(masks.size(), 40);
    EXPECT_EQ(masks.first(), QStringLiteral("*.crw"));
    EXPECT_EQ(masks.last(), QStringLiteral("*.obm"));

    // With no type chosen the 40 masks of the step before must go, too.
    s().ImageTypes = 0;
    s().FillMasks(masks);
    EXPECT_TRUE(masks.isEmpty());
}

// One row of the exclusion table: Setup changes fresh settings, then an image of the given path,
// size and time is judged.
struct TExcludeCase
{
    // Passed on through CaseName as the test's name, so it must be unique in the table and hold
    // only characters GoogleTest accepts.
    const char* Name;
    // Runs after SetUp, so a row names only what differs from the defaults and can rely on both
    // date limits being Limit.
    std::function<void(TSettings&)> Setup;
    const char* File;
    std::int64_t Size;
    double TimeOffsetMs; // last write relative to Limit
    bool Excluded;
};

// Most rules come in pairs, one row on each side of a boundary or a switch, so that a changed
// comparison or a dropped condition fails a row with a telling name.
const TExcludeCase ExcludeCases[] = {
    {"ExtensionIgnoresCase", [](TSettings& s) { s.SetExcludeExt(QStringLiteral("*.JPG")); }, "/p/photo.jpg",
     10, 0, true},
    {"ExtensionWithoutStarProtectsNothing", [](TSettings& s) { s.SetExcludeExt(QStringLiteral("jpg")); },
     "/p/photo.jpg", 10, 0, false},
    {"UpperCaseFileExtension", [](TSettings& s) { s.SetExcludeExt(QStringLiteral("*.png")); }, "/p/a.PNG", 10,
     0, true},
    {"EmptyExtensionItemMatchesNothing", [](TSettings& s) { s.SetExcludeExt(QStringLiteral("*.gif||")); },
     "/p/README", 10, 0, false},
    {"WordAsSubstring",
     [](TSettings& s) {
         s.DoNotMarkFileNames = true;
         s.SetExcludeFileNameWords(QStringLiteral("dsc"));
     },
     "/p/IMG_DSC01.jpg", 10, 0, true},
    {"WordAsMask",
     [](TSettings& s) {
         s.DoNotMarkFileNames = true;
         s.SetExcludeFileNameWords(QStringLiteral("dsc????"));
     },
     "/p/dsc0001.jpg", 10, 0, true},
    {"WordAsMaskTooLong",
     [](TSettings& s) {
         // "dsc00001" has five characters after "dsc" and the mask allows exactly four.
         s.DoNotMarkFileNames = true;
         s.SetExcludeFileNameWords(QStringLiteral("dsc????"));
     },
     "/p/dsc00001.jpg", 10, 0, false},
    {"WordsNeedTheirSwitch", [](TSettings& s) { s.SetExcludeFileNameWords(QStringLiteral("dsc")); },
     "/p/dsc.jpg", 10, 0, false},
    {"WordsIgnoreTheExtension",
     [](TSettings& s) {
         s.DoNotMarkFileNames = true;
         s.SetExcludeFileNameWords(QStringLiteral("jpg"));
     },
     "/p/photo.jpg", 10, 0, false},
    {"UnclosedBracketIsLiteralAndNeverRaises",
     [](TSettings& s) {
         s.DoNotMarkFileNames = true;
         s.SetExcludeFileNameWords(QStringLiteral("[x"));
     },
     "/p/photo.jpg", 10, 0, false},
    {"FolderWordsWithBothSwitches",
     [](TSettings& s) {
         // The word is looked for in the folder part as well, ignoring case: "keep" is found in
         // "KeepSafe", while the file name "a" does not hold it.
         s.DoNotMarkFileNames = s.DoNotMarkFolders = true;
         s.SetExcludeFileNameWords(QStringLiteral("keep"));
     },
     "/home/KeepSafe/a.jpg", 10, 0, true},
    {"FolderSwitchAloneDoesNothing",
     [](TSettings& s) {
         // The folder switch only widens the file-name rule; without DoNotMarkFileNames the word
         // in "/home/keep/" has no effect.
         s.DoNotMarkFolders = true;
         s.SetExcludeFileNameWords(QStringLiteral("keep"));
     },
     "/home/keep/a.jpg", 10, 0, false},
    {"SmallerLimitZeroProtectsNothing",
     [](TSettings& s) {
         // No size is below 0, so even a file of 1 byte stays unprotected.
         s.DoNotMarkSmallerFileSize = true;
         s.SmallerFileSize = 0;
     },
     "/p/a.jpg", 1, 0, false},
    {"SmallerJustBelowKiBLimit",
     [](TSettings& s) {
         // Unit 1 is KiB: 100 * 1024 = 102400, and 102399 is one byte below it.
         s.DoNotMarkSmallerFileSize = true;
         s.SmallerFileSize = 100;
         s.SmallerFileSizeType = 1;
     },
     "/p/a.jpg", 102399, 0, true},
    {"SmallerAtKiBLimit",
     [](TSettings& s) {
         // The comparison is strict, so a file of exactly 102400 bytes is not smaller.
         s.DoNotMarkSmallerFileSize = true;
         s.SmallerFileSize = 100;
         s.SmallerFileSizeType = 1;
     },
     "/p/a.jpg", 102400, 0, false},
    {"BiggerJustAboveMiBLimit",
     [](TSettings& s) {
         // Unit 2 is MiB: 3 * 1048576 = 3145728, and one byte more is already bigger.
         s.DoNotMarkBiggerFileSize = true;
         s.BiggerFileSize = 3;
         s.BiggerFileSizeType = 2;
     },
     "/p/a.jpg", 3 * 1048576 + 1, 0, true},
    {"BiggerAtMiBLimit",
     [](TSettings& s) {
         s.DoNotMarkBiggerFileSize = true;
         s.BiggerFileSize = 3;
         s.BiggerFileSizeType = 2;
     },
     "/p/a.jpg", 3 * 1048576, 0, false},
    {"BiggerLimitAboveFourGiB",
     [](TSettings& s) {
         s.DoNotMarkBiggerFileSize = true;
         s.BiggerFileSize = 5;
         s.BiggerFileSizeType = 2;
     },
     "/p/a.jpg", (std::int64_t(5) << 20) + 1, 0, true},
    {"UnknownUnitHoldsNothing",
     [](TSettings& s) {
         // A 1-byte file would be below 100 in bytes, KiB or MiB, so the false result shows that
         // an unknown unit switches the limit off instead of falling back to one of these.
         s.DoNotMarkSmallerFileSize = true;
         s.SmallerFileSize = 100;
         s.SmallerFileSizeType = 3;
     },
     "/p/a.jpg", 1, 0, false},
    {"SameMillisecondIsNotOlder", [](TSettings& s) { s.DoNotMarkOlderFiles = true; }, "/p/a.jpg", 10, 0.3,
     false},
    {"SameMillisecondIsNotNewer", [](TSettings& s) { s.DoNotMarkNewerFiles = true; }, "/p/a.jpg", 10, 0.3,
     false},
    {"OneMillisecondOlder", [](TSettings& s) { s.DoNotMarkOlderFiles = true; }, "/p/a.jpg", 10, -1, true},
    {"OneMillisecondNewer", [](TSettings& s) { s.DoNotMarkNewerFiles = true; }, "/p/a.jpg", 10, 1, true},
    {"NothingEnabled", [](TSettings&) {}, "/p/a.jpg", 10, -100000, false},
};

// RulesTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ExcludeTest : public RulesTest, public testing::WithParamInterface<TExcludeCase>
{};

TEST_P(ExcludeTest, Decides)
{
    const TExcludeCase& c = GetParam();
    c.Setup(s());
    // Offsets are milliseconds and may be fractions: 0.3 becomes 3000 ticks, which stays inside
    // the millisecond of Limit and must count as equal, while -1 becomes -10000 ticks and counts
    // as older.
    const TFileTime time = fileTimeOfLocal(Limit) + static_cast<TFileTime>(c.TimeOffsetMs * 10000);
    EXPECT_EQ(s().IsExcludedFromAutoCheck(*image(c.File, c.Size, time)), c.Excluded);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExcludeTest, testing::ValuesIn(ExcludeCases), CaseName);

TEST_F(RulesTest, FileWithoutTimeIsNeitherOlderNorNewer)
{
    s().DoNotMarkOlderFiles = s().DoNotMarkNewerFiles = true;
    TPyxImage missing(QStringLiteral("/nowhere/gone.jpg"), 10, 0);
    // Guards the precondition: the record must still carry time 0 after construction, or the check
    // below would test an ordinary date.
    ASSERT_EQ(missing.LastWriteTime, 0);
    // Taken as a real date, 0 would lie far before Limit and the file would count as older.
    EXPECT_FALSE(s().IsExcludedFromAutoCheck(missing));
}

TEST_F(RulesTest, QuickCheckWithNoCriterionMatchesNothing)
{
    // "All enabled criteria hold" would be true for an empty set of criteria; the quick check has
    // to answer false here, or it would select every image.
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/p/a.jpg", 10)));
    // A words switch without words and a smaller limit of 0 enable nothing either.
    s().QuickCheckFileNamesBool = true;
    s().QuickCheckSmallerFiles = true;
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/p/a.jpg", 10)));
}

TEST_F(RulesTest, QuickCheckBiggerThanZeroTakesEveryNonEmptyImage)
{
    s().QuickCheckBiggerFiles = true;
    // The size limit is left at its default of 0, so 1 byte is bigger and, in the next check, 0
    // bytes is not.
    EXPECT_TRUE(s().MatchesQuickCheck(*image("/p/a.jpg", 1)));
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/nowhere/empty.jpg", 0)));
}

TEST_F(RulesTest, QuickCheckFoldersCompareWholeFolderNames)
{
    s().QuickCheckFolders = {QStringLiteral("/Photos/")};
    EXPECT_TRUE(s().MatchesQuickCheck(*image("/Photos/2020/a.jpg", 10)));
    // A bare prefix test on "/Photos" would let "/Photos2/" in. The next line shows that case
    // counts here, unlike in the exclusion words.
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/Photos2/a.jpg", 10)));
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/photos/a.jpg", 10)));
    // An empty entry is a prefix of any path, so it has to be ignored rather than match
    // everything.
    s().QuickCheckFolders = {QString()};
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/Photos/a.jpg", 10)));
}

TEST_F(RulesTest, QuickCheckNeedsEveryEnabledCriterion)
{
    // Criteria pile up through this test and are not reset, so later images must still satisfy the
    // earlier ones: the folder, the extension and then the words.
    s().QuickCheckFolders = {QStringLiteral("/Photos/")};
    s().SetQuickCheckExt(QStringLiteral("*.PNG"));
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/Photos/a.jpg", 10)));
    EXPECT_TRUE(s().MatchesQuickCheck(*image("/Photos/a.png", 10)));

    s().QuickCheckFileNamesBool = true;
    // The words are alternatives: "a copy" passes by the first, "7" by the character class of the
    // second, and "a" by neither.
    s().SetQuickCheckFileNameWords(QStringLiteral("copy|[0-9]"));
    EXPECT_TRUE(s().MatchesQuickCheck(*image("/Photos/a copy.png", 10)));
    EXPECT_TRUE(s().MatchesQuickCheck(*image("/Photos/7.png", 10)));
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/Photos/a.png", 10)));

    s().QuickCheckSmallerFiles = true;
    s().QuickCheckSmallerFileSize = 1;
    s().QuickCheckSmallerFileSizeType = 1;
    // The limit is 1 KiB, so 1023 bytes passes and 1024 does not; "7.png" still meets the folder,
    // extension and word criteria.
    EXPECT_TRUE(s().MatchesQuickCheck(*image("/Photos/7.png", 1023)));
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/Photos/7.png", 1024)));

    s().QuickCheckOlderFiles = true;
    s().QuickCheckOlderFilesDate64 = Limit;
    // 10000 ticks are 1 ms, the smallest step that counts as older; a time equal to the limit does
    // not.
    EXPECT_TRUE(s().MatchesQuickCheck(*image("/Photos/7.png", 10, fileTimeOfLocal(Limit) - 10000)));
    EXPECT_FALSE(s().MatchesQuickCheck(*image("/Photos/7.png", 10, fileTimeOfLocal(Limit))));
}

TEST_F(RulesTest, SettersKeepTextAsGivenAndSplitStrictly)
{
    s().SetExcludeExt(QStringLiteral(" *.a| *.b "));
    EXPECT_EQ(s().ExcludeExt, QStringLiteral(" *.a| *.b "));
    // Splitting at "|" does not trim, so the blanks stay part of the items.
    EXPECT_EQ(s().ExcludeExtList, (QStringList{QStringLiteral(" *.a"), QStringLiteral(" *.b ")}));
    s().SetExcludeExt(QString());
    // Empty text gives an empty list, not a list with one empty item.
    EXPECT_TRUE(s().ExcludeExtList.isEmpty());
    s().SetSidecarExts(QStringLiteral("xmp|.THM"));
    // Items come back as typed: no dot is added to "xmp", and ".THM" keeps its dot and its case.
    EXPECT_EQ(s().SidecarExt(0), QStringLiteral("xmp"));
    EXPECT_EQ(s().SidecarExt(1), QStringLiteral(".THM"));
}

// Makes the power answers and the message boxes controllable. Both are global, so whatever SetUp
// replaces has to be undone in TearDown or it would leak into later tests.
class AfterScanTest : public RulesTest
{
protected:
    void SetUp() override
    {
        RulesTest::SetUp();
        // Saved before a test body can overwrite the pointers, so that TearDown can restore the
        // real ones.
        m_suspend = IsPwrSuspendAllowedProc;
        m_hibernate = IsPwrHibernateAllowedProc;
        // Stands in for the real box, which would wait for a user: it notes the kind and the text
        // as "kind:text" and answers false.
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            m_shown.append(QString::number(kind) + QLatin1Char(':') + text);
            return false;
        });
    }
    void TearDown() override
    {
        // The hook captures this, so it has to be gone before the fixture is destroyed.
        SetMessageBoxHook({});
        IsPwrSuspendAllowedProc = m_suspend;
        IsPwrHibernateAllowedProc = m_hibernate;
    }

    QStringList m_shown;
    TIsPwrAllowedProc m_suspend = nullptr;
    TIsPwrAllowedProc m_hibernate = nullptr;
};

TEST_F(AfterScanTest, MissingStandByIsReportedUnlessSilent)
{
    // A null pointer stands for a system that offers no such call at all.
    IsPwrSuspendAllowedProc = nullptr;
    s().AfterScan = asSaveAndStandBy;
    EXPECT_FALSE(s().CheckAfterScanAction(true));
    EXPECT_TRUE(m_shown.isEmpty());
    EXPECT_FALSE(s().CheckAfterScanAction(false));
    // One entry after two calls: the silent call gave the same verdict without adding a message.
    EXPECT_EQ(m_shown, (QStringList{QStringLiteral("0:Stand-by is not supported on this system!\r\n"
                                                   "Please change the after scan setting.")}));
}

TEST_F(AfterScanTest, HibernateFollowsTheSystemAnswer)
{
    s().AfterScan = asSaveAndHibernate;
    IsPwrHibernateAllowedProc = [] { return false; };
    EXPECT_FALSE(s().CheckAfterScanAction(false));
    ASSERT_EQ(m_shown.size(), 1);
    EXPECT_TRUE(m_shown[0].startsWith(QStringLiteral("0:Hibernate is not supported on this system!")));
    // The answer is asked for anew on each check, so the same settings object now passes.
    IsPwrHibernateAllowedProc = [] { return true; };
    EXPECT_TRUE(s().CheckAfterScanAction(false));
    // Still the one message from the refused check; success shows nothing.
    EXPECT_EQ(m_shown.size(), 1);
}

TEST_F(AfterScanTest, ActionsWithoutPowerNeedNothing)
{
    // With no power call available, a check that asked for one could not succeed, so true means
    // these actions do not ask. The values include 200, to cover numbers outside the usual
    // choices.
    IsPwrSuspendAllowedProc = IsPwrHibernateAllowedProc = nullptr;
    for (const int action : {0, 1, 2, 7, 200}) {
        s().AfterScan = static_cast<TAfterScanAction>(action);
        EXPECT_TRUE(s().CheckAfterScanAction(false)) << action;
    }
    EXPECT_TRUE(m_shown.isEmpty());
}

// Needs working WebP, HEIC and AVIF decoders on the machine that runs the tests; without one of
// them it fails rather than skips.
TEST(CodecProbe, StoredSamplesDecodeHere)
{
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
              QStringLiteral("Orvalis"))
        .clear();
    const TSettings s;
    EXPECT_TRUE(s.IsWebPSupported());
    EXPECT_TRUE(s.IsHEICSupported());
    EXPECT_TRUE(s.IsAVIFSupported());
    EXPECT_EQ(DecodedTopLeftRed(CodecSampleResource(QStringLiteral("TEST_WEBP")), pfWebP), 255);
    EXPECT_EQ(DecodedTopLeftRed(CodecSampleResource(QStringLiteral("TEST_HEIC")), pfHEIF), 254);
    // AVIF samples go through the same HEIF format value as HEIC; there is no separate one in
    // these calls.
    EXPECT_EQ(DecodedTopLeftRed(CodecSampleResource(QStringLiteral("TEST_AVIF")), pfHEIF), 20);
    const QImage webp = DecodeProbeImage(CodecSampleResource(QStringLiteral("TEST_WEBP")), pfWebP);
    EXPECT_EQ(webp.format(), QImage::Format_RGB888);
    EXPECT_EQ(webp.size(), QSize(10, 10));
}

struct TDamageCase
{
    const char* Name;
    const char* Resource;
    TProbeFormat Format;
    int Red;
    // Takes the bytes by value, so a row may edit them freely while the good sample stays whole.
    QByteArray (*Damage)(QByteArray bytes);
};

// Covers cut, altered, emptied and wrongly labelled data. "WebpWrongRed" leaves the bytes intact
// but expects 254 where the sample decodes to 255, so a successful decode with the wrong colour
// must fail as well.
const TDamageCase DamageCases[] = {
    {"WebpTruncated", "TEST_WEBP", pfWebP, 255, [](QByteArray b) { return b.left(b.size() / 2); }},
    {"WebpHeaderBroken", "TEST_WEBP", pfWebP, 255,
     [](QByteArray b) {
         // A WebP file starts with "RIFF"; changing its first letter breaks the container
         // signature.
         b[0] = 'X';
         return b;
     }},
    {"WebpReadAsHeif", "TEST_WEBP", pfHEIF, 255, [](QByteArray b) { return b; }},
    {"WebpWrongRed", "TEST_WEBP", pfWebP, 254, [](QByteArray b) { return b; }},
    {"HeicTruncated", "TEST_HEIC", pfHEIF, 254, [](QByteArray b) { return b.left(b.size() - 40); }},
    {"HeicBrandBroken", "TEST_HEIC", pfHEIF, 254,
     [](QByteArray b) {
         // Bytes 4 to 7 of a HEIF file hold the type of its first box, "ftyp". The replacement has
         // the same length, so all later offsets stay valid and only the type is wrong.
         b.replace(4, 4, "nope");
         return b;
     }},
    {"AvifReadAsWebp", "TEST_AVIF", pfWebP, 20, [](QByteArray b) { return b; }},
    {"AvifZeroed", "TEST_AVIF", pfHEIF, 20, [](QByteArray b) { return QByteArray(b.size(), '\0'); }},
    {"Empty", "TEST_AVIF", pfHEIF, 20, [](QByteArray) { return QByteArray(); }},
};

class CodecDamageTest : public testing::TestWithParam<TDamageCase>
{};

TEST_P(CodecDamageTest, ProbeFails)
{
    const TDamageCase& c = GetParam();
    const QByteArray good = CodecSampleResource(QString::fromLatin1(c.Resource));
    // Without this a missing sample would make the probe fail for the wrong reason and the test
    // would pass.
    ASSERT_FALSE(good.isEmpty());
    EXPECT_FALSE(TSettings::ProbeCodecData(c.Damage(good), c.Format, c.Red));
}

INSTANTIATE_TEST_SUITE_P(Cases, CodecDamageTest, testing::ValuesIn(DamageCases), CaseName);

// Gives an empty array when the file cannot be opened, so callers that expect a failure must first
// prove the data was read.
QByteArray fileBytes(const char* name)
{
    QFile file(TestDataFile(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(CodecProbe, HeicAcceptsARedOf254Or255Only)
{
    EXPECT_TRUE(TSettings::ProbeHEICData(CodecSampleResource(QStringLiteral("TEST_HEIC"))));
    EXPECT_TRUE(TSettings::ProbeHEICData(fileBytes("probe_heic_red255.heic")));
    const QByteArray red253 = fileBytes("probe_heic_red253.heic");
    // Proves that the file was found and decodes to 253, so the refusal below is due to the colour
    // and not to missing or broken data.
    ASSERT_EQ(DecodedTopLeftRed(red253, pfHEIF), 253);
    EXPECT_FALSE(TSettings::ProbeHEICData(red253));
}

} // namespace
