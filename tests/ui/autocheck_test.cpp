// The auto-check rules on hand-made groups: which members each rule checks, how the two kinds
// of exclusion spare images, and the helpers of the rule chooser and the Exclude button.
#include "ui/autocheck.h"

#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "tests/testsupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One member: its keys and whether the exclusion rules ('r') or an excluded folder ('f')
// protect it.
struct TMember
{
    // The defaults make all members alike, so a case sets just the keys it is about and the rest
    // tie.
    std::int64_t Size = 100;
    std::int32_t Width = 100;
    std::int32_t Height = 100;
    // FILETIME ticks after a fixed date.
    std::int64_t Ticks = 0;
    std::int16_t NameLength = 5;
    std::int16_t PathLength = 10;
    char Flag = ' ';
    // Check state the image has before the rule runs. MakeGroup copies it in, which lets a case
    // start with manual checks.
    std::uint8_t Before = 0;
};

// Dimensions stay at 100 x 100, so members built here differ in file size alone and the combined
// rule falls through to comparing sizes.
TMember Sized(std::int64_t size, char flag = ' ')
{
    TMember m;
    m.Size = size;
    m.Flag = flag;
    return m;
}

// Sets both the dimensions and the file size, for cases where the two pull in different
// directions.
TMember Dims(std::int32_t width, std::int32_t height, std::int64_t size, char flag = ' ')
{
    TMember m;
    m.Width = width;
    m.Height = height;
    m.Size = size;
    m.Flag = flag;
    return m;
}

// The ticks are an offset that MakeGroup adds to BaseTime: Dated(4000) lies 0.4 ms after it.
TMember Dated(std::int64_t ticks)
{
    TMember m;
    m.Ticks = ticks;
    return m;
}

// Sets the length field alone. The path MakeGroup gives the image does not follow it.
TMember Named(std::int16_t nameLength, char flag = ' ')
{
    TMember m;
    m.NameLength = nameLength;
    m.Flag = flag;
    return m;
}

TMember Pathed(std::int16_t pathLength)
{
    TMember m;
    m.PathLength = pathLength;
    return m;
}

// A FILETIME tick is 100 ns, so ten million make a second and 10000 make a millisecond.
constexpr std::int64_t Second = 10'000'000;
// A whole number of seconds, so an offset of n * 10000 ticks lands exactly on millisecond n. The
// product is about 1.3e17, far from the 64-bit limit, which leaves room for the offsets.
constexpr std::int64_t BaseTime = 13222310400LL * Second;

// Expected holds one digit per member in group order: "01" means the first stays unchecked and the
// second is checked.
struct TRuleCase
{
    const char* Name;
    TAutoCheckType Rule;
    std::vector<TMember> Members;
    // The check state of each member afterwards.
    const char* Expected;
};

// Owns the records of one group.
struct TGroupOfRecords
{
    // Owns the images, while Group below is handed plain pointers to them. Members are destroyed
    // in reverse order, so the group goes before the images it points to; keep this order.
    std::vector<std::unique_ptr<TPyxImage>> Images;
    TPyxGroup Group;
};

// Turns the member descriptions into a group, in the same order. The result lives on the heap
// because each image stores the address of its Group; returning the struct by value could move the
// group and leave those pointers dangling.
std::unique_ptr<TGroupOfRecords> MakeGroup(const std::vector<TMember>& members)
{
    auto result = std::make_unique<TGroupOfRecords>();
    int number = 0;
    for (const TMember& m : members) {
        // The counter gives each image its own path: img0.jpg, img1.jpg and so on.
        auto image = std::make_unique<TPyxImage>(QStringLiteral("/photos/img%1.jpg").arg(number++), m.Size,
                                                 BaseTime + m.Ticks);
        image->FileSize = m.Size;
        image->Width = m.Width;
        image->Height = m.Height;
        image->LastWriteTime = BaseTime + m.Ticks;
        // The lengths come from the member and need not match the path above: img0.jpg has eight
        // characters, but the default NameLength is 5.
        image->NameLength = m.NameLength;
        image->PathLength = m.PathLength;
        // A single character holds the flag, so a member is protected in one way or the other, not
        // both; the default blank leaves both fields false.
        image->ExcludedByRules = m.Flag == 'r';
        image->InExcludedFolder = m.Flag == 'f';
        image->CheckState = m.Before;
        image->Group.store(&result->Group);
        // The raw pointer has to be taken before the move below, after which image is null.
        result->Group.Add(image.get());
        result->Images.push_back(std::move(image));
    }
    return result;
}

