// The file-action group box: its controls write the settings, and Perform runs the chosen
// action on the checked images of real files through its warnings, taking handled images out
// of the results.
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "tests/testsupport.h"
#include "ui/controls/buttonedit.h"
#include "ui/fileactionbox.h"
#include "ui/yesnoform.h"
#include "uitestutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Builds small files with matching records in a finder, sets an action in the settings and clicks
// Perform on the box under test. Plain message boxes are caught by a hook and collected in
// m_messages. The yes/no questions are real modal forms, which a timer set up before the click has
// to answer. The outcome is then read from the disk, the finder and the settings.
class FileActionBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearUserSettings();
        // The user settings are cleared before this object is built, so nothing left by an earlier
        // test can reach it.
        m_settings = std::make_unique<TSettings>();
        m_dir = std::make_unique<QTemporaryDir>(TestHomeDir() + "actionbox-XXXXXX");
        m_folder = m_dir->path() + "/";
        // The hook keeps the text and answers false in place of a box that would wait for a user.
        SetMessageBoxHook([this](TMessageBoxKind, const QString&, const QString& text, QObject*) {
            m_messages << text;
            return false;
        });
    }
    // The hook captures this fixture, so it has to be taken out before the fixture is destroyed.
    void TearDown() override { SetMessageBoxHook({}); }

    // The name may hold a subfolder: "one/a.jpg" becomes scan/one/a.jpg under the temporary
    // folder. The file contains its own name as text, not picture data. The finder owns the
    // record, so the returned pointer is good only until the finder drops it.
    TPyxImage* AddImage(const QString& name, std::uint8_t check)
    {
        const QString full = m_folder + "scan/" + name;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        file.close();
        m_finder.Images.push_back(std::make_unique<TPyxImage>(full, 0, 0));
        m_finder.Images.back()->CheckState = check;
        return m_finder.Images.back().get();
    }
    void AddGroup(std::initializer_list<TPyxImage*> members)
    {
        m_finder.Groups.push_back(std::make_unique<TPyxGroup>());
        // The size is taken after the push, so the IDs start at 1.
        m_finder.Groups.back()->ID = static_cast<std::int32_t>(m_finder.Groups.size());
        for (TPyxImage* image : members)
            m_finder.Groups.back()->Add(image);
    }

    std::unique_ptr<TSettings> m_settings;
    TPyxFinder m_finder;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QStringList m_messages;
};

TEST_F(FileActionBoxTest, ControlsShowAndWriteTheSettings)
{
    m_settings->PerformAction = paCopy;
    m_settings->MoveToFolder = "/some/where/";
    m_settings->KeepFolderStructure = false;
    m_settings->DeleteEmptyFolders = true;
    TFileActionBox box;
    box.SetEngine(&m_finder, m_settings.get());
    EXPECT_EQ(box.title(), " Delete, Move or Copy Files ");
    EXPECT_EQ(box.PerformActionComboBox->currentText(), "Copy Checked Files");
    EXPECT_EQ(box.MoveToFolder->text(), "/some/where/");
    EXPECT_FALSE(box.KeepFolderStructure->isChecked());
    EXPECT_TRUE(box.DeleteEmptyFolders->isChecked());
    // With an empty finder the button is disabled, which is why the tests that click it enable it
    // themselves.
    EXPECT_FALSE(box.PerformActionButton->isEnabled());

    // Index 1 stands for paDelete, and each change below must reach the settings without a further
    // confirming step.
    box.PerformActionComboBox->setCurrentIndex(1);
    EXPECT_EQ(m_settings->PerformAction, paDelete);
    box.MoveToFolder->setText("/other/");
    EXPECT_EQ(m_settings->MoveToFolder, "/other/");
    box.KeepFolderStructure->setChecked(true);
    EXPECT_TRUE(m_settings->KeepFolderStructure);
    box.DeleteEmptyFolders->setChecked(false);
    EXPECT_FALSE(m_settings->DeleteEmptyFolders);
}

