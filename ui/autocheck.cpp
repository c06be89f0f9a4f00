// The auto-check rules: which copies of one group are checked as the worse ones.
#include "ui/autocheck.h"

#include "core/imagetime.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// Unchecks one group and then checks its worse copies by a chosen rule, writing the result
// straight into the image records. The exclusion flags decide which images may be checked, so they
// have to be set first; AutoCheckGroup does both steps in that order. Rules on file size, date and
// length reduce each image to one number and share RunKeyPass, which finds the best value, the
// keeper, and checks what falls short of it. Rules on dimensions use RunDimensionPass when the
// dimensions differ.
const char* const AutoCheckConfirmText =
    "You have checked some images manually.\r\nThis operation may uncheck "
    "some of them.\r\n\r\nDo you want to use auto check?";
// A const at namespace scope has internal linkage by default; the extern declarations in the
// included header make these texts usable from other sources.
const char* const AutoCheckNothingToSelectText =
    "There is nothing to select - you have disabled auto-check for all folders in the folders list.";
const char* const AutoCheckNotApplicableText =
    "The selected auto-check action is not applicable in equal files scan mode.";

namespace {

// Indexed by the rule's number: the panel fills its chooser in this order and casts the chosen row
// back to TAutoCheckType, so the order has to follow the enum.
const char* const TypeTexts[AutoCheckTypeCount] = {
    "Do not autocheck any images",
    "Smaller dimensions",
    "Smaller file sizes if dimensions are equal",
    "Smaller dimensions or smaller file sizes if dimensions are equal",
    "Smaller file sizes regardless of dimensions",
    "Larger file sizes regardless of dimensions",
    "Older dates",
    "Newer dates",
    "Longer file names",
    "Shorter file names",
    "Shorter paths",
    "Longer paths",
};

bool IsExcluded(const TPyxImage& image)
{
    return image.ExcludedByRules || image.InExcludedFolder;
}

bool IsCandidate(const TPyxImage& image)
{
    return !IsExcluded(image);
}

// Dates compare to the millisecond as local date-time values (a camera's reading as written).
std::int64_t DateKey(TDateTime local)
{
    // The value counts days, so half a day becomes 43200000. Whole numbers let RunKeyPass test
    // dates for equality with ==.
    return std::llround(local * 86400000.0);
}

std::int64_t LatestDateKey()
{
    // Day zero of the date values is 30 December 1899. The result is a starting bound for finding
    // the oldest date: an earlier date lowers it.
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(9999, 1, 1)));
    return std::llround(days * 86400000.0);
}

// One key pass: the key of each member, whether a smaller key is the worse one, over which
// images the keeper value is taken and where that search starts, and the tie condition.
struct TKeyPass
{
    std::function<std::int64_t(const TPyxImage&)> Key;
    bool SmallerIsWorse = true;
    // Stays false for the size passes, so there an excluded image can set the keeper value.
    bool OverCandidatesOnly = false;
    // Has to lie at the losing end of the key's range: low when the largest key is sought, high
    // when the smallest is.
    std::int64_t Start = 0;
    bool SizePass = false;
};

// Three sweeps: the keys with the excluded count k and the keeper value, then a, the candidates
// holding that value, then the marks. With sizes 100, 200, 200, smaller being worse and nothing
// excluded, the keeper is 200 and a is 2. The 100 is checked as worse, the first 200 because s = 1
// < 2, and the last 200 stays unchecked.
void RunKeyPass(const std::vector<TPyxImage*>& members, const TKeyPass& pass)
{
    const auto n = static_cast<std::int64_t>(members.size());
    std::int64_t k = 0;
    std::vector<std::int64_t> keys;
    keys.reserve(members.size());
    std::int64_t keeper = pass.Start;
    for (const TPyxImage* image : members) {
        keys.push_back(pass.Key(*image));
        if (IsExcluded(*image))
            ++k;
        if (pass.OverCandidatesOnly && !IsCandidate(*image))
            continue;
        keeper = pass.SmallerIsWorse ? std::max(keeper, keys.back()) : std::min(keeper, keys.back());
    }
    std::int64_t a = 0;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (IsCandidate(*members[i]) && keys[i] == keeper)
            ++a;
    // Excluded images stay unchecked, so with one present the last keeper may be checked too. Name
    // lengths 5 and 8 beside an excluded 12, shorter being worse, give keeper 8, a = 1, k = 1:
    // both candidates are checked. A size pass asks for more excluded images than keepers, so with
    // k = 1 and a = 1 the keeper stays.
    const bool tie = pass.SizePass ? k > a : k > 0;

    std::int64_t c = 0;
    std::int64_t s = 0;
    for (std::size_t i = 0; i < members.size(); ++i) {
        TPyxImage& image = *members[i];
        const bool worse = pass.SmallerIsWorse ? keys[i] < keeper : keys[i] > keeper;
        const bool equal = keys[i] == keeper;
        if (image.ExcludedByRules)
            continue;
        // The cap on c matters when all keys lie beyond Start. Two dates before day zero are both
        // worse than a keeper of 0; the first is checked, c reaches n - 1 = 1, and the second is
        // spared.
        if (c < n - 1 && worse && !image.InExcludedFolder) {
            image.CheckState = icsAutoChecked;
            ++c;
            continue;
        }
        if (!(c < n - 1 || (a == 1 && k > 0)))
            continue;
        if (image.InExcludedFolder || (!worse && !equal))
            continue;
        if (equal) {
            // Counted in member order, so among equal keepers without a tie it is the last one in
            // the group that stays.
            ++s;
            if (s < a || (s == a && tie))
                image.CheckState = icsAutoChecked;
        } else {
            image.CheckState = icsAutoChecked;
            ++c;
        }
    }
}

