// The file-action group box: its controls write the settings, and Perform runs the chosen
// action on the checked images of real files through its warnings, taking handled images out
// of the results.
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/projectreader.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "tests/testsupport.h"
#include "ui/controls/buttonedit.h"
#include "ui/deletefilesform.h"
#include "ui/fileactionbox.h"
#include "ui/yesnoform.h"
#include "uitestutils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Builds a small result set over real files in a temporary folder and lets a TFileActionBox act on
// it. A test first adds images and groups to m_finder, then sets m_settings, and only then makes a
// box, which gets plain pointers to both. The fixture owns them, so a box local to a test body or
// helper is gone before they are. Perform opens modal windows that block the click, so a test that
// expects one starts its timer before clicking. Results are then checked both on disk and in
// m_finder.
class FileActionBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stored settings are cleared before the settings object is made, so that leftovers of
        // an earlier test cannot be picked up while it is built.
        ClearUserSettings();
        m_settings = std::make_unique<TSettings>();
        // QTemporaryDir replaces the XXXXXX with a unique ending and removes the folder when it is
        // destroyed, so tests never meet each other's files.
        m_dir = std::make_unique<QTemporaryDir>(TestHomeDir() + "actionbox-XXXXXX");
        m_folder = m_dir->path() + "/";
        // Message boxes are recorded instead of shown. A test that expects none checks that
        // m_messages is empty, which also prints the text of an unexpected one.
        SetMessageBoxHook([this](TMessageBoxKind, const QString&, const QString& text, QObject*) {
            m_messages << text;
            return false;
        });
    }
    // The hook set in SetUp captures this fixture, which gtest destroys after the test, so it has
    // to be replaced before then.
    void TearDown() override { SetMessageBoxHook({}); }

    // Writes the relative name as the file's content, so a test can later tell which file lies at
    // a path: "one/b.jpg" holds those 9 bytes. The returned pointer belongs to m_finder.Images and
    // dangles once Perform has taken the image out of the results.
    TPyxImage* AddImage(const QString& name, std::uint8_t check)
    {
        const QString full = m_folder + "scan/" + name;
        // NAME may contain subfolders, and QFile::open does not create missing ones.
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        // Closing flushes the bytes, so the file is complete on disk before the image is made from
        // its path.
        file.close();
        m_finder.Images.push_back(std::make_unique<TPyxImage>(full, 0, 0));
        m_finder.Images.back()->CheckState = check;
        return m_finder.Images.back().get();
    }
    // The group receives plain pointers; m_finder.Images keeps owning the images. The members keep
    // the order given here, which tests use when they index a group.
    void AddGroup(std::initializer_list<TPyxImage*> members)
    {
        m_finder.Groups.push_back(std::make_unique<TPyxGroup>());
        // The size is read after the push, so IDs run from 1: the first group gets 1, the second
        // 2.
        m_finder.Groups.back()->ID = static_cast<std::int32_t>(m_finder.Groups.size());
        for (TPyxImage* image : members)
            m_finder.Groups.back()->Add(image);
    }

    // Perform set to ACTION into a new folder "dest/", the files side by side, with no warning
    // asked; the folder.
    QString ActIntoDestinationWithoutWarnings(TPerformAction action)
    {
        const QString dest = m_folder + "dest/";
        QDir().mkpath(dest);
        m_settings->PerformAction = action;
        m_settings->MoveToFolder = dest;
        // Side by side means that "scan/one/b.jpg" arrives as "dest/b.jpg". Files of one test
        // therefore need different bare names, even when they come from different folders.
        m_settings->KeepFolderStructure = false;
        // ClickPerform has no timer that answers questions, so a warning left on would keep its
        // click waiting in the modal loop.
        m_settings->ShowMoveWarning = false;
        m_settings->ShowDelWholeGroupWarning = false;
        return dest;
    }

    // A click on Perform of a box on the engine's results.
    void ClickPerform()
    {
        TFileActionBox box;
        box.SetEngine(&m_finder, m_settings.get());
        // The button stays disabled after SetEngine, and a simulated click on a disabled button
        // does nothing, so it is enabled by hand.
        box.PerformActionButton->setEnabled(true);
        QTest::mouseClick(box.PerformActionButton, Qt::LeftButton);
    }

    // Perform on FINDER's checked images with the warnings answered as set; the messages of the
    // progress window once the run is over.
    QString PerformAndReadMessages(TPyxFinder& finder)
    {
        TFileActionBox box;
        box.SetEngine(&finder, m_settings.get());
        box.PerformActionButton->setEnabled(true);
        QString memo;
        QTimer timer;
        // Armed before the click below, because that click returns only when the modal window has
        // closed. The callback returns false to be called again for a later look and true when it
        // has finished.
        WhenModal(timer, [&](QWidget* modal) {
            auto* form = qobject_cast<TDeleteFilesForm*>(modal);
            // While the run is still going the window is left alone, so the memo is read only
            // after the last message has been written.
            if (form == nullptr || form->Running())
                return false;
            memo = form->ErrorMemo->toPlainText();
            // With the run over, this click ends the progress window and so lets the click on
            // Perform return.
            QTest::mouseClick(form->StopButton, Qt::LeftButton);
            return true;
        });
        QTest::mouseClick(box.PerformActionButton, Qt::LeftButton);
        return memo;
    }

    std::unique_ptr<TSettings> m_settings;
    TPyxFinder m_finder;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends with a slash, so that relative names can be appended directly.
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
    // The settings are filled in before this call because it is what carries them into the
    // controls.
    box.SetEngine(&m_finder, m_settings.get());
    EXPECT_EQ(box.title(), " Delete, Move or Copy Files ");
    EXPECT_EQ(box.PerformActionComboBox->currentText(), "Copy Checked Files");
    EXPECT_EQ(box.MoveToFolder->text(), "/some/where/");
    EXPECT_FALSE(box.KeepFolderStructure->isChecked());
    EXPECT_TRUE(box.DeleteEmptyFolders->isChecked());
    EXPECT_FALSE(box.PerformActionButton->isEnabled());

    // From here on the direction is reversed: a change in a control must reach m_settings at once,
    // without a separate save step.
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
    // The check states 1 and 2 both count as checked, so b, c and d make the "3 checked files" of
    // the first question. Group {a, b} keeps a, while group {c, d} is checked as a whole and
    // brings up the second question.
    TPyxImage* a = AddImage("one/a.jpg", 0);
    TPyxImage* b = AddImage("one/b.jpg", 1);
    TPyxImage* c = AddImage("two/c.jpg", 2);
    TPyxImage* d = AddImage("two/d.jpg", 2);
    AddGroup({a, b});
    AddGroup({c, d});
    // Only "scan/" itself is a scan folder. Its subfolder "two" may therefore be removed once it
    // is empty.
    m_finder.Folders.push_back({m_folder + "scan/", 0});
    const QString dest = m_folder + "dest/";
    QDir().mkpath(dest);
    m_settings->PerformAction = paMove;
    m_settings->MoveToFolder = dest;
    m_settings->KeepFolderStructure = false;
    m_settings->DeleteEmptyFolders = true;
    m_settings->ShowMoveWarning = true;
    m_settings->ShowDelWholeGroupWarning = true;

    TFileActionBox box;
    box.SetEngine(&m_finder, m_settings.get());
    box.PerformActionButton->setEnabled(true);
    // The spy is connected before the click and expects one signal for the whole run, not one for
    // each of the three moved files.
    QSignalSpy changed(&box, &TFileActionBox::ResultsChanged);
    QStringList questions;
    QTimer timer;
    // Other modal windows, such as the progress window, fail the cast and are passed over. The
    // watch ends after the second question.
    WhenModal(timer, [&](QWidget* modal) {
        auto* question = qobject_cast<TYesNoForm*>(modal);
        if (question == nullptr)
            return false;
        questions << question->Memo->toPlainText();
        // Not every question has this check box, so the pointer can be null. It is ticked before
        // Yes is pressed, since that press ends the question; ShowMoveWarning must be off
        // afterwards.
        if (question->DontAskAgain != nullptr)
            question->DontAskAgain->setChecked(true);
        QTest::mouseClick(question->YesButton, Qt::LeftButton);
        return questions.size() == 2;
    });
    QTest::mouseClick(box.PerformActionButton, Qt::LeftButton);

    ASSERT_EQ(questions.size(), 2);
    EXPECT_TRUE(questions[0].contains("Move 3 checked files")) << questions[0].toStdString();
    EXPECT_TRUE(questions[1].contains(m_folder + "scan/two/d.jpg")) << questions[1].toStdString();
    EXPECT_FALSE(m_settings->ShowMoveWarning);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(QFile::exists(m_folder + "scan/one/a.jpg"));
    for (const char* name : {"b.jpg", "c.jpg", "d.jpg"})
        EXPECT_TRUE(QFile::exists(dest + name)) << name;
    // Both files of "two" were moved, so the folder went as well; "one" still holds a.jpg and
    // stays.
    EXPECT_FALSE(QFileInfo::exists(m_folder + "scan/two"));
    EXPECT_TRUE(QFileInfo::exists(m_folder + "scan/one"));
    // The three moved images have left the results and group {c, d} went with them. Group {a, b}
    // stays although only a is left in it. The pointer comparison shows that the surviving record
    // is the same object.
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
    // ShowMoveWarning governs deleting too: with paDelete it still brings up the question that is
    // answered No below.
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
        QTest::mouseClick(question->NoButton, Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(box.PerformActionButton, Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(QFile::exists(m_folder + "scan/b.jpg"));
    EXPECT_EQ(m_finder.Images.size(), 2u);
    // No was pressed without ticking the "don't ask again" box, so the warning must stay on for
    // the next run.
    EXPECT_TRUE(m_settings->ShowMoveWarning);
}

TEST_F(FileActionBoxTest, MoveWithoutDestinationIsRefused)
{
    TPyxImage* a = AddImage("a.jpg", 2);
    AddGroup({a});
    m_settings->PerformAction = paMove;
    m_settings->MoveToFolder.clear();
    ClickPerform();
    // The refusal arrives as a message box, which the hook caught, and not as a Yes/No question.
    // Only one word is compared, so the rest of the text may change.
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].contains("destination"));
    EXPECT_TRUE(QFile::exists(m_folder + "scan/a.jpg"));
}

