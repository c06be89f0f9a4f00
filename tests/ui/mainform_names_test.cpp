// The window on a folder with five byte copies of one photo, two of them under names that are
// not UTF-8 and decode to the same text as a third, valid name: the scan summary names the two
// it could not carry, and a file action on the group touches only the files it lists.
#include "core/findfile.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "tests/ordinaryuser.h"
#include "tests/testsupport.h"
#include "tests/ui/mainformfixture.h"
#include "ui/fileactionbox.h"
#include "ui/mainform.h"
#include "ui/yesnoform.h"
#include "uitestutils.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

QByteArray ReadNative(const QByteArray& native)
{
    std::FILE* f = std::fopen(native.constData(), "rb");
    if (!f)
        return "<missing>";
    QByteArray bytes;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, qsizetype(n));
    std::fclose(f);
    return bytes;
}

class MainFormNamesTest : public TMainFormFixture
{
protected:
    void TearDown() override
    {
        TMainFormFixture::TearDown();
        // QTemporaryDir's clean-up cannot reach names that are not UTF-8.
        ::nftw(QFile::encodeName(dir.path()).constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    QTemporaryDir dir{TestHomeDir() + "names-XXXXXX"};
};

TEST_F(MainFormNamesTest, UnreadableNamesAreListedAndAFileActionTouchesOnlyTheOthers)
{
    const QString folder = dir.path() + "/photos/";
    QDir().mkpath(folder);
    ASSERT_TRUE(ShapesImage(31).save(folder + "photo.png"));
    const QByteArray photo = ReadNative(QFile::encodeName(folder + "photo.png"));
    const QByteArray base = QFile::encodeName(folder);
    // The valid name is what a lossy decoding makes of both bad names.
    const QByteArray decoy = base + "bad\xEF\xBF\xBD\xEF\xBF\xBD.png";
    const QByteArray bad1 = base + "bad\xFF\xFE.png";
    const QByteArray bad2 = base + "bad\xFE\xFF.png";
    for (const QByteArray& name : {QFile::encodeName(folder + "copy.png"), decoy, bad1, bad2}) {
        std::FILE* f = std::fopen(name.constData(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(photo.constData(), 1, std::size_t(photo.size()), f), std::size_t(photo.size()));
        std::fclose(f);
    }
    QStringList summary;
    form->ShowSummary = [&summary](const QStringList& lines) { summary = lines; };
    ASSERT_NO_FATAL_FAILURE(ScanFolder(folder));

    ASSERT_EQ(Finder->Groups.size(), 1u);
    QStringList names;
    for (TPyxImage* image : *Finder->Groups[0])
        names << image->FullName();
    names.sort();
    EXPECT_EQ(names, (QStringList{QFile::decodeName(decoy), folder + "copy.png", folder + "photo.png"}));
    const qsizetype heading = summary.indexOf("*** ERROR: Skipped, the name is not valid UTF-8:");
    ASSERT_GE(heading, 0) << summary.join('\n').toStdString();
    EXPECT_EQ(summary.mid(heading + 1, 3),
              (QStringList{folder + "bad\\xFE\\xFF.png", folder + "bad\\xFF\\xFE.png", QString()}));

    // Every file of the group goes; the two that never entered stay as they were.
    for (TPyxImage* image : *Finder->Groups[0])
        image->CheckState = icsUserChecked;
    auto* box = form->findChild<TFileActionBox*>("FileActionBox");
    ASSERT_NE(box, nullptr);
    box->PerformActionComboBox->setCurrentIndex(1);
    PerformAnsweringYes(*box);

    EXPECT_EQ(ReadNative(decoy), "<missing>");
    EXPECT_FALSE(QFile::exists(folder + "photo.png"));
    EXPECT_FALSE(QFile::exists(folder + "copy.png"));
    EXPECT_EQ(ReadNative(bad1), photo);
    EXPECT_EQ(ReadNative(bad2), photo);
}

// A folder the scan could not read is named in the summary under a heading of its own, with
// the reason, and the rest of the tree is scanned: made unreadable through the walk's seam (a
// mount gone bad, or a folder the user may not read, as for root no mode can make one), and
// by its mode when the test does not run as root; as root it runs once more as an ordinary
// user for that.
TEST_F(MainFormNamesTest, UnreadableFoldersAreListedWithTheReasonAndTheRestIsScanned)
{
    struct TCase
    {
        const char* Name;
        int FaultErrno; // 0: by the folder's mode
        const char* Reason;
    };
    std::vector<TCase> cases{{"failedMount", EIO, "Input/output error"},
                             {"noRightsSeam", EACCES, "Permission denied"}};
    if (::geteuid() != 0)
        cases.push_back({"noRightsMode", 0, "Permission denied"});
    const QString folder = dir.path() + "/tree/";
    const QString noread = folder + "noread/";
    QDir().mkpath(noread);
    ASSERT_TRUE(ShapesImage(41).save(folder + "photo.png"));
    ASSERT_TRUE(QFile::copy(folder + "photo.png", folder + "copy.png"));
    ASSERT_TRUE(QFile::copy(folder + "photo.png", noread + "inside.png"));
    QFile(folder + "empty.png").open(QIODevice::WriteOnly);
    ASSERT_EQ(::symlink("loop2.png", QFile::encodeName(folder + "loop1.png").constData()), 0);
    ASSERT_EQ(::symlink("loop1.png", QFile::encodeName(folder + "loop2.png").constData()), 0);
    QStringList summary;
    form->ShowSummary = [&summary](const QStringList& lines) { summary = lines; };
    for (const TCase& c : cases) {
        summary.clear();
        Finder->Folders.clear();
        if (c.FaultErrno != 0)
            TFindFile::ListingFaultHook = [&](const QString& walked) {
                return walked == noread ? c.FaultErrno : 0;
            };
        else
            ASSERT_EQ(::chmod(QFile::encodeName(noread).constData(), 0), 0);
        ScanFolder(folder);
        TFindFile::ListingFaultHook = {};
        ::chmod(QFile::encodeName(noread).constData(), 0755);

        ASSERT_EQ(Finder->Groups.size(), 1u) << c.Name;
        QStringList names;
        for (TPyxImage* image : *Finder->Groups[0])
            names << image->FullName();
        names.sort();
        EXPECT_EQ(names, (QStringList{folder + "copy.png", folder + "photo.png"})) << c.Name;
        const qsizetype heading = summary.indexOf("*** ERROR: Skipped, the folder cannot be read:");
        ASSERT_GE(heading, 0) << c.Name << "\n" << summary.join('\n').toStdString();
        EXPECT_EQ(summary.mid(heading + 1, 2), (QStringList{noread + " (" + c.Reason + ")", QString()}))
            << c.Name << "\n"
            << summary.join('\n').toStdString();
        // The empty file and the loop of links are skipped without a word.
        const QString text = summary.join('\n');
        EXPECT_FALSE(text.contains("empty.png")) << c.Name;
        EXPECT_FALSE(text.contains("loop")) << c.Name;
    }

    // Readable again: the copy inside is found, and the heading is gone.
    summary.clear();
    Finder->Folders.clear();
    ScanFolder(folder);
    ASSERT_EQ(Finder->Groups.size(), 1u);
    EXPECT_EQ(Finder->Groups[0]->Count(), 3);
    EXPECT_EQ(summary.indexOf("*** ERROR: Skipped, the folder cannot be read:"), -1)
        << summary.join('\n').toStdString();
    RunAgainAsAnOrdinaryUser();
}

} // namespace
