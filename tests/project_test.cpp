// The project file: its exact bytes, the safe save, and reading it back as outside input.
#include "core/apptexts.h"
#include "core/filetimehelper.h"
#include "core/project.h"
#include "core/projectreader.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <map>
#include <utility>

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does. A comparison with
// expected bytes that are not empty therefore fails in both cases.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates, so old content is gone even when the new bytes are fewer. The
// file is flushed and closed when the QFile goes out of scope, so a caller may set its time or
// read it right afterwards.
void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    // A fatal assertion leaves this function only: the failure is recorded, but the calling test
    // runs on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Undoes the file format by hand, independent of the reader.
QString XmlOfFile(const QByteArray& bytes)
{
    // The first four bytes are the length field. The rest is decoded from UTF-8 before the keys
    // are undone, because they were applied to UTF-16 units and not to bytes.
    const QString text = QString::fromUtf8(bytes.mid(4));
    QString xml = text.mid(ScramblePrefix.size());
    // XOR with the same key restores the character. The index starts again at 0 after the prefix,
    // so the first character of the XML goes with ScrambleKey1, the second with ScrambleKey2, the
    // third with ScrambleKey1 again.
    for (qsizetype i = 0; i < xml.size(); ++i)
        xml[i] =
            QChar(static_cast<char16_t>(xml.at(i).unicode() ^ (i % 2 == 0 ? ScrambleKey1 : ScrambleKey2)));
    return xml;
}

// Reads the length as little-endian: the bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 44 + 256 =
// 300. The array must hold at least four bytes, which the caller asserts first.
std::uint32_t LengthField(const QByteArray& bytes)
{
    std::uint32_t n = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0x80 or more would
    // otherwise be sign-extended and set the higher bits of the result as well.
    for (int k = 0; k < 4; ++k)
        n |= std::uint32_t(static_cast<unsigned char>(bytes.at(k))) << (8 * k);
    return n;
}

// The finder owns the image and the caller gets a plain pointer to it. The pointer stays good when
// more images are added, since growing the container moves the owning pointers and not the images.
TPyxImage* AddImage(TPyxFinder& finder, const QString& fullName, std::int64_t size, TFileTime time)
{
    finder.Images.push_back(std::make_unique<TPyxImage>(fullName, size, time));
    return finder.Images.back().get();
}

// Gives each test an empty temporary folder and a new finder in the shared Finder. SaveAs is not
// handed a finder; the tests fill this one before saving and compare the written file with it.
class ProjectFinderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes gtest skip the test body, so no test runs without its folder.
        ASSERT_TRUE(m_dir.isValid());
        Finder = std::make_unique<TPyxFinder>();
    }
    // Finder outlives the fixture object, so it is emptied here and no images or groups reach the
    // next test.
    void TearDown() override { Finder.reset(); }

    // A real image-sized file in the temp folder with a fixed last-write time.
    QString MakeFile(const QString& name, const QByteArray& content = QByteArray(1000, 'x'))
    {
        const QString fileName = m_dir.path() + QLatin1Char('/') + name;
        WriteAll(fileName, content);
        return fileName;
    }

    // The folder is removed with its contents when the fixture is destroyed, so the tests need not
    // delete their files.
    QTemporaryDir m_dir;
};

} // namespace

// With nothing to write, the cache name, folder and sample tags are still there, but empty; groups
// have no enclosing tag and so leave no trace.
TEST(ProjectXml, EmptyProjectHasEveryTag)
{
    TPyxFinder finder;
    EXPECT_EQ(
        ProjectXml(finder, QString()),
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project><CacheName></CacheName><Folders>"
                       "</Folders><SearchImages></SearchImages></Project>"));
}