// Among the largest images the smaller files are checked and, of those with the largest file
// size, all but the last; every smaller image is checked.
void RunDimensionPass(const std::vector<TPyxImage*>& members)
{
    const auto n = static_cast<std::int64_t>(members.size());
    // Widened before multiplying: 50000 x 50000 is 2500000000, more than a 32-bit int holds.
    auto area = [](const TPyxImage& image) { return std::int64_t(image.Width) * image.Height; };
    // Both maxima include excluded images, so an excluded copy can be the one that makes the
    // candidates worse.
    std::int64_t largest = 0;
    for (const TPyxImage* image : members)
        largest = std::max(largest, area(*image));
    std::int64_t largestSize = 0;
    for (const TPyxImage* image : members)
        if (area(*image) == largest)
            largestSize = std::max(largestSize, image->FileSize);
    // k counts the excluded images, a the candidates of the largest area, and m those of them that
    // also have the largest file size.
    std::int64_t k = 0;
    std::int64_t a = 0;
    std::int64_t m = 0;
    for (const TPyxImage* image : members) {
        if (IsExcluded(*image)) {
            ++k;
            continue;
        }
        if (area(*image) == largest) {
            ++a;
            if (image->FileSize == largestSize)
                ++m;
        }
    }

    std::int64_t c = 0;
    std::int64_t s = 1;
    std::int64_t t = 1;
    for (TPyxImage* image : members) {
        const std::int64_t imageArea = area(*image);
        if (image->ExcludedByRules)
            continue;
        if (c < n - 1 && imageArea < largest && !image->InExcludedFolder) {
            image->CheckState = icsAutoChecked;
            ++c;
            continue;
        }
        if (!(c < n - 1 || (a == 1 && k > 0)))
            continue;
        if (imageArea > largest || image->InExcludedFolder)
            continue;
        if (imageArea == largest) {
            // File sizes 500, 300, 500 at the largest area give a = 3 and m = 2. The first 500 is
            // checked (t = 1 < 2), then 300, and the last 500 stays. The s == a case serves a
            // group where an excluded image has the largest file: beside an excluded 900,
            // candidates 500 and 300 are both checked.
            if (!((s < a || (s == a && k > 0)) && a > 1))
                continue;
            if (m > 1 && t < m && image->FileSize == largestSize) {
                image->CheckState = icsAutoChecked;
                ++s;
                ++t;
            } else if (image->FileSize < largestSize) {
                image->CheckState = icsAutoChecked;
                ++s;
            }
        } else {
            image->CheckState = icsAutoChecked;
            ++c;
        }
    }
}

TKeyPass SizePass(bool smallerIsWorse)
{
    TKeyPass pass;
    pass.Key = [](const TPyxImage& image) { return image.FileSize; };
    pass.SmallerIsWorse = smallerIsWorse;
    pass.Start = smallerIsWorse ? 0 : std::numeric_limits<std::int64_t>::max();
    pass.SizePass = true;
    return pass;
}

TKeyPass CandidatePass(std::function<std::int64_t(const TPyxImage&)> key, bool smallerIsWorse,
                       std::int64_t start)
{
    TKeyPass pass;
    // The keeper is sought among candidates, so an excluded image's date or length never makes
    // another one worse; its presence counts through k alone.
    pass.Key = std::move(key);
    pass.SmallerIsWorse = smallerIsWorse;
    pass.OverCandidatesOnly = true;
    pass.Start = start;
    return pass;
}

} // namespace

QString AutoCheckTypeText(int type)
{
    if (type < 0 || type >= AutoCheckTypeCount)
        return {};
    return QString::fromLatin1(TypeTexts[type]);
}

bool DimensionsEqual(const TPyxGroup& group)
{
    // Item(0) below needs a member.
    if (group.Count() == 0)
        return true;
    const TPyxImage& first = *group.Item(0);
    return std::all_of(group.begin(), group.end(), [&](const TPyxImage* image) {
        return image->Width == first.Width && image->Height == first.Height;
    });
}