// A copy takes nothing away, so it asks neither the move warning nor the whole-group one, even
// when every file of a group is checked.
TEST_F(FileActionBoxTest, ACopyAsksNothing)
{
    TPyxImage* a = AddImage("one/a.jpg", 0);
    TPyxImage* b = AddImage("one/b.jpg", 2);
    // c and d carry different check states, yet both count as checked. Their group is thus checked
    // as a whole, the case that makes a move ask its second question.
    TPyxImage* c = AddImage("two/c.jpg", 2);
    TPyxImage* d = AddImage("two/d.jpg", 1);
    AddGroup({a, b});
    AddGroup({c, d});
    const QString dest = m_folder + "dest/";
    QDir().mkpath(dest);
    m_settings->PerformAction = paCopy;
    m_settings->MoveToFolder = dest;
    m_settings->KeepFolderStructure = false;
    // Both warnings are on, so the silence checked below can only come from the action being a
    // copy.
    m_settings->ShowMoveWarning = true;
    m_settings->ShowDelWholeGroupWarning = true;
    TFileActionBox box;
    box.SetEngine(&m_finder, m_settings.get());
    box.PerformActionButton->setEnabled(true);
    QStringList questions;
    QTimer timer;
    // A question that does appear is recorded and answered No, so the test fails with its text
    // instead of hanging. The callback never reports that it is done, because the watch must last
    // for the whole run; hence the explicit stop after the click.
    WhenModal(timer, [&](QWidget* modal) {
        if (auto* question = qobject_cast<TYesNoForm*>(modal)) {
            questions << question->Memo->toPlainText();
            QTest::mouseClick(question->NoButton, Qt::LeftButton);
        }
        return false;
    });
    QTest::mouseClick(box.PerformActionButton, Qt::LeftButton);
    timer.stop();

    EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
    for (const char* name : {"b.jpg", "c.jpg", "d.jpg"})
        EXPECT_TRUE(QFile::exists(dest + name)) << name;
    // Copied images stay in the results, so the count is still four.
    EXPECT_EQ(m_finder.Images.size(), 4u);
}