// Compares the whole text, so a changed order of tags or attributes fails here as well as a wrong
// value. The values are chosen at the edges of their number formats.
TEST(ProjectXml, GroupsFoldersAndSamplesInOrder)
{
    TPyxFinder finder;
    // Five billion does not fit into 32 bits, so a size cut to 32 bits on the way to FS would
    // show. The name holds an ampersand and quotes, which must be escaped, and an apostrophe,
    // which must stay.
    TPyxImage* a = AddImage(finder, QStringLiteral("/p/a&b \"q\" it's.jpg"), 5'000'000'000, 0);
    // A time is written as two signed 32-bit halves, the low one first. Here the low half
    // 0x80000001 reads as -2147483647 and the high half is 1, which gives FD64="-2147483647,1".
    a->LastWriteTime = (TFileTime(1) << 32) | 0x80000001u;
    a->CreationTime = 0;
    // All 64 bits are set, so both halves are written as -1.
    a->LastAccessTime = -1;
    a->Width = 640;
    a->Height = 480;
    a->CheckState = icsUserChecked;
    a->Similarity = 1.0f;
    TPyxImage* b = AddImage(finder, QStringLiteral("/p/<b>.jpg"), 7, 2);
    // The float nearest to 0.95 is a little smaller; widened to double and written with fifteen
    // digits it becomes 0.949999988079071.
    b->Similarity = 0.95f;
    auto group = std::make_unique<TPyxGroup>();
    group->ID = 3;
    group->Add(a);
    group->Add(b);
    finder.Groups.push_back(std::move(group));
    // Folder flags are written as a signed 32-bit number too: 0x80000002 becomes 2147483650 -
    // 4294967296 = -2147483646.
    finder.Folders = {{QStringLiteral("/p/"), 0x80000002u}, {QStringLiteral("/q/"), 1}};
    finder.SearchImages = {QStringLiteral("/s/one.jpg")};

    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Project><CacheName>hol&amp;iday</CacheName>"
        "<G ID=\"3\">"
        "<I FS=\"5000000000\" W=\"640\" H=\"480\" FN=\"/p/a&amp;b &quot;q&quot; it's.jpg\" C=\"2\" S=\"1\" "
        "CFD64=\"0,0\" FD64=\"-2147483647,1\" AFD64=\"-1,-1\" />"
        "<I FS=\"7\" W=\"0\" H=\"0\" FN=\"/p/&lt;b&gt;.jpg\" C=\"0\" S=\"0.949999988079071\" "
        "CFD64=\"0,0\" FD64=\"2,0\" AFD64=\"0,0\" />"
        "</G>"
        "<Folders><Folder V=\"-2147483646\">/p/</Folder><Folder V=\"1\">/q/</Folder></Folders>"
        "<SearchImages><SearchImage>/s/one.jpg</SearchImage></SearchImages></Project>");
    EXPECT_EQ(ProjectXml(finder, QStringLiteral("hol&iday")), expected);
}

TEST(ProjectFileBytes, LengthPrefixScrambleAndUtf8)
{
    TPyxFinder finder;
    // The path holds characters outside ASCII, so that the number of bytes differs from the number
    // of characters and a length counted in characters would be noticed.
    finder.Folders = {{QStringLiteral("/Fotos/Grüße/日本/"), 0}};
    const QByteArray bytes = ProjectFileBytes(finder, QStringLiteral("c"));
    // Must come before LengthField, which reads the first four bytes without checking that they
    // exist.
    ASSERT_GT(bytes.size(), 4);
    // The field counts the bytes that follow it: prefix and scrambled text in UTF-8, without its
    // own four bytes.
    EXPECT_EQ(LengthField(bytes), std::uint32_t(bytes.size() - 4));
    EXPECT_TRUE(bytes.mid(4).startsWith(ScramblePrefix.toUtf8()));
    // The scrambled text is not the XML in the clear.
    EXPECT_FALSE(bytes.contains("<Project>"));
    const QString xml = XmlOfFile(bytes);
    EXPECT_EQ(xml, ProjectXml(finder, QStringLiteral("c")));
    // Characters outside ASCII take more than one byte each.
    EXPECT_GT(bytes.size() - 4, ScramblePrefix.size() + xml.size());
}

