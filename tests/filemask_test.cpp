// The wildcard matcher and the word and extension list tests built on it.
#include "core/filemask.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

struct TMaskCase
{
    const char* Name;
    const char* Mask;
    const char* Text;
    bool Match;
};

// The pieces between stars have to turn up in order, and the last one has to end the text:
// "*a*b*c" takes "xxaxxbxxbxc" because its final c closes the text, while "xxaxxcxxb" has no c
// after its b.
constexpr TMaskCase MaskCases[] = {
    {"star ignores case", "*.jpg", "A.JPG", true},
    {"star matches empty run", "a*b", "ab", true},
    {"star needs the rest", "*.jpg", "a.jpeg", false},
    {"two stars backtrack", "*a*b*c", "xxaxxbxxbxc", true},
    {"two stars fail cleanly", "*a*b*c", "xxaxxcxxb", false},
    {"question mark is exactly one", "dsc????", "dsc0001", true},
    {"question mark too few", "dsc????", "dsc001", false},
    {"question mark too many", "dsc????", "dsc00001", false},
    {"set with range", "img[0-9]", "img7", true},
    {"set with range misses", "img[0-9]", "imgx", false},
    {"set ignores case", "[a-c]x", "BX", true},
    {"set of singles and ranges", "[xa-cz]", "z", true},
    {"negated set", "[!a-z]1", "_1", true},
    {"negated set rejects member", "[!a-z]1", "q1", false},
    {"dash at end of set is literal", "[a-]", "-", true},
    {"closing bracket alone is literal", "a]", "a]", true},
    {"unclosed bracket is literal", "[ab", "[AB", true},
    {"unclosed bracket never a set", "[ab", "a", false},
    {"empty set is literal", "x[]", "x[]", true},
    {"empty mask matches empty text only", "", "", true},
    {"empty mask rejects text", "", "a", false},
    {"non-ASCII case folding", "ÄPFEL*", "äpfel.png", true},
};

class MaskTest : public testing::TestWithParam<TMaskCase>
{};

TEST_P(MaskTest, Matches)
{
    const TMaskCase& c = GetParam();
    // The text goes first and the mask second, the reverse of the order in the table and in the
    // failure message. Reading both as UTF-8 keeps the umlaut case meaningful.
    EXPECT_EQ(MatchesMask(QString::fromUtf8(c.Text), QString::fromUtf8(c.Mask)), c.Match)
        << c.Mask << " against " << c.Text;
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskTest, testing::ValuesIn(MaskCases), CaseName);

TEST(MaskValidity, UnclosedOrEmptySetsAreInvalid)
{
    // Validity is stricter than matching: MatchesMask takes "x[]" as literal text, but an empty
    // set still counts as invalid here. In "[!]" the exclamation mark negates and is no member, so
    // that set is empty too.
    EXPECT_TRUE(IsValidMask(QStringLiteral("a[b-c]*")));
    EXPECT_FALSE(IsValidMask(QStringLiteral("a[b")));
    EXPECT_FALSE(IsValidMask(QStringLiteral("[]")));
    EXPECT_FALSE(IsValidMask(QStringLiteral("[!]")));
}

TEST(SplitBarList, OnlyBarsSeparate)
{
    EXPECT_EQ(SplitBarList(QStringLiteral(" a b|\"c\"|,d")),
              (QStringList{QStringLiteral(" a b"), QStringLiteral("\"c\""), QStringLiteral(",d")}));
    // A null string gives no items at all, whereas the gap in "a||b" counts as an item of its own.
    EXPECT_TRUE(SplitBarList(QString()).isEmpty());
    EXPECT_EQ(SplitBarList(QStringLiteral("a||b")).size(), 3);
}

TEST(WordList, SubstringOrMaskAndEmptyItemsMatchNothing)
{
    // "DSC" has no wildcard and is looked for anywhere in the text, while the mask must cover the
    // whole text: "img_0001" has the four characters it asks for, "img_00001" has five.
    const QStringList words{QString(), QStringLiteral("DSC"), QStringLiteral("img_????")};
    EXPECT_TRUE(MatchesAnyWord(words, QStringLiteral("img_dsc01")));
    EXPECT_TRUE(MatchesAnyWord(words, QStringLiteral("img_0001")));
    EXPECT_FALSE(MatchesAnyWord(words, QStringLiteral("img_00001")));
    EXPECT_FALSE(MatchesAnyWord({QString()}, QStringLiteral("anything")));
    // A stray bracket neither raises nor matches everything.
    EXPECT_FALSE(MatchesAnyWord({QStringLiteral("[x")}, QStringLiteral("photo")));
    EXPECT_TRUE(MatchesAnyWord({QStringLiteral("[x")}, QStringLiteral("photo[x]")));
}

TEST(ExtensionLists, MaskOfNameAndCaseFreeLookup)
{
    // The dot in the folder "/a.b/" doesn't count, so README gets the bare star. With several dots
    // the last one decides, and the result is in lower case.
    EXPECT_EQ(ExtensionMaskOf(QStringLiteral("/a.b/Photo.PNG")), QStringLiteral("*.png"));
    EXPECT_EQ(ExtensionMaskOf(QStringLiteral("/a.b/README")), QStringLiteral("*"));
    EXPECT_EQ(ExtensionMaskOf(QStringLiteral("x.tar.GZ")), QStringLiteral("*.gz"));
    const QStringList list{QStringLiteral("*.JPG"), QString()};
    EXPECT_TRUE(ListContainsText(list, QStringLiteral("*.jpg")));
    // The list does hold an empty item, yet looking for empty text finds nothing.
    EXPECT_FALSE(ListContainsText(list, QString()));
    EXPECT_FALSE(ListContainsText(list, QStringLiteral("jpg")));
}

} // namespace