// "Move/delete sidecar files together with images": on, the files beside a checked image that
// have its name and a sidecar extension go with it, except files of the results that are not
// checked; off, none goes.
struct TSidecarCase
{
    const char* Name;
    bool Enabled;
};

constexpr TSidecarCase SidecarCases[] = {
    {"On", true},
    {"Off", false},
};

// WithParamInterface is added instead of TestWithParam because the fixture already derives from
// ::testing::Test, and a second such base would be ambiguous.
class PerformSidecarTest : public FileActionBoxTest, public ::testing::WithParamInterface<TSidecarCase>
{};

TEST_P(PerformSidecarTest, FollowTheirImageButNeverTakeAnUncheckedResult)
{
    TPyxImage* a = AddImage("one/a.jpg", 0);
    TPyxImage* b = AddImage("one/b.jpg", 2);
    // An unchecked file of the results with the checked image's name and a sidecar extension.
    TPyxImage* bPng = AddImage("one/b.png", 0);
    // A checked image whose own extension is in the sidecar list. It has to move in both cases, as
    // an image and not as a companion of another file.
    TPyxImage* c = AddImage("one/c.png", 2);
    AddGroup({a, b});
    AddGroup({bPng, c});
    const QString xmp = m_folder + "scan/one/b.xmp";
    // The .xmp file lies on disk only and is not part of the results, so nothing but the sidecar
    // setting decides whether it moves.
    WriteTestFile(xmp, "tags of b");
    const QString dest = ActIntoDestinationWithoutWarnings(paMove);
    m_settings->EnableSidecars = GetParam().Enabled;
    // With .png in the list, b.png matches b.jpg by name and extension. Only its being an
    // unchecked result keeps it in place.
    m_settings->SetSidecarExts(".xmp|.png");
    ClickPerform();

    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(dest + "b.jpg"));
    EXPECT_TRUE(QFile::exists(dest + "c.png"));
    // The content is the file's own relative name, which proves that the original is still there.
    EXPECT_EQ(ReadTestFile(m_folder + "scan/one/b.png"), "one/b.png");
    EXPECT_FALSE(QFile::exists(dest + "b.png"));
    // The sidecar must be in exactly one place: with the setting on it is at the destination and
    // gone from the source, with it off the other way round.
    EXPECT_EQ(QFile::exists(dest + "b.xmp"), GetParam().Enabled);
    EXPECT_EQ(QFile::exists(xmp), !GetParam().Enabled);
}