// Writes the check states as a string of digits in group order, so that a failed comparison shows
// the whole group at once. It relies on the states being below 10.
std::string Checks(const TPyxGroup& group)
{
    std::string text;
    for (const TPyxImage* image : group)
        text += static_cast<char>('0' + image->CheckState);
    return text;
}

class AutoCheckRuleTest : public ::testing::TestWithParam<TRuleCase>
{};

// Calls the rule directly on flags that MakeGroup has set, without settings or a folder list;
// FlagsComeFromSettingsAndFlaggedFolders covers how the flags are worked out.
TEST_P(AutoCheckRuleTest, ChecksTheWorseCopies)
{
    const TRuleCase& c = GetParam();
    const auto records = MakeGroup(c.Members);
    ApplyAutoCheckRule(records->Group, c.Rule);
    EXPECT_EQ(Checks(records->Group), c.Expected);
}

// Takes the member by value, so it can wrap the result of any helper above:
// UserChecked(Sized(100)).
TMember UserChecked(TMember m)
{
    m.Before = icsUserChecked;
    return m;
}

// Two cases to read the table by. In LargestAreaKeepsLargestFile the first two share the largest
// area, 20000; of these the 60-byte file stays and the 50-byte one is checked, and the third is
// checked for its smaller area although its file is the largest, giving "101". In
// RuleExcludedLargestServesAsKeptCopy the protected 100-byte file is the copy that stays, so 90
// and 80 are both checked, giving "011".
const TRuleCase RuleCases[] = {
    {"EqualDimensionsSmallerFileChecked", acSmallerDimensionsOrSize, {Sized(100), Sized(90)}, "01"},
    {"IdenticalImagesKeepTheLast", acSmallerDimensionsOrSize, {Sized(100), Sized(100)}, "10"},
    {"RuleExcludedLargestServesAsKeptCopy",
     acSmallerFileSize,
     {Sized(100, 'r'), Sized(90), Sized(80)},
     "011"},
    {"OneExcludedFolderTieDoesNotCount", acSmallerFileSize, {Sized(100, 'f'), Sized(100), Sized(90)}, "001"},
    {"NameRulesTieWithExcludedFolder", acShorterFileNames, {Named(10, 'f'), Named(10), Named(8)}, "011"},
    {"SmallerDimensionsWithEqualDimensions", acSmallerDimensions, {Sized(100), Sized(90)}, "00"},
    {"SameDimensionsRuleWithDifferingDimensions",
     acSmallerSizeSameDimensions,
     {Dims(200, 100, 100), Dims(100, 100, 90)},
     "00"},
    {"LargestAreaKeepsLargestFile",
     acSmallerDimensions,
     {Dims(200, 100, 50), Dims(200, 100, 60), Dims(100, 100, 100)},
     "101"},
    {"LargestAreaSameSizesKeepsTheLast",
     acSmallerDimensions,
     {Dims(200, 100, 60), Dims(200, 100, 60), Dims(100, 50, 100)},
     "101"},
    // The dimension pass spares protected images as the size pass does.
    {"SmallerDimensionsInAnExcludedFolderStayUnchecked",
     acSmallerDimensions,
     {Dims(100, 100, 50, 'f'), Dims(200, 100, 60)},
     "00"},
    {"SmallerDimensionsExcludedByRulesStayUnchecked",
     acSmallerDimensions,
     {Dims(100, 100, 50, 'r'), Dims(200, 100, 60)},
     "00"},
    {"LargestAreaInAnExcludedFolderStaysUncheckedAndTheOthersKeepTheLast",
     acSmallerDimensions,
     {Dims(200, 100, 60, 'f'), Dims(200, 100, 60), Dims(200, 100, 60), Dims(100, 100, 50)},
     "0101"},
    {"CombinedRuleSparesAnExcludedFolderWhenDimensionsDiffer",
     acSmallerDimensionsOrSize,
     {Dims(100, 100, 50, 'f'), Dims(200, 100, 60), Dims(150, 100, 70)},
     "001"},
    {"CombinedRuleTakesDimensionsWhenTheyDiffer",
     acSmallerDimensionsOrSize,
     {Dims(200, 100, 50), Dims(100, 100, 90)},
     "01"},
    {"EveryMemberExcluded", acSmallerFileSize, {Sized(100, 'r'), Sized(90, 'f'), Sized(80, 'r')}, "000"},
    // The two protected copies stay unchecked and serve as the kept ones.
    {"ExcludedWorseImagesStayUnchecked",
     acSmallerFileSize,
     {Sized(100), Sized(90, 'r'), Sized(80, 'f')},
     "100"},
    {"NoRuleUnchecksManualChecks", acNone, {UserChecked(Sized(100)), UserChecked(Sized(90))}, "00"},
    {"RuleResetsManualChecks", acSmallerFileSize, {UserChecked(Sized(100)), Sized(90)}, "01"},
    {"LargerFilesChecked", acLargerFileSize, {Sized(100), Sized(90), Sized(90)}, "110"},
    {"OlderDatesChecked", acOlderDates, {Dated(10 * Second), Dated(20 * Second), Dated(5 * Second)}, "101"},
    {"NewerDatesChecked", acNewerDates, {Dated(10 * Second), Dated(20 * Second), Dated(5 * Second)}, "110"},
    {"DatesUnderAMillisecondApartAreEqual", acOlderDates, {Dated(0), Dated(4000)}, "10"},
    {"DatesAMillisecondApartDiffer", acOlderDates, {Dated(10000), Dated(0)}, "01"},
    {"LongerNamesChecked", acLongerFileNames, {Named(5), Named(9), Named(3)}, "110"},
    {"ShorterPathsChecked", acShorterPaths, {Pathed(10), Pathed(20), Pathed(15)}, "101"},
    {"LongerPathsChecked", acLongerPaths, {Pathed(10), Pathed(20), Pathed(15)}, "011"},
    {"SingleImageStaysUnchecked", acSmallerFileSize, {Sized(100)}, "0"},
    {"AllEqualSizesKeepOne", acSmallerFileSize, {Sized(7), Sized(7), Sized(7), Sized(7)}, "1110"},
};

