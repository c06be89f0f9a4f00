// The results grid's disk and desktop commands on a real scan: Delete from Disk moves the
// selected files to the trash and only their rows leave, a file that cannot be trashed stays
// listed with its reason, and Properties falls back to our dialog where no file manager
// answers on the session bus.
#include "core/filetimehelper.h"
#include "core/fileutils.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "tests/testsupport.h"
#include "tests/ui/mainformfixture.h"
#include "ui/deletefilesform.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/filepropertiesform.h"
#include "ui/mainform.h"
#include "uitestutils.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

class MainFormGridCommandsTest : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        TMainFormFixture::SetUp();
        if (HasFatalFailure())
            return;
        Settings->CacheFolder = dir.path() + "/caches/";
        QDir().mkpath(Settings->CacheFolder);
    }

    // Distinct pictures and two pairs of exact copies: two groups of two.
    void ScanFolderWithCopies()
    {
        folder = dir.path() + "/photos/";
        ASSERT_NO_FATAL_FAILURE(TMainFormFixture::ScanFolderWithCopies(folder, 6, 700));
        ASSERT_EQ(Finder->Groups.size(), 2u);
        ASSERT_EQ(Rows(), 4);
        // Exactly the groups as they are: no single-file groups dropped behind the test's back.
        Settings->RemoveSingleFileGroups = false;
    }

    int Rows() const { return form->DupGrid->Model()->rowCount(); }

    int RowOf(const QString& name) const
    {
        for (int row = 0; row < Rows(); ++row)
            if (form->DupGrid->Model()->ImageAt(row)->FileName == name)
                return row;
        return -1;
    }

    bool InEngine(const QString& name) const
    {
        for (const auto& image : Finder->Images)
            if (image->FileName == name)
                return true;
        return false;
    }

    void SelectNames(const QStringList& names)
    {
        form->DupGrid->clearSelection();
        for (const QString& name : names) {
            const int row = RowOf(name);
            ASSERT_GE(row, 0) << name.toStdString();
            form->DupGrid->selectionModel()->setCurrentIndex(form->DupGrid->Model()->index(row, 1),
                                                             QItemSelectionModel::Select |
                                                                 QItemSelectionModel::Rows);
        }
    }

    static QString TrashFiles()
    {
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash/files/";
    }

    QTemporaryDir dir{TestHomeDir() + "mainform-gridcommands-XXXXXX"};
    QString folder;
};

TEST_F(MainFormGridCommandsTest, DeleteFromDiskMovesTheSelectedFileToTheTrashAndItsRowLeaves)
{
    ScanFolderWithCopies();
    // The trash lies in this program's private data folder, never in a user's.
    ASSERT_TRUE(TrashFiles().startsWith(TestHomeDir()));

    // A whole group selected: the question says so; No leaves files and rows alone.
    SelectNames({"a.png", "a copy.png"});
    answer = false;
    form->DupGrid->DeleteFromDiskMenu->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("2 selected files to the trash")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Every file of group")) << boxes[0].toStdString();
    EXPECT_TRUE(QFile::exists(folder + "a.png"));
    EXPECT_TRUE(QFile::exists(folder + "a copy.png"));
    EXPECT_EQ(Rows(), 4);

    // One copy, Yes: it is in the trash (with its info record), and only its row went.
    // A manual check elsewhere, to see that the check states survive the refill.
    std::map<QString, int> states;
    for (const auto& image : Finder->Images) {
        if (image->FileName == "b.png")
            image->CheckState = icsUserChecked;
        states[image->FileName] = image->CheckState;
    }
    SelectNames({"a copy.png"});
    answer = true;
    boxes.clear();
    form->DupGrid->DeleteFromDiskMenu->trigger();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(folder + "a copy.png")) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("Every file of group"));
    EXPECT_FALSE(QFile::exists(folder + "a copy.png"));
    EXPECT_TRUE(QFile::exists(TrashFiles() + "a copy.png"));
    EXPECT_TRUE(QFile::exists(TrashFiles() + "../info/a copy.png.trashinfo"));
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(RowOf("a copy.png"), -1);
    EXPECT_FALSE(InEngine("a copy.png"));
    EXPECT_GE(RowOf("a.png"), 0);
    // The rows that stayed kept their check states, and a row is selected again.
    for (const auto& image : Finder->Images)
        EXPECT_EQ(image->CheckState, states[image->FileName]) << image->FileName.toStdString();
    states.erase("a copy.png");
    EXPECT_EQ(Finder->Images.size(), states.size());
    EXPECT_GE(form->DupGrid->SelectedRow(), 0);
    EXPECT_TRUE(form->windowTitle().endsWith(" *"));
    // The progress window has gone by itself; the status line still says what was done.
    EXPECT_EQ(form->StatusText->text(), "1 file moved to the trash.");
    // Nothing else left the disk.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 9);
}