TEST(ScrambleText, KeysAlternateFromTheFirstCharacter)
{
    // With four equal characters, any difference within the scrambled text can come only from the
    // keys.
    const QString scrambled = ScrambleText(QStringLiteral("AAAA"));
    ASSERT_EQ(scrambled.size(), ScramblePrefix.size() + 4);
    EXPECT_TRUE(scrambled.startsWith(ScramblePrefix));
    const QString body = scrambled.mid(ScramblePrefix.size());
    EXPECT_EQ(body.at(0).unicode(), 'A' ^ ScrambleKey1);
    EXPECT_EQ(body.at(1).unicode(), 'A' ^ ScrambleKey2);
    EXPECT_EQ(body.at(2).unicode(), 'A' ^ ScrambleKey1);
    // Only the low byte changes, so characters beyond Latin-1 keep their block.
    EXPECT_EQ(ScrambleText(QString(QChar(0x65E5))).at(ScramblePrefix.size()).unicode() & 0xFF00, 0x6500);
}

// The texts are QString and not char pointers because some of them hold a NUL, a lone surrogate or
// a non-character.
struct TEncodeCase
{
    const char* Name;
    QString Text;
    QString Encoded;
};

class EncodeEntitiesTest : public ::testing::TestWithParam<TEncodeCase>
{};

TEST_P(EncodeEntitiesTest, Encodes)
{
    EXPECT_EQ(EncodeEntities(GetParam().Text), GetParam().Encoded);
}

// fromUtf16 gets the length explicitly, otherwise it would stop at the first NUL and the
// "ends_at_nul" case would never hand over the "cd" behind it. The cut to "ab" must be the work of
// EncodeEntities. A surrogate pair stays as it is, while half of one becomes a numeric reference.
INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeEntitiesTest,
    ::testing::Values(TEncodeCase{"four_entities", "a&b<c>d\"e", "a&amp;b&lt;c&gt;d&quot;e"},
                      TEncodeCase{"apostrophe_kept", "it's", "it's"},
                      TEncodeCase{"ends_at_nul", QString::fromUtf16(u"ab\0cd", 5), "ab"},
                      TEncodeCase{"control_characters_as_references",
                                  QString::fromUtf16(u"a\x01\tb\nc\x1f", 7), "a&#x1;&#x9;b&#xA;c&#x1F;"},
                      TEncodeCase{"lone_surrogate_as_reference", QString::fromUtf16(u"x\xD800y", 3),
                                  "x&#xD800;y"},
                      TEncodeCase{"pair_kept", QString::fromUtf16(u"\xD83D\xDE00", 2),
                                  QString::fromUtf16(u"\xD83D\xDE00", 2)},
                      TEncodeCase{"non_characters_as_references", QString(QChar(0xFFFE)) + QChar(0xFFFF),
                                  "&#xFFFE;&#xFFFF;"}),
    CaseName);

struct TFloatCase
{
    const char* Name;
    double Value;
    const char* Text;
};

class FloatToStrTest : public ::testing::TestWithParam<TFloatCase>
{};

TEST_P(FloatToStrTest, GeneralFormat)
{
    EXPECT_EQ(FloatToStrWithSeparator(GetParam().Value, QLatin1Char('.')),
              QString::fromLatin1(GetParam().Text));
}