// The case name becomes part of the test name, so it must be unique in the table and hold no
// blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(Rules, AutoCheckRuleTest, ::testing::ValuesIn(RuleCases),
                         [](const ::testing::TestParamInfo<TRuleCase>& info) { return info.param.Name; });

// Every rule over assorted groups: at least one member stays unchecked, no protected image is
// checked, and only the auto-check state is written.
TEST(AutoCheckRules, NeverCheckAWholeGroupOrAProtectedImage)
{
    // Groups picked for their ties and protection: full ties of two and three, 200 x 100 against
    // 100 x 200 (equal area, different dimensions), a group with a single unprotected member, and
    // one where a protected member ties on name length.
    const std::vector<std::vector<TMember>> groups = {
        {Sized(100), Sized(100)},
        {Dims(10, 10, 5), Dims(10, 10, 5), Dims(10, 10, 5)},
        {Dims(200, 100, 50), Dims(100, 200, 50), Dims(50, 50, 50)},
        {Sized(3, 'f'), Sized(2, 'r'), Sized(1)},
        {Named(4), Named(4, 'f'), Named(4), Dated(3)},
    };
    // Walks the rules by number, including the one that checks nothing. The cast relies on the
    // enumerators running from 0 to AutoCheckTypeCount - 1.
    for (int rule = 0; rule < AutoCheckTypeCount; ++rule) {
        for (const auto& members : groups) {
            // Fresh records for each rule, so checks left by the previous rule cannot hide a
            // mistake in this one.
            const auto records = MakeGroup(members);
            ApplyAutoCheckRule(records->Group, static_cast<TAutoCheckType>(rule));
            bool someUnchecked = false;
            for (const TPyxImage* image : records->Group) {
                // A state above icsAutoChecked would mean that the rule wrote something other than
                // its own mark.
                ASSERT_LE(image->CheckState, icsAutoChecked) << "rule " << rule;
                if (image->CheckState == icsUnchecked)
                    someUnchecked = true;
                if (image->ExcludedByRules || image->InExcludedFolder) {
                    EXPECT_EQ(image->CheckState, icsUnchecked) << "rule " << rule;
                }
            }
            EXPECT_TRUE(someUnchecked) << "rule " << rule;
        }
    }
}

