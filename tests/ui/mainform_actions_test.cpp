// The main window's file commands after a real scan: Perform moves the checked copies and the
// grid follows, the commands that need results once every row has gone, Rename from the grid's
// menu, the about box from the Help menu, and the right panel collapsing on its splitter.
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/storage.h"
#include "tests/testsupport.h"
#include "tests/ui/mainformfixture.h"
#include "ui/aboutform.h"
#include "ui/autocheckpanel.h"
#include "ui/controls/buttonedit.h"
#include "ui/controls/whispersplitter.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/fileactionbox.h"
#include "ui/mainform.h"
#include "ui/renamefileform.h"
#include "ui/yesnoform.h"
#include "uitestutils.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <string>

namespace {

// Drives the finished main window through clicks and menu actions and compares three things
// afterwards: the files on disk, the finder's groups and images, and the grid. Commands that open
// a modal window do not return until it closes, so WhenModal is armed with a handler before the
// command is triggered. The tests on files first call ScanFolderWithCopies, which leaves two
// groups with one checked copy in each; the window tests need no scan.
class MainFormActionsTest : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        TMainFormFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
        // asked for here before Settings is used.
        if (HasFatalFailure())
            return;
        // The caches go to the temporary folder, which is deleted together with the fixture.
        Settings->CacheFolder = dir.path() + "/caches/";
        QDir().mkpath(Settings->CacheFolder);
    }

    // Scans a folder of distinct pictures and two exact copies; the copies end up checked.
    void ScanFolderWithCopies()
    {
        folder = dir.path() + "/photos/";
        // Qualified because this method hides the fixture's one of the same name; without the
        // class name it would not find the version with three arguments.
        ASSERT_NO_FATAL_FAILURE(TMainFormFixture::ScanFolderWithCopies(folder, 8, 500));
        ASSERT_EQ(Finder->Groups.size(), 2u);
    }

    int CheckedCount() const
    {
        // Any state other than 0 counts, whether the check came from the program or from the user.
        int n = 0;
        for (const auto& group : Finder->Groups)
            for (const TPyxImage* image : *group)
                n += image->CheckState != 0;
        return n;
    }

    QTemporaryDir dir{TestHomeDir() + "mainform-actions-XXXXXX"};
    QString folder;
};

TEST_F(MainFormActionsTest, PerformMovesTheCheckedCopiesAndTheGridFollows)
{
    ScanFolderWithCopies();
    auto* box = form->findChild<TFileActionBox*>("FileActionBox");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->PerformActionButton->isEnabled());
    ASSERT_EQ(CheckedCount(), 2);
    const QString dest = dir.path() + "/moved/";
    QDir().mkpath(dest);
    box->PerformActionComboBox->setCurrentIndex(2);
    box->MoveToFolder->setText(dest);
    box->KeepFolderStructure->setChecked(false);
    EXPECT_EQ(Settings->PerformAction, paMove);

    PerformAnsweringYes(*box);

    EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 10);
    // Both groups kept their original; what is left of each is a group of one or none.
    int rows = 0;
    for (const auto& group : Finder->Groups)
        rows += group->Count();
    EXPECT_EQ(form->DupGrid->Model()->rowCount(), rows);
    EXPECT_EQ(CheckedCount(), 0);
    for (const auto& image : Finder->Images)
        EXPECT_TRUE(QFile::exists(image->FullName())) << image->FullName().toStdString();
    EXPECT_TRUE(form->windowTitle().endsWith(" *"));
    // The progress window has gone by itself; the status line still says what was done.
    EXPECT_EQ(form->StatusText->text(), "2 files moved.");
}

// A copy changes no result, and the status line still says what it did.
TEST_F(MainFormActionsTest, PerformCopyTellsInTheStatusLineWhatItDid)
{
    ScanFolderWithCopies();
    auto* box = form->findChild<TFileActionBox*>("FileActionBox");
    ASSERT_NE(box, nullptr);
    const QString dest = dir.path() + "/copied/";
    QDir().mkpath(dest);
    box->PerformActionComboBox->setCurrentIndex(3);
    box->MoveToFolder->setText(dest);
    box->KeepFolderStructure->setChecked(false);
    const int rows = form->DupGrid->Model()->rowCount();

    PerformAnsweringYes(*box);

    EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 12);
    EXPECT_EQ(form->DupGrid->Model()->rowCount(), rows);
    EXPECT_EQ(form->StatusText->text(), "2 files copied.");
}

