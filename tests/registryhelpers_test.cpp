// The typed settings store and the registry helpers on top of it.
#include "core/registryhelpers.h"

#include "core/apptexts.h"
#include "platform/settingsstore.h"
#include "tests/ordinaryuser.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

namespace {

// Asks QSettings for the path it derives from the scope, organisation and application names. The
// temporary object sets no value, so asking writes nothing to disk.
QString storeFile()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
                     QStringLiteral("Orvalis"))
        .fileName();
}

// Reads the raw file past the store, so tests can check the stored form itself. The result is
// empty both for an empty file and for one that can't be opened, so a check that some text is
// absent also passes when no file was ever written.
QByteArray storeText()
{
    QFile file(storeFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Joins the two parts without adding a separator, so RegistryPath has to end in one for the
// section to become a key below it.
QString key(const char* section)
{
    return RegistryPath + QString::fromLatin1(section);
}

// Clears the settings before each test and not after it. A test therefore starts from an empty
// store whatever ran earlier, while its own values stay on disk until the next SetUp.
class StoreTest : public testing::Test
{
protected:
    void SetUp() override { ClearUserSettings(); }
};

// Puts a directory where the store's file belongs, so that every write is refused (also for
// root, whom file permissions would not stop).
class RefusingStore
{
public:
    // The old file has to go first, because mkpath can't make a directory where a file of that
    // name exists. The child folder also keeps the directory from being empty, so a plain remove
    // of it fails.
    RefusingStore()
    {
        QFile::remove(storeFile());
        QDir().mkpath(storeFile() + QStringLiteral("/blocked"));
    }
    // Clears the path again when the object goes out of scope, so that later tests can write to
    // the store.
    ~RefusingStore() { QDir(storeFile()).removeRecursively(); }
};

// Guards the other tests: they clear and overwrite the settings, so the path must lie below the
// test home and not in the user's own configuration.
TEST(StoreLocation, IsTheIsolatedConfigFolder)
{
    EXPECT_EQ(storeFile(), TestHomeDir() + QStringLiteral("config/Quorvane/Orvalis.ini"));
}

TEST_F(StoreTest, EveryKindRoundTrips)
{
    // Gathers characters with a meaning in INI files: list comma, comment semicolon, equals sign,
    // quotes, backslash and line break, together with non-ASCII letters and a trailing space that
    // trimming would lose.
    const QString text = QStringLiteral("a,b; c=d \"q\" @x \\ äß\ttab\nline ");
    WriteRegBool(QStringLiteral("Settings"), QStringLiteral("B"), true);
    WriteRegInteger(QStringLiteral("Settings"), QStringLiteral("I"), -7);
    // The smallest value has only its top bit set, so a store that kept just the low 32 bits would
    // give back 0.
    WriteRegInt64(QStringLiteral("Settings"), QStringLiteral("Q"), std::numeric_limits<std::int64_t>::min());
    WriteRegFloat(QStringLiteral("Settings"), QStringLiteral("F"), 95.25);
    WriteRegDateTime(QStringLiteral("Settings"), QStringLiteral("D"), 45000.123456789);
    WriteRegString(QStringLiteral("Settings"), QStringLiteral("S"), text);

    EXPECT_TRUE(ReadRegBool(QStringLiteral("Settings"), QStringLiteral("B"), false));
    EXPECT_EQ(ReadRegInteger(QStringLiteral("Settings"), QStringLiteral("I"), 0), -7);
    EXPECT_EQ(ReadRegInt64(QStringLiteral("Settings"), QStringLiteral("Q"), 0),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ReadRegFloat(QStringLiteral("Settings"), QStringLiteral("F"), 0), 95.25);
    // Compared exactly, not within a tolerance: the date has to come back as the same double,
    // which rounded decimal text would not ensure.
    EXPECT_EQ(ReadRegDateTime(QStringLiteral("Settings"), QStringLiteral("D"), 0), 45000.123456789);
    EXPECT_EQ(ReadRegString(QStringLiteral("Settings"), QStringLiteral("S"), QString()), text);
}

TEST_F(StoreTest, ValuesAreTaggedWithTheirTypeInTheirSectionGroup)
{
    WriteRegInteger(QStringLiteral("Settings"), QStringLiteral("Duration"), 5);
    WriteRegFloat(QStringLiteral("Settings"), QStringLiteral("Similarity"), 1.0);
    WriteRegString(QStringLiteral("FiltFolders"), QStringLiteral("0"), QStringLiteral("/p/"));
    // Written at the base key itself, outside any section. QSettings puts such values in the INI
    // group [General], which is checked below.
    TSettingsStore(RegistryPath).WriteString(QStringLiteral("MRU1"), QStringLiteral("x.kelda"));

    const QByteArray ini = storeText();
    EXPECT_TRUE(ini.contains("[Settings]"));
    EXPECT_TRUE(ini.contains("Duration=dword:5"));
    // The eight bytes of the double in little-endian order as hex: 1.0 is 0x3FF0000000000000, so
    // the bytes f0 and 3f come last.
    EXPECT_TRUE(ini.contains("Similarity=binary:000000000000f03f"));
    EXPECT_TRUE(ini.contains("[FiltFolders]"));
    EXPECT_TRUE(ini.contains("[General]"));
    EXPECT_TRUE(ini.contains("MRU1=sz:x.kelda"));
}

TEST_F(StoreTest, MissingSectionReadsDefaultsAndCreatesNothing)
{
    EXPECT_TRUE(ReadRegBool(QStringLiteral("Nowhere"), QStringLiteral("B"), true));
    EXPECT_EQ(ReadRegInteger(QStringLiteral("Nowhere"), QStringLiteral("I"), 42), 42);
    EXPECT_EQ(ReadRegInt64(QStringLiteral("Nowhere"), QStringLiteral("Q"), -1), -1);
    EXPECT_EQ(ReadRegFloat(QStringLiteral("Nowhere"), QStringLiteral("F"), 2.5), 2.5);
    EXPECT_EQ(ReadRegString(QStringLiteral("Nowhere"), QStringLiteral("S"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Deleting from a section that doesn't exist must neither raise an error nor create the
    // section on the way.
    DeleteRegValue(QStringLiteral("Nowhere"), QStringLiteral("S"));
    DeleteRegSectionValues(QStringLiteral("Nowhere"));
    EXPECT_FALSE(TSettingsStore(key("Nowhere")).KeyExists());
    EXPECT_FALSE(storeText().contains("Nowhere"));
}

TEST_F(StoreTest, AnyNonZeroWordIsTrueAndTrueIsWrittenAsOne)
{
    // As a signed number this is -1, so a test for "equals 1" or "greater than 0" would read it
    // wrongly as false.
    TSettingsStore(key("Settings")).WriteDWord(QStringLiteral("Flag"), 0xFFFFFFFFu);
    const bool flag = ReadRegBool(QStringLiteral("Settings"), QStringLiteral("Flag"), false);
    EXPECT_TRUE(flag);
    WriteRegBool(QStringLiteral("Settings"), QStringLiteral("Flag"), flag);
    EXPECT_EQ(TSettingsStore(key("Settings")).ReadDWord(QStringLiteral("Flag")), 1u);
}

// One pairing of a stored kind with the kind of helper that then reads it. Stored picks the write
// in the first switch of the test, Read the checks in the second.
struct TWrongTypeCase
{
    const char* Name;
    TStoreValueType Stored;
    TStoreValueType Read;
};

// Takes the parameter through WithParamInterface because StoreTest already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class WrongTypeTest : public StoreTest, public testing::WithParamInterface<TWrongTypeCase>
{};

TEST_P(WrongTypeTest, ReadsTheDefaultUntilRewritten)
{
    TSettingsStore store(key("Settings"));
    const QString name = QStringLiteral("V");
    switch (GetParam().Stored) {
    case svtString:
        // The text looks like a number on purpose: a helper that converted it would return 12
        // instead of the default 7.
        store.WriteString(name, QStringLiteral("12"));
        break;
    case svtDWord:
        store.WriteDWord(name, 12);
        break;
    case svtBinary:
        // Carries the binary kind but only four bytes, while a double needs eight. The length has
        // to be checked as well as the kind.
        store.WriteBinary(name, QByteArray(4, '\x01'));
        break;
    default:
        // FAIL returns from the test body, so an unhandled kind never reaches the reads below.
        FAIL();
    }
    const QString s = QStringLiteral("Settings");
    switch (GetParam().Read) {
    case svtDWord:
        EXPECT_EQ(ReadRegInteger(s, name, 7), 7);
        EXPECT_TRUE(ReadRegBool(s, name, true));
        // The write replaces the kind along with the value, so the same name is readable as a
        // number from here on.
        WriteRegInteger(s, name, 3);
        EXPECT_EQ(ReadRegInteger(s, name, 7), 3);
        break;
    case svtBinary:
        EXPECT_EQ(ReadRegFloat(s, name, 7.5), 7.5);
        // Dates share the binary form with floats, so both helpers have to fall back to their own
        // default here.
        EXPECT_EQ(ReadRegDateTime(s, name, 8.5), 8.5);
        WriteRegFloat(s, name, 3.5);
        EXPECT_EQ(ReadRegFloat(s, name, 7.5), 3.5);
        break;
    case svtString:
        EXPECT_EQ(ReadRegString(s, name, QStringLiteral("def")), QStringLiteral("def"));
        WriteRegString(s, name, QStringLiteral("now"));
        EXPECT_EQ(ReadRegString(s, name, QStringLiteral("def")), QStringLiteral("now"));
        break;
    default:
        FAIL();
    }
}

constexpr TWrongTypeCase WrongTypeCases[] = {
    {"TextReadAsInteger", svtString, svtDWord},
    {"TextReadAsFloat", svtString, svtBinary},
    {"WordReadAsText", svtDWord, svtString},
    {"WordReadAsFloat", svtDWord, svtBinary},
    {"FourByteBinaryReadAsFloat", svtBinary, svtBinary},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrongTypeTest, testing::ValuesIn(WrongTypeCases), CaseName);

TEST_F(StoreTest, HandEditedValuesWithoutTagReadAsMissing)
{
    {
        // Lives in its own block so that its destructor writes the values to the file before the
        // helpers read them.
        QSettings raw(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvane"),
                      QStringLiteral("Orvalis"));
        raw.setValue(QStringLiteral("Settings/Plain"), QStringLiteral("5"));
        // The tag is right but what follows is not a number, so the tag alone must not be enough
        // to accept a value.
        raw.setValue(QStringLiteral("Settings/BadWord"), QStringLiteral("dword:five"));
        // A single wrong digit, the g, spoils the value. QByteArray::fromHex skips characters that
        // aren't hex, so relying on it alone would yield a number instead of the default 9.
        raw.setValue(QStringLiteral("Settings/BadHex"), QStringLiteral("binary:0g00000000000000"));
    }
    EXPECT_EQ(ReadRegInteger(QStringLiteral("Settings"), QStringLiteral("Plain"), 9), 9);
    EXPECT_EQ(ReadRegString(QStringLiteral("Settings"), QStringLiteral("Plain"), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(ReadRegInteger(QStringLiteral("Settings"), QStringLiteral("BadWord"), 9), 9);
    EXPECT_EQ(ReadRegFloat(QStringLiteral("Settings"), QStringLiteral("BadHex"), 9), 9);
}

TEST_F(StoreTest, EmptyTextIsATextAndTextEndsAtNul)
{
    // A null QString is stored as an empty text. Reading it must give that empty text and not the
    // default "d", which is kept for missing values.
    WriteRegString(QStringLiteral("Settings"), QStringLiteral("Empty"), QString());
    EXPECT_EQ(ReadRegString(QStringLiteral("Settings"), QStringLiteral("Empty"), QStringLiteral("d")),
              QString());
    WriteRegString(QStringLiteral("Settings"), QStringLiteral("Nul"),
                   QStringLiteral("ab") + QChar(u'\0') + "cd");
    EXPECT_EQ(ReadRegString(QStringLiteral("Settings"), QStringLiteral("Nul"), QString()),
              QStringLiteral("ab"));
}

TEST_F(StoreTest, SixtyFourBitValuesKeepTheirHighHalfAndOlderWordsSignExtend)
{
    // 5 GiB is 0x140000000, more than 32 bits hold. Without the high half it would come back as
    // 0x40000000, which is 1 GiB.
    const std::int64_t fiveGiB = std::int64_t(5) << 30;
    WriteRegInt64(QStringLiteral("Settings"), QStringLiteral("Size"), fiveGiB);
    EXPECT_EQ(ReadRegInt64(QStringLiteral("Settings"), QStringLiteral("Size"), 0), fiveGiB);
    // The 64-bit value is not cut down to fit: the 32-bit reader treats it as another kind and
    // returns its default.
    EXPECT_EQ(ReadRegInteger(QStringLiteral("Settings"), QStringLiteral("Size"), -3), -3);
    WriteRegInteger(QStringLiteral("Settings"), QStringLiteral("Old"), -2);
    // The 32-bit word for -2 is 0xFFFFFFFE. Widened without its sign it would read as 4294967294.
    EXPECT_EQ(ReadRegInt64(QStringLiteral("Settings"), QStringLiteral("Old"), 0), -2);
}

TEST_F(StoreTest, SectionValuesGoButSubSectionsStay)
{
    for (const char* name : {"0", "1", "2"})
        WriteRegString(QStringLiteral("QuickCheckFolders"), QString::fromLatin1(name), QStringLiteral("/x/"));
    // The backslash in the section name makes Inner a section nested in QuickCheckFolders, which
    // the deletion below has to spare.
    WriteRegString(QStringLiteral("QuickCheckFolders\\Inner"), QStringLiteral("keep"), QStringLiteral("y"));
    // Uses the name "0" a second time, in another section, to show that the deletion goes by
    // section and not by value name alone.
    WriteRegString(QStringLiteral("Settings"), QStringLiteral("0"), QStringLiteral("other section"));

    DeleteRegSectionValues(QStringLiteral("QuickCheckFolders"));

    EXPECT_TRUE(TSettingsStore(key("QuickCheckFolders")).ValueNames().isEmpty());
    EXPECT_EQ(ReadRegString(QStringLiteral("QuickCheckFolders\\Inner"), QStringLiteral("keep"), QString()),
              QStringLiteral("y"));
    EXPECT_EQ(ReadRegString(QStringLiteral("Settings"), QStringLiteral("0"), QString()),
              QStringLiteral("other section"));

    DeleteRegValue(QStringLiteral("Settings"), QStringLiteral("0"));
    EXPECT_EQ(ReadRegString(QStringLiteral("Settings"), QStringLiteral("0"), QStringLiteral("gone")),
              QStringLiteral("gone"));
}

TEST_F(StoreTest, KeysOutsideTheBaseHoldNothingAndRefuseWrites)
{
    // Reading from a key outside the base quietly finds nothing, but writing there throws, so a
    // value can't be lost unnoticed.
    TSettingsStore outside(QStringLiteral("\\Software\\Other\\Settings"));
    EXPECT_FALSE(outside.ReadString(QStringLiteral("x")).has_value());
    EXPECT_THROW(outside.WriteString(QStringLiteral("x"), QStringLiteral("y")), TSettingsStoreError);
    // The base is matched without regard to case, with or without the outer backslashes.
    TSettingsStore(QStringLiteral("software\\quorvane\\orvalis\\Settings"))
        .WriteDWord(QStringLiteral("x"), 4);
    // Reading through the usual helper proves that the differently spelled key reached the very
    // same section.
    EXPECT_EQ(ReadRegInteger(QStringLiteral("Settings"), QStringLiteral("x"), 0), 4);
}

TEST_F(StoreTest, RefusedWriteRaisesAndNamesTheValue)
{
    // Has to be a named object: a temporary would be destroyed at the end of this statement and
    // unblock the store before the write.
    const RefusingStore refusing;
    try {
        WriteRegInteger(QStringLiteral("Settings"), QStringLiteral("Duration"), 3);
        FAIL() << "the write looked saved";
    } catch (const TSettingsStoreError& error) {
        EXPECT_NE(std::string(error.what()).find("Duration"), std::string::npos);
    }
    EXPECT_THROW(WriteRegString(QStringLiteral("Settings"), QStringLiteral("S"), QStringLiteral("x")),
                 TSettingsStoreError);
    // The value was never stored, so there is nothing to delete and the blocked file must not
    // matter.
    EXPECT_NO_THROW(DeleteRegValue(QStringLiteral("Settings"), QStringLiteral("S")));
}

// A refused write says why, with the system's own words, as well as which value and file.
TEST_F(StoreTest, RefusedWriteGivesTheReason)
{
    struct TCase
    {
        const char* Name;
        // Block puts the obstacle in place just before the write and Unblock removes it just
        // after, so each case leaves the path free for the next.
        std::function<void()> Block;
        std::function<void()> Unblock;
        // A piece of the system's own error text, searched for within the message, so it has to
        // match that wording exactly.
        const char* Reason;
    };
    const QString file = storeFile();
    const QString folder = QFileInfo(file).absolutePath();
    const TCase cases[] = {
        {"fileIsAFolder",
         [&] {
             QFile::remove(file);
             QDir().mkpath(file + QStringLiteral("/blocked"));
         },
         [&] { QDir(file).removeRecursively(); }, "Is a directory"},
        {"folderIsAFile",
         [&] {
             // The whole folder is replaced by a plain file of the same name, so the store's path
             // runs through something that is not a directory.
             QDir(folder).removeRecursively();
             QFile plain(folder);
             ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
         },
         [&] { QFile::remove(folder); }, "Not a directory"},
    };
    std::vector<TCase> all(std::begin(cases), std::end(cases));
    // A folder without write permission refuses the new file beside the store; root it does not
    // stop, so that case is seen as an ordinary user.
    if (::geteuid() != 0)
        all.push_back({"folderIsReadOnly",
                       [&] {
                           // The case before this one ends with the folder removed, so it has to
                           // be made again.
                           QDir().mkpath(folder);
                           QFile store(file);
                           // Append creates the store file if it is missing and keeps its content
                           // if it exists.
                           ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Append));
                           store.close();
                           // Mode 0500 lets the owner list and enter the folder but not create
                           // files in it. The store file's own permissions are left alone, so the
                           // refusal comes from the folder.
                           ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0500), 0);
                       },
                       [&] { ::chmod(QFile::encodeName(folder).constData(), 0700); }, "Permission denied"});
    for (const TCase& c : all) {
        c.Block();
        std::string message;
        try {
            WriteRegInteger(QStringLiteral("Settings"), QStringLiteral("Duration"), 3);
        } catch (const TSettingsStoreError& error) {
            message = error.what();
        }
        // Comes before the checks because ASSERT_FALSE leaves the test at once, which would
        // otherwise leave the folder blocked for later tests.
        c.Unblock();
        ASSERT_FALSE(message.empty()) << c.Name << ": the write looked saved";
        EXPECT_NE(message.find("\"Duration\""), std::string::npos) << c.Name << ": " << message;
        EXPECT_NE(message.find(file.toStdString()), std::string::npos) << c.Name << ": " << message;
        EXPECT_NE(message.find(c.Reason), std::string::npos) << c.Name << ": " << message;
    }
    // Unblocked, the same write goes through.
    EXPECT_NO_THROW(WriteRegInteger(QStringLiteral("Settings"), QStringLiteral("Duration"), 3));
    EXPECT_EQ(ReadRegInteger(QStringLiteral("Settings"), QStringLiteral("Duration"), 0), 3);
    RunAgainAsAnOrdinaryUser();
}

} // namespace