// Dates a millisecond apart differ, wherever the millisecond lies: the date-time value times
// the milliseconds of a day is rounded, never cut, so a product just below a whole number
// counts as that number.
TEST(AutoCheckRules, EveryMillisecondOfASecondIsItsOwnDate)
{
    for (std::int64_t ms = 0; ms < 1000; ++ms) {
        // The older image comes second, so "01" needs the two dates to differ. If both rounded to
        // the same millisecond they would tie, the last would be kept and the result would be
        // "10", as in DatesUnderAMillisecondApartAreEqual.
        const auto records = MakeGroup({Dated((ms + 1) * 10000), Dated(ms * 10000)});
        ApplyAutoCheckRule(records->Group, acOlderDates);
        ASSERT_EQ(Checks(records->Group), "01") << ms << " ms";
    }
}

TEST(AutoCheckRules, DimensionsEqualComparesWithTheFirstImage)
{
    EXPECT_TRUE(DimensionsEqual(MakeGroup({Dims(20, 10, 1), Dims(20, 10, 2)})->Group));
    // Swapped sides have the same area, 200, but are not equal dimensions.
    EXPECT_FALSE(DimensionsEqual(MakeGroup({Dims(20, 10, 1), Dims(10, 20, 2)})->Group));
    // An empty group has no first image to compare with and counts as equal.
    EXPECT_TRUE(DimensionsEqual(MakeGroup({})->Group));
}

// The flags come from the settings' exclusion rules and the folder list's flagged entries; a
// folder of the same name beginning does not count as inside.
TEST(AutoCheckRules, FlagsComeFromSettingsAndFlaggedFolders)
{
    // Has to come before the settings object is made, so that it starts from cleared values.
    ClearUserSettings();
    TSettings settings;
    settings.SetExcludeExt(QStringLiteral("*.png"));
    TPyxFinder finder;
    // The closing slash is what keeps /keeper/tiny.jpg outside /keep/.
    finder.Folders.push_back({QStringLiteral("/keep/"), FolderFlagExcludeFromAutoCheck});
    finder.Folders.push_back({QStringLiteral("/other/"), 0});

    // Built without flags, so a flag found true below was set by AutoCheckGroup.
    auto records = MakeGroup({Sized(300), Sized(200), Sized(100), Sized(50)});
    records->Images[0]->SetFullName(QStringLiteral("/other/big.jpg"));
    records->Images[1]->SetFullName(QStringLiteral("/keep/sub/mid.jpg"));
    records->Images[2]->SetFullName(QStringLiteral("/other/small.png"));
    records->Images[3]->SetFullName(QStringLiteral("/keeper/tiny.jpg"));
    // Works out both exclusion flags of each image first and then applies the rule, unlike
    // ApplyAutoCheckRule, which takes the flags as they are.
    AutoCheckGroup(records->Group, acSmallerFileSize, settings, finder);

    EXPECT_FALSE(records->Images[0]->InExcludedFolder);
    EXPECT_TRUE(records->Images[1]->InExcludedFolder);
    EXPECT_TRUE(records->Images[2]->ExcludedByRules);
    EXPECT_FALSE(records->Images[3]->InExcludedFolder);
    EXPECT_FALSE(records->Images[3]->ExcludedByRules);
    // The largest candidate is checked too: two protected copies stay to serve as the kept one.
    EXPECT_EQ(Checks(records->Group), "1001");
}