TEST_F(MainFormActionsTest, RenameFromTheGridMenu)
{
    ScanFolderWithCopies();
    const TPyxImage* image = form->DupGrid->Model()->ImageAt(0);
    ASSERT_NE(image, nullptr);
    const QString old = image->FullName();
    form->DupGrid->selectRow(0);
    QTimer timer;
    WhenModal(timer, [](QWidget* modal) {
        auto* rename = qobject_cast<TRenameFileForm*>(modal);
        if (rename == nullptr)
            return false;
        rename->NewFileName->setText("renamed");
        QTest::mouseClick(rename->OKButton, Qt::LeftButton);
        return true;
    });
    form->DupGrid->RenameMenu->trigger();
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_EQ(form->DupGrid->Model()->ImageAt(0)->FileName, "renamed.png");
    EXPECT_TRUE(QFile::exists(folder + "renamed.png"));

    // Two rows selected: nothing happens.
    form->DupGrid->selectionModel()->select(form->DupGrid->Model()->index(1, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    bool asked = false;
    QTimer second;
    WhenModal(second, [&](QWidget* modal) {
        asked = true;
        modal->close();
        return true;
    });
    form->DupGrid->RenameMenu->trigger();
    // The dialog would open inside the command, as the rename above did; whatever the command
    // put off is served too before the check.
    ASSERT_TRUE(ServePostedEvents());
    EXPECT_FALSE(asked);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainFormActionsTest, RenameMovesTheCacheEntriesOnAWorker)
{
    ScanFolderWithCopies();
    // Scanned again with the default cache, which then holds every file.
    form->DBComboBox->setCurrentIndex(form->DBComboBox->findText("Default"));
    QTest::mouseClick(form->StartScanToolButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return !form->ScanRunning() && form->ActionStartScan->isEnabled(); }));
    ASSERT_TRUE(TStorage::FilesExist("Default"));
    boxes.clear();
    form->DupGrid->selectRow(0);
    const QString old = form->DupGrid->Model()->ImageAt(0)->FullName();
    QTimer timer;
    WhenModal(timer, [](QWidget* modal) {
        auto* rename = qobject_cast<TRenameFileForm*>(modal);
        if (rename == nullptr)
            return false;
        rename->NewFileName->setText("renamed");
        QTest::mouseClick(rename->OKButton, Qt::LeftButton);
        return true;
    });
    form->DupGrid->RenameMenu->trigger();
    // The file and its row have the new name at once; the cache follows on a worker, and
    // nothing that opens the cache can start meanwhile.
    const QString renamed = QFileInfo(old).absolutePath() + "/renamed.png";
    EXPECT_TRUE(QFile::exists(renamed));
    EXPECT_EQ(form->DupGrid->Model()->ImageAt(0)->FullName(), renamed);
    ASSERT_TRUE(form->CacheUpdating());
    EXPECT_FALSE(form->DupGrid->isEnabled());
    EXPECT_FALSE(form->ActionStartScan->isEnabled());
    EXPECT_FALSE(form->ActionOptions->isEnabled());
    EXPECT_EQ(form->StatusText->text(), "Updating the signature cache...");
    ASSERT_TRUE(WaitUntil([this] { return !form->CacheUpdating(); }));
    EXPECT_TRUE(form->DupGrid->isEnabled());
    EXPECT_TRUE(form->ActionStartScan->isEnabled());
    EXPECT_TRUE(form->StatusText->text().isEmpty());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" / ").toStdString();

    TStorage cache("Default");
    const std::int32_t thumb = Settings->GetThumbSize();
    EXPECT_NE(cache.Find(renamed, thumb, ivNormal), nullptr);
    const THashImage* before = cache.Find(old, thumb, ivNormal);
    EXPECT_TRUE(before == nullptr || before->FileSize == 0);
}

// Whether each command that needs results can be used: "1" or "0" for Autocheck (the command,
// its tool button and the panel's button), Quick Check (command and tool button) and Perform.
std::string ResultCommandStates(const TMainForm& form)
{
    std::string states;
    for (const QWidget* control : {static_cast<const QWidget*>(form.AutoCheckToolButton),
                                   static_cast<const QWidget*>(form.AutoCheckPanel->AutoCheckButton),
                                   static_cast<const QWidget*>(form.QuickCheckToolButton),
                                   static_cast<const QWidget*>(form.FileActionBox->PerformActionButton)})
        states += control->isEnabled() ? '1' : '0';
    states += form.AutoCheckAction->isEnabled() ? '1' : '0';
    states += form.QuickCheckAction->isEnabled() ? '1' : '0';
    return states;
}