INSTANTIATE_TEST_SUITE_P(Sidecars, PerformSidecarTest, ::testing::ValuesIn(SidecarCases), CaseName);

// "Delete empty folders" never takes away a scan folder, even one the action emptied.
TEST_F(FileActionBoxTest, AScanFolderTheActionEmptiesStays)
{
    TPyxImage* a = AddImage("one/a.jpg", 0);
    TPyxImage* c = AddImage("two/c.jpg", 2);
    TPyxImage* b = AddImage("one/b.jpg", 0);
    TPyxImage* d = AddImage("two/d.jpg", 2);
    AddGroup({a, c});
    AddGroup({b, d});
    m_finder.Folders.push_back({m_folder + "scan/one/", 0});
    // Here "two" is itself a scan folder. In the earlier move test only its parent was one, and
    // there the emptied "two" was removed.
    m_finder.Folders.push_back({m_folder + "scan/two/", 0});
    const QString dest = ActIntoDestinationWithoutWarnings(paMove);
    m_settings->DeleteEmptyFolders = true;
    ClickPerform();

    EXPECT_TRUE(QFile::exists(dest + "c.jpg"));
    EXPECT_TRUE(QFile::exists(dest + "d.jpg"));
    // Checked before the emptiness below, since QDir::isEmpty also returns true for a folder that
    // does not exist.
    EXPECT_TRUE(QFileInfo(m_folder + "scan/two").isDir());
    EXPECT_TRUE(QDir(m_folder + "scan/two").isEmpty());
}

