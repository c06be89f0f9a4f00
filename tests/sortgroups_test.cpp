// Sorting the result: members inside groups, then groups by their first members, both ways.
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The defaults let a case spell out just the fields its sort kind looks at. The braces fill the
// members in this order, so moving one changes the meaning of the tables below. FullName is a bare
// pointer: its text has to live until Build has run.
struct TImageSpec
{
    const char* FullName;
    std::int64_t Size = 1;
    std::int32_t Width = 1;
    std::int32_t Height = 1;
    TFileTime Time = 1;
    float Similarity = 0.0f;
};

// Builds finder's groups from specs, one vector per group, in formation order.
void Build(TPyxFinder& finder, const std::vector<std::vector<TImageSpec>>& groups)
{
    for (const auto& specs : groups) {
        auto group = std::make_unique<TPyxGroup>();
        for (const TImageSpec& spec : specs) {
            auto image = std::make_unique<TPyxImage>(QString::fromUtf8(spec.FullName), spec.Size, spec.Time);
            image->Width = spec.Width;
            image->Height = spec.Height;
            image->Similarity = spec.Similarity;
            // The link goes both ways: the image knows its group and the group lists the image,
            // both by plain pointer.
            image->Group.store(group.get());
            group->Add(image.get());
            // The finder's lists own the objects. Moving the unique_ptr does not move the image,
            // so the pointer just given to the group stays valid.
            finder.Images.push_back(std::move(image));
        }
        finder.Groups.push_back(std::move(group));
        // Taken after the push, so IDs start at 1 and record the order of formation.
        finder.Groups.back()->ID = static_cast<std::int32_t>(finder.Groups.size());
    }
}

// "a,b|c" : file names per group, groups in list order.
std::string Layout(const TPyxFinder& finder)
{
    std::string text;
    for (const auto& group : finder.Groups) {
        // Judged by the text so far, not by position, so empty groups at the front leave no bar.
        if (!text.empty())
            text += '|';
        for (std::int32_t i = 0; i < group->Count(); ++i) {
            if (i > 0)
                text += ',';
            text += group->Item(i)->FileName.toStdString();
        }
    }
    return text;
}

} // namespace

struct TSortCase
{
    const char* Name;
    // A plain integer, so that a case can also pass a number that is no sort kind.
    std::int32_t Kind;
    bool Descending;
    std::vector<std::vector<TImageSpec>> Groups;
    const char* Expected;
};

class SortGroupsTest : public ::testing::TestWithParam<TSortCase>
{};

TEST_P(SortGroupsTest, OrdersMembersThenGroups)
{
    const TSortCase& c = GetParam();
    TPyxFinder finder;
    Build(finder, c.Groups);
    finder.SortGroups(c.Kind, c.Descending);
    // The finder also has to remember the direction it was last sorted in.
    EXPECT_EQ(finder.SortDescending, c.Descending);
    EXPECT_EQ(Layout(finder), c.Expected);
}

// The folders run against the names: by full path the /y group would come first, by file name the
// /z group does, as A.jpg precedes B2.jpg.
const std::vector<std::vector<TImageSpec>> NamedGroups = {
    {{"/z/b.jpg"}, {"/z/A.jpg"}, {"/z/a2.jpg"}},
    {{"/y/c.jpg"}, {"/y/B2.jpg"}},
};