enum TEveryRowGone
{
    rgRescanFindsNothing,
    rgPerformMovesEveryFile,
    rgDeleteFromDiskTakesEveryRow,
    rgRemoveFromListTakesEveryRow,
};

struct TEveryRowGoneCase
{
    const char* Name;
    TEveryRowGone How;
};

class EveryRowGoneTest : public MainFormActionsTest, public ::testing::WithParamInterface<TEveryRowGoneCase>
{};

// Once the grid is empty, the commands that work on results cannot be used until there are
// results again, however the rows went.
TEST_P(EveryRowGoneTest, LeavesTheCommandsThatNeedResultsDisabled)
{
    ScanFolderWithCopies();
    ASSERT_EQ(form->DupGrid->Model()->rowCount(), 4);
    ASSERT_EQ(ResultCommandStates(*form), "111111");
    switch (GetParam().How) {
    case rgRescanFindsNothing:
        for (const char* name : {"a copy.png", "b copy.png"})
            ASSERT_TRUE(QFile::remove(folder + name));
        QTest::mouseClick(form->StartScanToolButton, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([this] { return !form->ScanRunning() && form->ActionStartScan->isEnabled(); }));
        break;
    case rgPerformMovesEveryFile: {
        for (const auto& image : Finder->Images)
            image->CheckState = icsUserChecked;
        form->DupGrid->RefreshCheckStates();
        const QString dest = dir.path() + "/moved/";
        QDir().mkpath(dest);
        form->FileActionBox->PerformActionComboBox->setCurrentIndex(2);
        form->FileActionBox->MoveToFolder->setText(dest);
        form->FileActionBox->KeepFolderStructure->setChecked(false);
        PerformAnsweringYes(*form->FileActionBox);
        EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 4);
        break;
    }
    case rgDeleteFromDiskTakesEveryRow:
        form->DupGrid->selectAll();
        form->DupGrid->DeleteFromDiskMenu->trigger();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 8);
        break;
    case rgRemoveFromListTakesEveryRow:
        form->DupGrid->selectAll();
        form->DupGrid->RemoveFromListMenu->trigger();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 12);
        break;
    }
    EXPECT_EQ(form->DupGrid->Model()->rowCount(), 0);
    EXPECT_EQ(ResultCommandStates(*form), "000000");
}

const TEveryRowGoneCase EveryRowGoneCases[] = {
    {"rescan_finds_nothing", rgRescanFindsNothing},
    {"perform_moves_every_file", rgPerformMovesEveryFile},
    {"delete_from_disk_takes_every_row", rgDeleteFromDiskTakesEveryRow},
    {"remove_from_list_takes_every_row", rgRemoveFromListTakesEveryRow},
};

INSTANTIATE_TEST_SUITE_P(Results, EveryRowGoneTest, ::testing::ValuesIn(EveryRowGoneCases), CaseName);

TEST_F(MainFormActionsTest, AboutBoxAndCollapsibleRightPanel)
{
    bool shown = false;
    QTimer timer;
    WhenModal(timer, [&](QWidget* modal) {
        auto* about = qobject_cast<TAboutForm*>(modal);
        if (about == nullptr)
            return false;
        shown = true;
        QTest::mouseClick(about->CloseButton, Qt::LeftButton);
        return true;
    });
    form->MenuHelpAbout->trigger();
    EXPECT_TRUE(shown);

    TWhisperSplitter* splitter = form->Splitter;
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->Control(), form->RightPanel);
    EXPECT_EQ(splitter->GripCount(), 20);
    TWhisperSplitterHandle* handle = splitter->ControlHandle();
    ASSERT_NE(handle, nullptr);
    // Read before the first click, as the second one has to bring back exactly this size;
    // collapsed, the panel keeps one pixel.
    const int open = splitter->PanelSize();
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, handle->height() / 2));
    EXPECT_EQ(splitter->PanelSize(), 1);
    QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(handle->width() / 2, handle->height() / 2));
    EXPECT_EQ(splitter->PanelSize(), open);
}

} // namespace