// The values lie on both sides of the changes of notation: 0.00002 is still written out while 1e-6
// gets an exponent, without padding zeros or a plus sign (1E-6, 1E20). The sum 0.1 + 0.2 is
// 0.30000000000000004 as a double and becomes 0.3 at fifteen significant digits.
INSTANTIATE_TEST_SUITE_P(Values, FloatToStrTest,
                         ::testing::Values(TFloatCase{"one", 1.0, "1"}, TFloatCase{"zero", 0.0, "0"},
                                           TFloatCase{"float_095", double(0.95f), "0.949999988079071"},
                                           TFloatCase{"half", 0.5, "0.5"}, TFloatCase{"tiny", 1e-6, "1E-6"},
                                           TFloatCase{"just_above_switch", 0.00002, "0.00002"},
                                           TFloatCase{"tiny_mantissa", 1.5e-7, "1.5E-7"},
                                           TFloatCase{"negative", -0.25, "-0.25"},
                                           TFloatCase{"large", 123456.75, "123456.75"},
                                           TFloatCase{"huge", 1e20, "1E20"},
                                           TFloatCase{"rounds_to_fifteen_digits", 0.1 + 0.2, "0.3"}),
                         CaseName);

TEST(FloatToStr, SeparatorIsTheOneGiven)
{
    EXPECT_EQ(FloatToStrWithSeparator(0.5, QLatin1Char(',')), QStringLiteral("0,5"));
}

TEST_F(ProjectFinderTest, SaveWritesTheBytesAndReplacesAnOldFile)
{
    TProject project;
    // The state of a new project: it counts as modified before anything was changed, and has a
    // default file name but no cache name.
    EXPECT_TRUE(project.Modified);
    EXPECT_EQ(project.FileName, QStringLiteral("untitled.kelda"));
    EXPECT_TRUE(project.CacheName.isEmpty());

    const QString fileName = m_dir.path() + QStringLiteral("/p.kelda");
    // The old file is far longer than the new project, so bytes left over from it would make the
    // comparison below fail.
    WriteAll(fileName, QByteArray(100000, 'o'));
    project.CacheName = QStringLiteral("holiday");
    QString error;
    ASSERT_TRUE(project.SaveAs(fileName, error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(project.FileName, fileName);
    // SaveAs takes over the new file name but leaves Modified set.
    EXPECT_TRUE(project.Modified);
    EXPECT_EQ(ReadAll(fileName), ProjectFileBytes(*Finder, QStringLiteral("holiday")));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("p.kelda")});
}