// A checked copy that was changed after the scan (edited at the same size, grown, or replaced by
// another file) is not deleted, trashed, moved or copied: it keeps its row and is listed, and
// the other checked file of its group is handled as usual.
struct TChangedCase
{
    const char* Name;
    TPerformAction Action;
    enum TChange
    {
        // The three changes leave different traces: only a later write time, only another size
        // with the old write time, or a different file of the same size and a later time under the
        // old name.
        SameSizeNewTime,
        SizeChanged,
        Replaced,
    } Change;
};

// Four actions times three changes give twelve cases, so a check skipped for one action or one
// kind of change shows up by name.
const TChangedCase ChangedCases[] = {
    {"TrashSameSizeNewTime", paDeleteToRecycleBin, TChangedCase::SameSizeNewTime},
    {"TrashSizeChanged", paDeleteToRecycleBin, TChangedCase::SizeChanged},
    {"TrashReplaced", paDeleteToRecycleBin, TChangedCase::Replaced},
    {"DeleteSameSizeNewTime", paDelete, TChangedCase::SameSizeNewTime},
    {"DeleteSizeChanged", paDelete, TChangedCase::SizeChanged},
    {"DeleteReplaced", paDelete, TChangedCase::Replaced},
    {"MoveSameSizeNewTime", paMove, TChangedCase::SameSizeNewTime},
    {"MoveSizeChanged", paMove, TChangedCase::SizeChanged},
    {"MoveReplaced", paMove, TChangedCase::Replaced},
    {"CopySameSizeNewTime", paCopy, TChangedCase::SameSizeNewTime},
    {"CopySizeChanged", paCopy, TChangedCase::SizeChanged},
    {"CopyReplaced", paCopy, TChangedCase::Replaced},
};

class ChangedSinceScanTest : public FileActionBoxTest, public ::testing::WithParamInterface<TChangedCase>
{};

// Sets both the access and the write time, to the nanosecond. The function returns void because
// ASSERT_EQ needs that; a failure leaves only this helper, and the calling test goes on.
void SetWriteTime(const QString& name, const timespec& time)
{
    const timespec times[2] = {time, time};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(name).constData(), times, 0), 0);
}

TEST_P(ChangedSinceScanTest, TheChangedFileIsLeftAndListed)
{
    const TChangedCase& c = GetParam();
    TPyxImage* kept = AddImage("one/a.jpg", 0);
    TPyxImage* changed = AddImage("one/b.jpg", 2);
    TPyxImage* other = AddImage("one/c.jpg", 2);
    AddGroup({kept, changed, other});
    // The names are copied before the run because Perform may destroy the image records, after
    // which FullName could no longer be called.
    const QString changedName = changed->FullName();
    const QString otherName = other->FullName();
    struct stat scanned
    {};
    // Read before the edit, so that the time the file had when its record was made can be put back
    // or moved on.
    ASSERT_EQ(::stat(QFile::encodeName(changedName).constData(), &scanned), 0);
    timespec later = scanned.st_mtim;
    // Ten seconds make the difference clear even on file systems that store times coarsely.
    later.tv_sec += 10;
    QByteArray edited;
    switch (c.Change) {
    case TChangedCase::SameSizeNewTime:
        edited = "two/b.jpg"; // the same length as "one/b.jpg"
        WriteTestFile(changedName, edited);
        // Set explicitly because the rewrite may come so soon after the file was created that both
        // get the same time.
        SetWriteTime(changedName, later);
        break;
    case TChangedCase::SizeChanged:
        edited = "one/b.jpg and more";
        WriteTestFile(changedName, edited);
        // The old time is put back, so the size, 18 bytes instead of 9, has to give the change
        // away.
        SetWriteTime(changedName, scanned.st_mtim);
        break;
    case TChangedCase::Replaced:
        edited = "new/b.jpg";
        WriteTestFile(m_folder + "new.jpg", edited);
        SetWriteTime(m_folder + "new.jpg", later);
        // POSIX rename replaces an existing target in one step, so the name now leads to another
        // file. QFile::rename would refuse because the target exists. The new content again has 9
        // bytes.
        ASSERT_EQ(::rename(QFile::encodeName(m_folder + "new.jpg").constData(),
                           QFile::encodeName(changedName).constData()),
                  0);
        break;
    }
    const QString dest = ActIntoDestinationWithoutWarnings(c.Action);

    const QString memo = PerformAndReadMessages(m_finder);

    // Both delete actions, to the recycle bin and for good, share the word "deleting".
    const char* verb = c.Action == paMove ? "moving" : c.Action == paCopy ? "copying" : "deleting";
    // The whole memo is compared, so the other checked file must not have added a line.
    EXPECT_EQ(memo,
              changedName + QStringLiteral(": The file changed since the scan; scan again before %1 it.")
                                .arg(QLatin1String(verb)));
    EXPECT_EQ(ReadTestFile(changedName), edited);
    EXPECT_FALSE(QFileInfo::exists(dest + "b.jpg"));
    // The other checked file was handled; the changed one keeps its record and row.
    EXPECT_EQ(QFileInfo::exists(otherName), c.Action == paCopy);
    if (c.Action == paMove || c.Action == paCopy) {
        EXPECT_EQ(ReadTestFile(dest + "c.jpg"), "one/c.jpg");
    }
    // Only addresses are compared and the pointer is not followed, so the search is valid even if
    // the record were gone.
    const bool changedStays = std::any_of(m_finder.Images.begin(), m_finder.Images.end(),
                                          [&](const auto& image) { return image.get() == changed; });
    EXPECT_TRUE(changedStays);
    // A copy keeps all three images; the other actions take c.jpg out and leave the unchecked
    // a.jpg and the changed b.jpg.
    EXPECT_EQ(m_finder.Images.size(), c.Action == paCopy ? 3u : 2u);
}

