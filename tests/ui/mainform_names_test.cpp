// The window on a folder with five byte copies of one photo, two of them under names that are
// not UTF-8 and decode to the same text as a third, valid name: the scan summary names the two
// it could not carry, and a file action on the group touches only the files it lists.
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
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

#include <cstdio>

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

} // namespace