void MarkAutoCheckExclusions(const TPyxGroup& group,
                             const std::function<bool(const TPyxImage&)>& excludedByRules,
                             const std::function<bool(const TPyxImage&)>& inExcludedFolder)
{
    // The flags stay on the records until the next call, so they have to be renewed after the
    // settings or the flagged folders change.
    for (TPyxImage* image : group) {
        image->ExcludedByRules = excludedByRules(*image);
        image->InExcludedFolder = inExcludedFolder(*image);
    }
}

void ApplyAutoCheckRule(const TPyxGroup& group, TAutoCheckType rule)
{
    const std::vector<TPyxImage*> members(group.begin(), group.end());
    // Marks set by hand go too, and a rule that does not fit the group leaves it wholly unchecked.
    for (TPyxImage* image : members)
        image->CheckState = icsUnchecked;
    if (members.empty())
        return;

    const bool equalDimensions = DimensionsEqual(group);
    auto nameLength = [](const TPyxImage& image) { return std::int64_t(image.NameLength); };
    auto pathLength = [](const TPyxImage& image) { return std::int64_t(image.PathLength); };
    auto date = [](const TPyxImage& image) { return DateKey(ImageDateTime(image)); };
    switch (rule) {
    case acSmallerDimensions:
        // With equal dimensions the pass would go on to compare file sizes, which this rule leaves
        // alone. 200 x 100 and 100 x 200 do count as different, and as their areas match, file
        // size decides between them.
        if (!equalDimensions)
            RunDimensionPass(members);
        break;
    case acSmallerSizeSameDimensions:
        if (equalDimensions)
            RunKeyPass(members, SizePass(true));
        break;
    case acSmallerDimensionsOrSize:
        if (equalDimensions)
            RunKeyPass(members, SizePass(true));
        else
            RunDimensionPass(members);
        break;
    case acSmallerFileSize:
        RunKeyPass(members, SizePass(true));
        break;
    case acLargerFileSize:
        RunKeyPass(members, SizePass(false));
        break;
    case acOlderDates:
        // A rule names what gets checked: with the smaller key as the worse one, older dates are
        // checked and the newest is kept.
        RunKeyPass(members, CandidatePass(date, true, DateKey(0)));
        break;
    case acNewerDates:
        RunKeyPass(members, CandidatePass(date, false, LatestDateKey()));
        break;
    case acLongerFileNames:
        RunKeyPass(members, CandidatePass(nameLength, false, 65535));
        break;
    case acShorterFileNames:
        RunKeyPass(members, CandidatePass(nameLength, true, 0));
        break;
    case acShorterPaths:
        RunKeyPass(members, CandidatePass(pathLength, true, 0));
        break;
    case acLongerPaths:
        RunKeyPass(members, CandidatePass(pathLength, false, 32767));
        break;
    case acNone:
    default:
        break;
    }
}

void AutoCheckGroup(const TPyxGroup& group, TAutoCheckType rule, const TSettings& settings,
                    const TPyxFinder& finder)
{
    MarkAutoCheckExclusions(
        group, [&](const TPyxImage& image) { return settings.IsExcludedFromAutoCheck(image); },
        [&](const TPyxImage& image) { return finder.IsInFlaggedFolder(image.Path, 0); });
    ApplyAutoCheckRule(group, rule);
}

std::int32_t FlaggedFolderEntryCount(const TPyxFinder& finder)
{
    return static_cast<std::int32_t>(
        std::count_if(finder.Folders.begin(), finder.Folders.end(),
                      [&](const TFolderEntry& entry) { return finder.IsInFlaggedFolder(entry.Path, 0); }));
}

bool AnyExclusionRuleOn(const TSettings& settings)
{
    // A word list counts only while its switch is on and it holds words; the extension list has no
    // switch here and counts once it is not empty.
    return !settings.ExcludeExt.isEmpty() ||
           (settings.DoNotMarkFileNames && !settings.ExcludeFileNameWords.isEmpty()) ||
           settings.DoNotMarkSmallerFileSize || settings.DoNotMarkBiggerFileSize ||
           settings.DoNotMarkOlderFiles || settings.DoNotMarkNewerFiles;
}

QString ExcludeButtonCaption(bool on)
{
    return on ? QStringLiteral("Exclude is ON") : QStringLiteral("Exclude is OFF");
}

bool AutoCheckTypeAllowed(TFindMode mode, TAutoCheckType rule)
{
    // ApplyAutoCheckRule does not ask this itself; the panel does when a rule is chosen, and puts
    // the previous rule back on false.
    return !(mode == fmIdenticalFiles && (rule == acSmallerFileSize || rule == acLargerFileSize));
}