TEST_F(ProjectFinderTest, SaveIntoMissingFolderFailsAndWritesNothing)
{
    TProject project;
    const QString fileName = m_dir.path() + QStringLiteral("/missing/p.kelda");
    QString error;
    EXPECT_FALSE(project.SaveAs(fileName, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error while saving ") + fileName + QStringLiteral("\r\n")));
    // A reason must follow the line break; the fixed first line alone is not enough.
    EXPECT_GT(error.size(),
              (QStringLiteral("Error while saving ") + fileName + QStringLiteral("\r\n")).size());
    // SaveAs does not create the missing folder on its own.
    EXPECT_FALSE(QFileInfo::exists(m_dir.path() + QStringLiteral("/missing")));
    // The project keeps its old name, so a later Save still goes where the results are.
    EXPECT_EQ(project.FileName, QStringLiteral("untitled.kelda"));
    const QString good = m_dir.path() + QStringLiteral("/good.kelda");
    ASSERT_TRUE(project.SaveAs(good, error)) << error.toStdString();
    EXPECT_FALSE(project.SaveAs(fileName, error));
    // After a good save the name to keep is that of the last file really written, not the default
    // one.
    EXPECT_EQ(project.FileName, good);
}

// Saves five images in two groups, then removes one file and alters another before loading into a
// second finder. This shows what comes back unchanged, what is dropped and what only loses its
// check mark.
TEST_F(ProjectFinderTest, ReadsBackWhatWasSaved)
{
    // The first name holds the characters that mean something in XML, the second control
    // characters, a tab and a line break. Both are real files, since a record without its file is
    // dropped on loading.
    const QString a = MakeFile(QStringLiteral("a &<>\"'.jpg"));
    const QString b = MakeFile(QString::fromUtf16(u"b\x01\tline\nbreak\x7f.jpg"));
    const QString c = MakeFile(QStringLiteral("c.jpg"));
    const QString gone = MakeFile(QStringLiteral("gone.jpg"));
    const QString changed = MakeFile(QStringLiteral("changed.jpg"));

    // Each record its own pixel size, no width equal to any height.
    std::map<QString, std::pair<std::int32_t, std::int32_t>> pixelSizes;
    // Takes size and last-write time from the disk, so that the record matches its file and the
    // check mark can survive loading. The creation and access times are made up, to show that they
    // come from the project file.
    auto record = [&](const QString& name) {
        auto times = ReadFileTimes(name);
        EXPECT_TRUE(times.has_value());
        TPyxImage* image = AddImage(*Finder, name, times->Size, times->LastWrite);
        // The count is taken before the record is entered, so the sizes run from 30x20 for the
        // first image to 34x24 for the fifth. Swapped or mixed-up sizes are noticed.
        image->Width = 30 + std::int32_t(pixelSizes.size());
        image->Height = 20 + std::int32_t(pixelSizes.size());
        pixelSizes[name] = {image->Width, image->Height};
        image->CheckState = icsUserChecked;
        image->CreationTime = 11;
        // The low half 0x90000000 is negative as a signed 32-bit number. If it were sign-extended
        // when the halves are joined, the high half -5 would be overwritten with ones.
        image->LastAccessTime = (TFileTime(-5) << 32) | 0x90000000u;
        return image;
    };
    TPyxImage* ia = record(a);
    TPyxImage* ib = record(b);
    TPyxImage* ic = record(c);
    TPyxImage* ig = record(gone);
    TPyxImage* ix = record(changed);
    // The first match pairs a and b. The other two share the image c, so they end up in one group
    // of three, which shrinks to two once the removed file is dropped.
    Finder->AddMatch(0.97f, ia, ib, false);
    Finder->AddMatch(0.93f, ic, ig, false);
    Finder->AddMatch(0.91f, ic, ix, false);
    Finder->Folders = {{m_dir.path() + QLatin1Char('/'), FolderFlagDisableSelfScan}};
    // The second sample is never created, so loading must leave it out and keep the first.
    Finder->SearchImages = {a, m_dir.path() + QStringLiteral("/never.jpg")};

    TProject saved;
    saved.CacheName = QStringLiteral("holiday");
    QString error;
    const QString projectFile = m_dir.path() + QStringLiteral("/r.kelda");
    ASSERT_TRUE(saved.SaveAs(projectFile, error)) << error.toStdString();

    // Both changes must come after the save: the project records five files of 1000 bytes, of
    // which one is now gone and one has 1001 bytes.
    ASSERT_TRUE(QFile::remove(gone));
    WriteAll(changed, QByteArray(1001, 'y'));

    // A separate finder, so that the comparisons below cannot be met by data still held in the one
    // that was saved.
    TPyxFinder loaded;
    TProject project;
    ASSERT_TRUE(LoadProject(projectFile, loaded, project, error)) << error.toStdString();
    EXPECT_EQ(project.FileName, projectFile);
    EXPECT_EQ(project.CacheName, QStringLiteral("holiday"));
    // Unlike a new or a just saved project, a loaded one starts as unmodified.
    EXPECT_FALSE(project.Modified);

    ASSERT_EQ(loaded.Groups.size(), 2u);
    const TPyxGroup& g1 = *loaded.Groups[0];
    ASSERT_EQ(g1.Count(), 2);
    EXPECT_EQ(g1.ID, 1);
    EXPECT_EQ(g1[0]->FullName(), a);
    EXPECT_EQ(g1[1]->FullName(), b);
    // Exact equality is right here: fifteen significant digits are more than a float needs to come
    // back as the same value.
    EXPECT_EQ(g1[1]->Similarity, 0.97f);
    EXPECT_EQ(g1[0]->Similarity, 1.0f);
    EXPECT_EQ(g1[0]->CheckState, icsUserChecked);
    EXPECT_EQ(g1[0]->CreationTime, 11);
    EXPECT_EQ(g1[0]->LastAccessTime, ia->LastAccessTime);
    EXPECT_EQ(g1[0]->LastWriteTime, ia->LastWriteTime);
    // The images must also point back to the loaded group, not just be listed in it.
    EXPECT_EQ(g1[0]->Group.load(), &g1);

    const TPyxGroup& g2 = *loaded.Groups[1];
    ASSERT_EQ(g2.Count(), 2) << "the removed file is dropped";
    EXPECT_EQ(g2[0]->FullName(), c);
    EXPECT_EQ(g2[0]->CheckState, icsUserChecked);
    EXPECT_EQ(g2[1]->FullName(), changed);
    EXPECT_EQ(g2[1]->CheckState, icsUnchecked) << "a changed file comes back unchecked";
    EXPECT_EQ(g2[1]->FileSize, ix->FileSize) << "the record keeps what the scan saw";
    EXPECT_EQ(g2[1]->LastWriteTime, ix->LastWriteTime);

    // Four of the five remain: the removed file leaves the list of images too, not only its group.
    EXPECT_EQ(loaded.Images.size(), 4u);
    for (const auto& image : loaded.Images) {
        // Looked up by name, so the check does not depend on the order in which the images were
        // loaded.
        const auto saved = pixelSizes.find(image->FullName());
        ASSERT_NE(saved, pixelSizes.end()) << image->FullName().toStdString();
        EXPECT_EQ(image->Width, saved->second.first) << image->FullName().toStdString();
        EXPECT_EQ(image->Height, saved->second.second) << image->FullName().toStdString();
    }
    EXPECT_EQ(loaded.ImageCount.load(), 4);
    ASSERT_EQ(loaded.Folders.size(), 1u);
    EXPECT_EQ(loaded.Folders[0].Path, m_dir.path() + QLatin1Char('/'));
    EXPECT_EQ(loaded.Folders[0].Flags, FolderFlagDisableSelfScan);
    EXPECT_EQ(loaded.SearchImages, QStringList{a});
}

struct TChangedFileCase
{
    const char* Name;
    // Other content at the saved size with a new time; else another size with the saved time
    // put back.
    bool SameSize;
};

// ProjectFinderTest already derives from ::testing::Test, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class ChangedFileTest : public ProjectFinderTest, public ::testing::WithParamInterface<TChangedFileCase>
{};

// The check was meant for the file as saved: its size and its time each show that it changed.
TEST_P(ChangedFileTest, ComesBackUnchecked)
{
    const QString kept = MakeFile(QStringLiteral("kept.jpg"));
    const QString changed = MakeFile(QStringLiteral("changed.jpg"));
    // A fixed time, so that the test can put back exactly the same one after rewriting the file.
    const QDateTime written(QDate(2021, 6, 1), QTime(12, 0, 0), Qt::UTC);
    // The assertions return from the lambda only, which is why each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    const auto setTime = [&](const QDateTime& time) {
        QFile file(changed);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    ASSERT_NO_FATAL_FAILURE(setTime(written));
    for (const QString& name : {kept, changed}) {
        const auto times = ReadFileTimes(name);
        ASSERT_TRUE(times.has_value());
        AddImage(*Finder, name, times->Size, times->LastWrite)->CheckState = icsUserChecked;
    }
    Finder->AddMatch(0.95f, Finder->Images[0].get(), Finder->Images[1].get(), false);
    TProject saved;
    QString error;
    const QString projectFile = m_dir.path() + QStringLiteral("/c.kelda");
    ASSERT_TRUE(saved.SaveAs(projectFile, error)) << error.toStdString();

    // Each branch changes one of the two marks and holds the other still. The time is set after
    // writing, because writing itself gives the file a new time.
    if (GetParam().SameSize) {
        WriteAll(changed, QByteArray(1000, 'y'));
        ASSERT_NO_FATAL_FAILURE(setTime(written.addSecs(3600)));
    } else {
        WriteAll(changed, QByteArray(1001, 'x'));
        ASSERT_NO_FATAL_FAILURE(setTime(written));
    }
    TPyxFinder loaded;
    TProject project;
    ASSERT_TRUE(LoadProject(projectFile, loaded, project, error)) << error.toStdString();
    ASSERT_EQ(loaded.Groups.size(), 1u);
    const TPyxGroup& group = *loaded.Groups[0];
    ASSERT_EQ(group.Count(), 2);
    EXPECT_EQ(group[0]->FullName(), kept);
    // The untouched file keeps its check mark, which shows that loading does not simply clear them
    // all.
    EXPECT_EQ(group[0]->CheckState, icsUserChecked);
    EXPECT_EQ(group[1]->FullName(), changed);
    EXPECT_EQ(group[1]->CheckState, icsUnchecked);
}

INSTANTIATE_TEST_SUITE_P(Files, ChangedFileTest,
                         ::testing::Values(TChangedFileCase{"same_size_new_time", true},
                                           TChangedFileCase{"other_size_old_time", false}),
                         CaseName);

struct TBadFileCase
{
    // The good bytes come from the test body, so a case can either damage them or ignore them and
    // build its own file.
    const char* Name;
    // Makes the bad bytes from a good file.
    QByteArray (*Spoil)(const QByteArray& good);
};

// The counterpart of LengthField: puts the number of bytes, not characters, in front as four
// little-endian bytes. A text of 300 bytes starts with 2C 01 00 00.
QByteArray WithLength(const QByteArray& text)
{
    QByteArray bytes(4, '\0');
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int k = 0; k < 4; ++k)
        bytes[k] = static_cast<char>((n >> (8 * k)) & 0xFF);
    return bytes + text;
}

// Length, prefix and scrambling are correct here, so the reader gets as far as the XML and the
// error must come from its content.
QByteArray FromXml(const QString& xml)
{
    return WithLength(ScrambleText(xml).toUtf8());
}

const QString Declaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

class BadProjectTest : public ProjectFinderTest, public ::testing::WithParamInterface<TBadFileCase>
{};

TEST_P(BadProjectTest, GivesAnErrorAndChangesNothing)
{
    const QString kept = MakeFile(QStringLiteral("kept.jpg"));
    TPyxImage* k1 = AddImage(*Finder, kept, 1000, 5);
    TPyxImage* k2 = AddImage(*Finder, kept, 1000, 5);
    Finder->AddMatch(0.9f, k1, k2, false);
    Finder->Folders = {{QStringLiteral("/kept/"), 0}};
    const QByteArray good = ProjectFileBytes(*Finder, QStringLiteral("c"));

    // The names differ from those in the bad file, so a project that was partly overwritten before
    // the error would show.
    TProject project;
    project.FileName = QStringLiteral("before.kelda");
    project.CacheName = QStringLiteral("before");
    QString error;
    // Loads into the very finder that already holds results, as these must survive a failed load.
    EXPECT_FALSE(
        LoadProjectBytes(GetParam().Spoil(good), QStringLiteral("bad.kelda"), *Finder, project, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error while reading bad.kelda\r\n"))) << error.toStdString();
    EXPECT_EQ(project.FileName, QStringLiteral("before.kelda"));
    EXPECT_EQ(project.CacheName, QStringLiteral("before"));
    ASSERT_EQ(Finder->Groups.size(), 1u);
    EXPECT_EQ(Finder->Groups[0]->Count(), 2);
    EXPECT_EQ(Finder->Images.size(), 2u);
    EXPECT_EQ(Finder->Folders.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadProjectTest,
    ::testing::Values(
        TBadFileCase{"empty", [](const QByteArray&) { return QByteArray(); }},
        TBadFileCase{"length_too_large", [](const QByteArray& g) { return g.left(g.size() - 1); }},
        TBadFileCase{"length_too_small", [](const QByteArray& g) { return g + 'x'; }},
        TBadFileCase{"wrong_prefix",
                     [](const QByteArray& g) {
                         QByteArray b = g;
                         // Byte 4 is the first one after the length field and so belongs to the
                         // prefix. The length stays right.
                         b[4] = static_cast<char>(b[4] ^ 1);
                         return b;
                     }},
        TBadFileCase{"invalid_utf8",
                     [](const QByteArray& g) {
                         QByteArray b = g;
                         // The byte 0xFF occurs nowhere in valid UTF-8. It replaces the last byte
                         // instead of being appended, so that the length still matches.
                         b[b.size() - 1] = static_cast<char>(0xFF);
                         return b;
                     }},
        TBadFileCase{"truncated_xml",
                     [](const QByteArray& g) {
                         // Cuts the closing tag down to "</Proje" and packs the text anew, so that
                         // length and prefix are right and only the XML is incomplete.
                         const QString xml = XmlOfFile(g);
                         return FromXml(xml.left(xml.size() - 3));
                     }},
        TBadFileCase{"cache_name_with_slash",
                     [](const QByteArray&) {
                         return FromXml(Declaration + QStringLiteral("<Project><CacheName>../x</CacheName>"
                                                                     "</Project>"));
                     }},
        TBadFileCase{"unknown_entity",
                     [](const QByteArray&) {
                         return FromXml(Declaration + QStringLiteral("<Project><CacheName>&bogus;</CacheName>"
                                                                     "</Project>"));
                     }},
        TBadFileCase{"bad_number",
                     [](const QByteArray&) {
                         return FromXml(Declaration + QStringLiteral("<Project><G ID=\"x\"></G></Project>"));
                     }},
        TBadFileCase{"bad_check_state",
                     [](const QByteArray&) {
                         return FromXml(Declaration +
                                        QStringLiteral("<Project><G ID=\"1\"><I FS=\"1\" FN=\"/x\" C=\"9\" />"
                                                       "</G></Project>"));
                     }},
        TBadFileCase{"deep_nesting",
                     [](const QByteArray&) {
                         return FromXml(Declaration + QStringLiteral("<Project>") +
                                        QStringLiteral("<G>").repeated(100) + QStringLiteral("</Project>"));
                     }},
        TBadFileCase{
            "wrong_root",
            [](const QByteArray&) { return FromXml(Declaration + QStringLiteral("<Other></Other>")); }}),
    CaseName);

TEST_F(ProjectFinderTest, RelativeNamesAndFoldersAreNotTakenAsFiles)
{
    // A relative name would be resolved against whatever the current folder is.
    QDir::setCurrent(m_dir.path());
    // The file exists in the current folder and has the size given in the record, so it can be
    // dropped only because its name is relative.
    MakeFile(QStringLiteral("rel.jpg"));
    // The second record names the temporary folder itself: an absolute path that exists but is no
    // file.
    const QString xml = Declaration +
                        QStringLiteral("<Project><CacheName></CacheName><G ID=\"1\">"
                                       "<I FS=\"1000\" FN=\"rel.jpg\" C=\"0\" />"
                                       "<I FS=\"1000\" FN=\"") +
                        m_dir.path() + QStringLiteral("\" C=\"0\" /></G></Project>");
    TPyxFinder loaded;
    TProject project;
    QString error;
    // Such records are no error, unlike the bad files above: the load succeeds without them.
    ASSERT_TRUE(LoadProjectBytes(FromXml(xml), QStringLiteral("p.kelda"), loaded, project, error))
        << error.toStdString();
    // With both records dropped, the empty group is not kept either.
    EXPECT_TRUE(loaded.Groups.empty());
    EXPECT_TRUE(loaded.Images.empty());
}