TEST_F(MainFormGridCommandsTest, AFileThatCannotBeTrashedKeepsItsRowAndItsReasonIsListed)
{
    ScanFolderWithCopies();
    // Gone since the scan: the trash cannot take it.
    ASSERT_TRUE(QFile::remove(folder + "b copy.png"));
    SelectNames({"a copy.png", "b copy.png"});

    QString memo;
    QString summary;
    QTimer timer;
    WhenModal(timer, [&](QWidget* modal) {
        auto* progress = qobject_cast<TDeleteFilesForm*>(modal);
        if (progress == nullptr || progress->Running())
            return false;
        memo = progress->ErrorMemo->toPlainText();
        summary = progress->StatusLabel->text();
        QTest::mouseClick(progress->StopButton, Qt::LeftButton);
        return true;
    });
    form->DupGrid->DeleteFromDiskMenu->trigger();
    timer.stop();

    EXPECT_TRUE(memo.contains(folder + "b copy.png")) << memo.toStdString();
    EXPECT_TRUE(memo.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << memo.toStdString();
    EXPECT_FALSE(memo.contains("a copy.png")) << memo.toStdString();
    EXPECT_TRUE(summary.contains("1 failed")) << summary.toStdString();
    EXPECT_EQ(form->StatusText->text(), "1 file moved to the trash. 1 failed.");
    EXPECT_TRUE(QFile::exists(TrashFiles() + "a copy.png"));
    EXPECT_EQ(RowOf("a copy.png"), -1);
    EXPECT_GE(RowOf("b copy.png"), 0);
    EXPECT_TRUE(InEngine("b copy.png"));
    EXPECT_EQ(Rows(), 3);
}

TEST_F(MainFormGridCommandsTest, PropertiesWithoutAFileManagerShowsOurDialog)
{
    // No session bus at all, so certainly no file manager on it.
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ScanFolderWithCopies();
    SelectNames({"b.png"});
    const TPyxImage* image = form->DupGrid->CurrentImage();
    ASSERT_NE(image, nullptr);
    const std::int64_t size = QFileInfo(folder + "b.png").size();
    const TFileTime time = ReadFileTimes(folder + "b.png")->LastWrite;

    struct TSeen
    {
        QString Name, Folder, Size, Dimensions, Date, Note;
        bool NoteShown = false;
    };
    auto open = [&] {
        TSeen seen;
        QTimer timer;
        WhenModal(timer, [&](QWidget* modal) {
            auto* properties = qobject_cast<TFilePropertiesForm*>(modal);
            if (properties == nullptr)
                return false;
            seen = {properties->FileNameLabel->text(), properties->FolderLabel->text(),
                    properties->SizeLabel->text(),     properties->DimensionsLabel->text(),
                    properties->DateLabel->text(),     properties->NoteLabel->text(),
                    properties->NoteLabel->isVisible()};
            QTest::mouseClick(properties->CloseButton, Qt::LeftButton);
            return true;
        });
        form->DupGrid->PropertiesMenu->trigger();
        return seen;
    };

    const TSeen seen = open();
    EXPECT_EQ(seen.Name, "b.png");
    EXPECT_EQ(seen.Folder, folder);
    EXPECT_TRUE(seen.Size.startsWith(ByteSizeText(size))) << seen.Size.toStdString();
    EXPECT_EQ(seen.Dimensions, "200x150");
    EXPECT_EQ(seen.Date, TFileTimeHelper::ToLocalString(time));
    EXPECT_FALSE(seen.NoteShown);

    // Gone since the scan: the scan's values, and the dialog says the file is gone.
    ASSERT_TRUE(QFile::remove(folder + "b.png"));
    const TSeen gone = open();
    EXPECT_EQ(gone.Name, "b.png");
    EXPECT_TRUE(gone.Size.startsWith(ByteSizeText(image->FileSize)));
    EXPECT_TRUE(gone.NoteShown);
    EXPECT_TRUE(gone.Note.contains("no longer exists")) << gone.Note.toStdString();
    EXPECT_TRUE(boxes.isEmpty());
}

} // namespace