TEST_F(FileActionBoxTest, PerformMovesCheckedFilesAfterTheWarnings)
{
    // One image is unchecked and three are checked, with states 1 and 2 both counting. The second
    // group is checked as a whole, which brings up the second warning.
    TPyxImage* a = AddImage("one/a.jpg", 0);
    TPyxImage* b = AddImage("one/b.jpg", 1);
    TPyxImage* c = AddImage("two/c.jpg", 2);
    TPyxImage* d = AddImage("two/d.jpg", 2);
    AddGroup({a, b});
    AddGroup({c, d});
    m_finder.Folders.push_back({m_folder + "scan/", 0});
    const QString dest = m_folder + "dest/";
    QDir().mkpath(dest);
    m_settings->PerformAction = paMove;
    m_settings->MoveToFolder = dest;
    // Without the folder structure the files land directly in the destination: scan/two/c.jpg
    // becomes dest/c.jpg.
    m_settings->KeepFolderStructure = false;
    m_settings->DeleteEmptyFolders = true;
    m_settings->ShowMoveWarning = true;
    m_settings->ShowDelWholeGroupWarning = true;

    TFileActionBox box;
    box.SetEngine(&m_finder, m_settings.get());
    box.PerformActionButton->setEnabled(true);
    QSignalSpy changed(&box, &TFileActionBox::ResultsChanged);
    QStringList questions;
    QTimer timer;
    // This must be in place before the click, which does not return while a question is open.
    // Returning false keeps the watch going, so the callback answers the first question and ends
    // with the second.
    WhenModal(timer, [&](QWidget* modal) {
        auto* question = qobject_cast<TYesNoForm*>(modal);
        if (question == nullptr)
            return false;
        questions << question->Memo->toPlainText();
        // The tick box is optional in the form, hence the null test.
        if (question->DontAskAgain != nullptr)
            question->DontAskAgain->setChecked(true);
        QTest::mouseClick(question->YesButton, Qt::LeftButton);
        return questions.size() == 2;
    });
    QTest::mouseClick(box.PerformActionButton, Qt::LeftButton);

    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains("Move 3 checked files")) << questions[0].toStdString();
    // The second question names a file of the group that would vanish entirely.
    EXPECT_TRUE(questions[1].contains(m_folder + "scan/two/d.jpg")) << questions[1].toStdString();
    // The tick together with Yes switches the warning off for later runs.
    EXPECT_FALSE(m_settings->ShowMoveWarning);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(QFile::exists(m_folder + "scan/one/a.jpg"));
    for (const char* name : {"b.jpg", "c.jpg", "d.jpg"})
        EXPECT_TRUE(QFile::exists(dest + name)) << name;
    // The folder two lost both its files and is removed as empty, while one still holds a.jpg and
    // stays.
    EXPECT_FALSE(QFileInfo::exists(m_folder + "scan/two"));
    EXPECT_TRUE(QFileInfo::exists(m_folder + "scan/one"));
    // Of four records only the unchecked one remains. The group of c and d is gone, and the group
    // of a and b is kept although it has a single member left.
    ASSERT_EQ(m_finder.Images.size(), 1u);
    EXPECT_EQ(m_finder.Images[0].get(), a);
    ASSERT_EQ(m_finder.Groups.size(), 1u);
    EXPECT_EQ(m_finder.Groups[0]->Count(), 1);
}

TEST_F(FileActionBoxTest, NoToTheWarningTouchesNothing)
{
    TPyxImage* a = AddImage("a.jpg", 0);
    TPyxImage* b = AddImage("b.jpg", 2);
    AddGroup({a, b});
    m_settings->PerformAction = paDelete;
    m_settings->ShowMoveWarning = true;
    TFileActionBox box;
    box.SetEngine(&m_finder, m_settings.get());
    box.PerformActionButton->setEnabled(true);
    QSignalSpy changed(&box, &TFileActionBox::ResultsChanged);
    QTimer timer;
    WhenModal(timer, [&](QWidget* modal) {
        auto* question = qobject_cast<TYesNoForm*>(modal);
        if (question == nullptr)
            return false;
        // The form is answered without ticking anything, so the warning setting checked at the end
        // must still be on.
        QTest::mouseClick(question->NoButton, Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(box.PerformActionButton, Qt::LeftButton);
    // No signal may be sent, since a listener would refresh results that did not change.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(QFile::exists(m_folder + "scan/b.jpg"));
    EXPECT_EQ(m_finder.Images.size(), 2u);
    EXPECT_TRUE(m_settings->ShowMoveWarning);
}

TEST_F(FileActionBoxTest, MoveWithoutDestinationIsRefused)
{
    TPyxImage* a = AddImage("a.jpg", 2);
    AddGroup({a});
    m_settings->PerformAction = paMove;
    m_settings->MoveToFolder.clear();
    TFileActionBox box;
    box.SetEngine(&m_finder, m_settings.get());
    box.PerformActionButton->setEnabled(true);
    // No timer is set up here: the refusal must arrive as a plain message through the hook, before
    // any yes/no question could open and wait.
    QTest::mouseClick(box.PerformActionButton, Qt::LeftButton);
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains("destination"));
    EXPECT_TRUE(QFile::exists(m_folder + "scan/a.jpg"));
}

} // namespace