// Neither the members of the first group nor the groups' largest sizes are in order. 7'000'000'000
// does not fit 32 bits and would turn negative in a signed one.
const std::vector<std::vector<TImageSpec>> SizedGroups = {
    {{"/p/s1.jpg", 100}, {"/p/s9.jpg", 900}, {"/p/s5.jpg", 500}},
    {{"/p/t2.jpg", 200}, {"/p/t7.jpg", 7'000'000'000}},
    {{"/p/u3.jpg", 300}, {"/p/u4.jpg", 400}},
};

// Groups follow their first member after the members are sorted. Descending by size the leaders
// are 7000000000, 900 and 400, hence t, s, u; ascending they are 100, 200 and 300, hence s, t, u.
// A similarity of 0 counts as 1 and so lands above 0.90. 0.951 and 0.955 count as equal and keep
// the order they were built in, even when descending. Sorting by group number moves whole groups
// and leaves the members as they were.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SortGroupsTest,
    ::testing::Values(
        TSortCase{"name_ignores_case", skFileName, false, NamedGroups, "A.jpg,a2.jpg,b.jpg|B2.jpg,c.jpg"},
        TSortCase{"name_descending", skFileName, true, NamedGroups, "c.jpg,B2.jpg|b.jpg,a2.jpg,A.jpg"},
        TSortCase{"folder",
                  skFolder,
                  false,
                  {{{"/b/x1.jpg"}, {"/A/x2.jpg"}}, {{"/a2/y1.jpg"}, {"/c/y2.jpg"}}},
                  "x2.jpg,x1.jpg|y1.jpg,y2.jpg"},
        TSortCase{"size_descending_largest_first", skFileSize, true, SizedGroups,
                  "t7.jpg,t2.jpg|s9.jpg,s5.jpg,s1.jpg|u4.jpg,u3.jpg"},
        TSortCase{"size_ascending", skFileSize, false, SizedGroups,
                  "s1.jpg,s5.jpg,s9.jpg|t2.jpg,t7.jpg|u3.jpg,u4.jpg"},
        // 70000 x 70000 is above 2^32 pixels; 65536 x 65536 is exactly 2^32: 32-bit products wrap.
        TSortCase{"area_in_64_bits",
                  skPixelArea,
                  false,
                  {{{"/p/huge.jpg", 1, 70000, 70000},
                    {"/p/big.jpg", 1, 65536, 65536},
                    {"/p/small.jpg", 1, 10, 10}}},
                  "small.jpg,big.jpg,huge.jpg"},
        // Wide, tall and square: neither side alone gives the order.
        TSortCase{"area_is_width_times_height",
                  skPixelArea,
                  false,
                  {{{"/p/tall.jpg", 1, 10, 300}, {"/p/wide.jpg", 1, 100, 10}, {"/p/square.jpg", 1, 40, 40}}},
                  "wide.jpg,square.jpg,tall.jpg"},
        TSortCase{
            "date",
            skDate,
            true,
            {{{"/p/old.jpg", 1, 1, 1, 130000000000000000}, {"/p/new.jpg", 1, 1, 1, 133000000000000000}}},
            "new.jpg,old.jpg"},
        TSortCase{"similarity_zero_reads_as_one",
                  skSimilarity,
                  false,
                  {{{"/p/zero.jpg", 1, 1, 1, 1, 0.0f}, {"/p/low.jpg", 1, 1, 1, 1, 0.90f}}},
                  "low.jpg,zero.jpg"},
        TSortCase{"similarity_hundredths_apart_are_ordered",
                  skSimilarity,
                  true,
                  {{{"/p/p95.jpg", 1, 1, 1, 1, 0.95f}, {"/p/p96.jpg", 1, 1, 1, 1, 0.96f}}},
                  "p96.jpg,p95.jpg"},
        TSortCase{"similarity_closer_than_a_hundredth_is_equal",
                  skSimilarity,
                  true,
                  {{{"/p/p951.jpg", 1, 1, 1, 1, 0.951f}, {"/p/p955.jpg", 1, 1, 1, 1, 0.955f}}},
                  "p951.jpg,p955.jpg"},
        TSortCase{"group_number_keeps_members", skGroupNumber, true, SizedGroups,
                  "u3.jpg,u4.jpg|t2.jpg,t7.jpg|s1.jpg,s9.jpg,s5.jpg"},
        TSortCase{"unknown_kind_sorts_nothing", 8, true, SizedGroups,
                  "s1.jpg,s9.jpg,s5.jpg|t2.jpg,t7.jpg|u3.jpg,u4.jpg"}),
    CaseName);

TEST(SortGroups, GroupNumberAscendingRestoresFormationOrder)
{
    TPyxFinder finder;
    Build(finder, SizedGroups);
    // Descending size puts the groups in the order 2, 1, 3, so the next sort has something to
    // undo.
    finder.SortGroups(skFileSize, true);
    finder.SortGroups(skGroupNumber, false);
    ASSERT_EQ(finder.Groups.size(), 3u);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(finder.Groups[static_cast<std::size_t>(i)]->ID, i + 1);
}

TEST(SortGroups, EmptyGroupsStayBehindWithoutHarm)
{
    TPyxFinder finder;
    Build(finder, {{}, {{"/p/b.jpg"}, {"/p/a.jpg"}}, {}, {{"/p/c.jpg"}}});
    // Walks the kinds as consecutive numbers. The same finder is sorted again each time, and
    // descending order must not bring the empty groups to the front.
    for (std::int32_t kind = skFileName; kind <= skGroupNumber; ++kind) {
        finder.SortGroups(kind, true);
        ASSERT_EQ(finder.Groups.size(), 4u);
        EXPECT_GT(finder.Groups[0]->Count(), 0) << kind;
        EXPECT_GT(finder.Groups[1]->Count(), 0) << kind;
        EXPECT_EQ(finder.Groups[2]->Count(), 0) << kind;
        EXPECT_EQ(finder.Groups[3]->Count(), 0) << kind;
    }
}

TEST(SortGroups, ManySimilaritiesSortWithoutFault)
{
    // "Equal within a hundredth" is not transitive; the sort must still stay in bounds and keep
    // every member.
    TPyxFinder finder;
    std::vector<TImageSpec> specs;
    std::vector<std::string> names;
    // The specs keep c_str() pointers into these strings. Growing the vector would move the
    // strings, and short ones carry their characters with them, so the room is reserved first.
    names.reserve(500);
    for (int i = 0; i < 500; ++i) {
        names.push_back("/p/" + std::to_string(i) + ".jpg");
        // 37 shares no factor with 500, so the 500 values from 0.90 to 0.9998 each appear once, in
        // scattered order. Neighbours 0.0002 apart count as equal.
        specs.push_back(
            {names.back().c_str(), 1, 1, 1, 1, 0.90f + 0.0002f * static_cast<float>((i * 37) % 500)});
    }
    Build(finder, {specs});
    finder.SortGroups(skSimilarity, false);
    ASSERT_EQ(finder.Groups[0]->Count(), 500);
    const TPyxGroup& group = *finder.Groups[0];
    // Just the two ends are compared, since near-equal members may stand in either order.
    EXPECT_LT(group[0]->Similarity, group[499]->Similarity);
}
