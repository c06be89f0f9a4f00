/*
 * Pins the text helpers to worked values: edit distance, the similarity derived from it, and the
 * check of file names. The distance cases run from a table, one named test per row; the others are
 * direct expectations.
 */
#include "core/textutils.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {
struct TDistanceCase
{
    // CaseName turns the spaces into underscores, so names that differ only in such characters
    // would clash.
    const char* Name;
    const char16_t* A;
    const char16_t* B;
    int Distance;
};

// The row cbc against bcb expects 1, although a swap plus a substitution would cost 2, so a
// textbook edit distance fails here.
constexpr TDistanceCase DistanceCases[] = {
    {"insert and delete", u"flaw", u"lawn", 2},
    {"one substitution", u"kitten", u"mitten", 1},
    {"adjacent swap is one", u"ab", u"ba", 1},
    {"against empty is the length", u"abc", u"", 3},
    {"empty against text", u"", u"abc", 3},
    {"equal texts", u"2019:01:01", u"2019:01:01", 0},
    {"swap takes the diagonal itself", u"cbc", u"bcb", 1},
    {"letter case counts", u"Canon", u"canon", 1},
    {"shorter first is the same", u"mitten", u"kitten", 1},
    {"prefix and suffix stripped", u"xxabcyy", u"xxacbyy", 1},
    {"longer inner difference", u"sunday", u"saturday", 3},
    {"both empty", u"", u"", 0},
};

class StringDistanceTest : public testing::TestWithParam<TDistanceCase>
{};

TEST_P(StringDistanceTest, MatchesTheDefinedEditDistance)
{
    const TDistanceCase& c = GetParam();
    EXPECT_EQ(StringDistance(QString::fromUtf16(c.A), QString::fromUtf16(c.B)), c.Distance);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringDistanceTest, testing::ValuesIn(DistanceCases), CaseName);

TEST(StringSimilarity, IsOneMinusDistanceOverLongerLength)
{
    // One adjacent swap over ten characters: 1 - 1/10 = 0.9.
    EXPECT_DOUBLE_EQ(StringSimilarity("2019:01:01", "2019:10:01"), 0.9);
    EXPECT_DOUBLE_EQ(StringSimilarity("Canon", "canon"), 0.8);
    // The longer length is 0 here, so the quotient has no value and the result is fixed at 1.
    EXPECT_DOUBLE_EQ(StringSimilarity("", ""), 1.0);
    EXPECT_DOUBLE_EQ(StringSimilarity("abc", ""), 0.0);
    EXPECT_DOUBLE_EQ(StringSimilarity("ab", "abcd"), 0.5);
}

TEST(StringDistance, ComparesUtf16CodeUnits)
{
    // A character outside the basic plane is two code units; changing it costs two.
    EXPECT_EQ(StringDistance(QString::fromUtf16(u"a\U0001F600"), QString::fromUtf16(u"a\U0001F601")), 1);
    // Both code units differ here, which costs 2; the pair above shares its first surrogate and
    // differs only in the second.
    EXPECT_EQ(StringDistance(QString::fromUtf16(u"\U0001F600"), QString::fromUtf16(u"xy")), 2);
}

TEST(IsValidFileName, RefusesEmptyAndTheNineCharacters)
{
    EXPECT_FALSE(IsValidFileName(""));
    EXPECT_TRUE(IsValidFileName("My Cache"));
    EXPECT_TRUE(IsValidFileName("cache.v2 (old)"));
    for (const char* bad : {"My|Cache", "a\"b", "a*b", "a/b", "a:b", "a<b", "a>b", "a?b", "a\\b"})
        EXPECT_FALSE(IsValidFileName(QString::fromLatin1(bad))) << bad;
}
} // namespace