INSTANTIATE_TEST_SUITE_P(Actions, ChangedSinceScanTest, ::testing::ValuesIn(ChangedCases), CaseName);

// A project reopened after a file was edited brings that file back unchecked; checked again by
// hand, it is still not the picture the scan grouped, and Perform leaves it.
TEST_F(FileActionBoxTest, AFileChangedBeforeItsProjectWasReopenedIsLeftWhenCheckedAgain)
{
    TPyxImage* kept = AddImage("one/a.jpg", 0);
    TPyxImage* changed = AddImage("one/b.jpg", 2);
    AddGroup({kept, changed});
    const QString changedName = changed->FullName();
    // Taken before the edit, so the project describes the file as it was scanned, with b.jpg
    // checked.
    const QByteArray bytes = ProjectFileBytes(m_finder, QStringLiteral("Default"));
    struct stat scanned
    {};
    ASSERT_EQ(::stat(QFile::encodeName(changedName).constData(), &scanned), 0);
    WriteTestFile(changedName, "two/b.jpg");
    timespec later = scanned.st_mtim;
    later.tv_sec += 10;
    SetWriteTime(changedName, later);

    TPyxFinder reopened;
    TProject project;
    QString error;
    // The project is read from the bytes in memory; this test writes no file under the name passed
    // here.
    ASSERT_TRUE(LoadProjectBytes(bytes, m_folder + "p.kelda", reopened, project, error))
        << error.toStdString();
    ASSERT_EQ(reopened.Groups.size(), 1u);
    // The second member of the group, as the order given to AddGroup survives saving and loading.
    TPyxImage* again = (*reopened.Groups[0])[1];
    ASSERT_EQ(again->FullName(), changedName);
    EXPECT_EQ(again->CheckState, icsUnchecked);
    // Without this Perform would skip the file as unchecked, and the test would not reach the
    // comparison with the scan.
    again->CheckState = icsUserChecked;

    m_settings->PerformAction = paDelete;
    m_settings->ShowMoveWarning = false;
    m_settings->ShowDelWholeGroupWarning = false;
    // Runs on the reopened results; m_finder still holds the records made before the edit.
    const QString memo = PerformAndReadMessages(reopened);

    EXPECT_EQ(memo, changedName +
                        QStringLiteral(": The file changed since the scan; scan again before deleting it."));
    EXPECT_EQ(ReadTestFile(changedName), "two/b.jpg");
}

} // namespace