TEST(AutoCheckRules, FlaggedFolderEntriesCountNestedEntries)
{
    TPyxFinder finder;
    finder.Folders.push_back({QStringLiteral("/a/"), FolderFlagExcludeFromAutoCheck});
    finder.Folders.push_back({QStringLiteral("/a/b/"), 0});
    finder.Folders.push_back({QStringLiteral("/ab/"), FolderFlagDisableSelfScan});
    // /a/ counts for its own flag and /a/b/ because it lies inside /a/. /ab/ has a different flag
    // and merely shares the beginning of the name.
    EXPECT_EQ(FlaggedFolderEntryCount(finder), 2);
}

TEST(AutoCheckRules, ChooserTextsAndTheIdenticalFilesRestriction)
{
    EXPECT_EQ(AutoCheckTypeText(0), QStringLiteral("Do not autocheck any images"));
    EXPECT_EQ(AutoCheckTypeText(3),
              QStringLiteral("Smaller dimensions or smaller file sizes if dimensions are equal"));
    EXPECT_EQ(AutoCheckTypeText(11), QStringLiteral("Longer paths"));
    // The texts run from 0 to 11; a number past the end gives an empty text.
    EXPECT_TRUE(AutoCheckTypeText(12).isEmpty());
    // Identical files have the same size, so the size rules could not tell them apart, whereas
    // their paths still differ.
    EXPECT_FALSE(AutoCheckTypeAllowed(fmIdenticalFiles, acSmallerFileSize));
    EXPECT_FALSE(AutoCheckTypeAllowed(fmIdenticalFiles, acLargerFileSize));
    EXPECT_TRUE(AutoCheckTypeAllowed(fmIdenticalFiles, acShorterPaths));
    EXPECT_TRUE(AutoCheckTypeAllowed(fmVisualCompare, acLargerFileSize));
    EXPECT_TRUE(
        QString::fromLatin1(AutoCheckConfirmText).startsWith("You have checked some images manually."));
}

TEST(AutoCheckRules, ExcludeButtonShowsWhetherARuleIsOn)
{
    ClearUserSettings();
    TSettings settings;
    EXPECT_FALSE(AnyExclusionRuleOn(settings));
    EXPECT_EQ(ExcludeButtonCaption(false), QStringLiteral("Exclude is OFF"));
    // The folder switch alone does not count as a rule being on.
    settings.DoNotMarkFolders = true;
    EXPECT_FALSE(AnyExclusionRuleOn(settings));
    // The file name switch needs words to look for; without them it excludes nothing.
    settings.DoNotMarkFileNames = true;
    EXPECT_FALSE(AnyExclusionRuleOn(settings));
    settings.SetExcludeFileNameWords(QStringLiteral("copy"));
    EXPECT_TRUE(AnyExclusionRuleOn(settings));
    // With the name rule off again, the newer-files switch has to turn the result on by itself. It
    // needs no text.
    settings.DoNotMarkFileNames = false;
    settings.DoNotMarkNewerFiles = true;
    EXPECT_TRUE(AnyExclusionRuleOn(settings));
    EXPECT_EQ(ExcludeButtonCaption(true), QStringLiteral("Exclude is ON"));
}

} // namespace
