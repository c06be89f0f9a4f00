// The command-line search's text files: list decoding, quote rules and the findings lines.
#include "core/commandline.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "testsupport.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

struct TListCase
{
    const char* Name;
    // A byte array rather than a C string, because UTF-16 text holds zero bytes.
    QByteArray Bytes;
    QStringList Lines;
};

class DecodeListBytesTest : public ::testing::TestWithParam<TListCase>
{};

TEST_P(DecodeListBytesTest, SplitsLines)
{
    // Whole lists are compared, so a lost or extra empty line fails too.
    EXPECT_EQ(DecodeListBytes(GetParam().Bytes), GetParam().Lines);
}

// Encodes text in the given byte order behind an explicit byte order mark, since QStringEncoder
// writes none by default.
QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding, const char* bom)
{
    QStringEncoder encoder(encoding);
    return QByteArray(bom) + QByteArray(encoder(text));
}

// LF, CR LF and a lone CR each end a line, and an ending at the very end starts no further one:
// "b\r\n\r\n" gives "b" and one empty line. The half-character case passes its length, 5, because
// a plain literal would stop at the zero byte; after the mark and "a", only one byte of "b" is
// left, so it is dropped. Some literals are split so that a following "e" or "a" is not read as
// part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeListBytesTest,
    ::testing::Values(
        TListCase{"lf", "/a/1.jpg\n/a/2.jpg\n", {"/a/1.jpg", "/a/2.jpg"}},
        TListCase{
            "cr_lf_and_cr_mixed", "/a/1.jpg\r\n/a/2.jpg\r/a/3.jpg", {"/a/1.jpg", "/a/2.jpg", "/a/3.jpg"}},
        TListCase{"empty_lines_kept", "a\n\nb\r\n\r\n", {"a", "", "b", ""}},
        TListCase{"blanks_kept", " a \n", {" a "}}, TListCase{"empty_file", "", {}},
        TListCase{"utf8_without_bom",
                  "/f/Gr\xC3\xBC\xC3\x9F"
                  "e.jpg\n",
                  {QString::fromUtf8("/f/Grüße.jpg")}},
        TListCase{"utf8_bom_dropped", "\xEF\xBB\xBF/f/\xE6\x97\xA5.jpg", {QString::fromUtf8("/f/日.jpg")}},
        TListCase{"utf16_le",
                  Utf16(QString::fromUtf8("/f/ü.jpg\r\n/f/2.jpg"), QStringConverter::Utf16LE, "\xFF\xFE"),
                  {QString::fromUtf8("/f/ü.jpg"), "/f/2.jpg"}},
        TListCase{"utf16_be",
                  Utf16(QString::fromUtf8("/f/ü.jpg\n"), QStringConverter::Utf16BE, "\xFE\xFF"),
                  {QString::fromUtf8("/f/ü.jpg")}},
        TListCase{"utf16_half_character_at_end_dropped",
                  QByteArray("\xFF\xFE"
                             "a\0b",
                             5),
                  {"a"}},
        TListCase{"invalid_utf8_replaced", "/a/\xFF.jpg", {QString::fromUtf8("/a/\xEF\xBF\xBD.jpg")}}),
    CaseName);

struct TQuoteCase
{
    const char* Name;
    const char* Line;
    // The text expected back for Line; Name only labels the case.
    const char* Name2;
};

class UnquoteTest : public ::testing::TestWithParam<TQuoteCase>
{};

TEST_P(UnquoteTest, QuoteRules)
{
    EXPECT_EQ(UnquoteListLine(QString::fromUtf8(GetParam().Line)), QString::fromUtf8(GetParam().Name2));
}

// Quotes count only when the line has at least two characters and both begins and ends with one; a
// blank outside them leaves the line untouched. Inside, a doubled quote becomes one and a lone
// quote vanishes, so "/a/x"y.jpg" in quotes gives /a/xy.jpg.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnquoteTest,
    ::testing::Values(TQuoteCase{"plain", "/a/b c.jpg", "/a/b c.jpg"},
                      TQuoteCase{"quoted_with_blanks", "\"/a/b c.jpg\"", "/a/b c.jpg"},
                      TQuoteCase{"doubled_quote_becomes_one", "\"/a/say \"\"hi\"\".jpg\"",
                                 "/a/say \"hi\".jpg"},
                      TQuoteCase{"lone_quote_dropped", "\"/a/x\"y.jpg\"", "/a/xy.jpg"},
                      TQuoteCase{"blank_before_quote_kept", " \"/a/b.jpg\"", " \"/a/b.jpg\""},
                      TQuoteCase{"blank_after_quote_kept", "\"/a/b.jpg\" ", "\"/a/b.jpg\" "},
                      TQuoteCase{"blanks_inside_kept", "\" /a/b.jpg \"", " /a/b.jpg "},
                      TQuoteCase{"just_two_quotes", "\"\"", ""}, TQuoteCase{"single_quote_char", "\"", "\""},
                      TQuoteCase{"quote_only_at_start", "\"/a/b.jpg", "\"/a/b.jpg"}),
    CaseName);

TEST(FindingsText, ExactLinesWithCrLf)
{
    TPyxFinder finder;
    // The finder owns each image; the returned pointers stay valid while the vector grows, since
    // only the owning pointers move.
    auto add = [&](const char* name, float similarity) {
        finder.Images.push_back(std::make_unique<TPyxImage>(QString::fromUtf8(name), 1, 1));
        finder.Images.back()->Similarity = similarity;
        return finder.Images.back().get();
    };
    TPyxImage* a = add("/s/ä.jpg", 1.0f);
    TPyxImage* b = add("/t/b.jpg", 0.974f);
    // 0.9651 rounds up to 0.97 while 0.974 above rounds down to it; cutting off digits would print
    // 0.96 here.
    TPyxImage* c = add("/t/c.jpg", 0.9651f);
    auto group = std::make_unique<TPyxGroup>();
    // The first member added becomes the source line, without number or similarity; the others are
    // numbered from 1 in the order added.
    group->Add(a);
    group->Add(b);
    group->Add(c);
    finder.Groups.push_back(std::move(group));
    // A group without members must add nothing to the text, not even a source line.
    finder.Groups.push_back(std::make_unique<TPyxGroup>());

    EXPECT_EQ(FindingsText(finder.Groups),
              QByteArray("* DUPLICATES OF SOURCE IMAGE * : /s/\xC3\xA4.jpg\r\n"
                         "*** DUPLICATE 1 (SIMILARITY 0.97) *** : /t/b.jpg\r\n"
                         "*** DUPLICATE 2 (SIMILARITY 0.97) *** : /t/c.jpg\r\n"));
    EXPECT_EQ(FindingsText({}), QByteArray());

    // The similarity of a pairing comes from the lookup when one is given.
    const QByteArray kept = FindingsText(finder.Groups, [](const TPyxGroup&, const TPyxImage& image) {
        // FileName holds the name without its folder, so "/t/c.jpg" matches "c.jpg" and prints
        // 1.00 instead of 0.97; other images keep their own value.
        return image.FileName == QStringLiteral("c.jpg") ? 1.0f : image.Similarity;
    });
    EXPECT_TRUE(kept.endsWith("*** DUPLICATE 2 (SIMILARITY 1.00) *** : /t/c.jpg\r\n"));
}
