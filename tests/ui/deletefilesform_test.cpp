// The progress and messages window driven through a real run: a clean run closes by itself,
// failures stay listed with Close and Save Log, Stop ends the run with the rest untouched.
#include "core/fileactions.h"
#include "platform/posixfiles.h"
#include "tests/testsupport.h"
#include "ui/deletefilesform.h"
#include "uitestutils.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// Each test works in its own temporary folder, which QTemporaryDir deletes together with its
// contents when the fixture goes.
class DeleteFilesFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>(TestHomeDir() + "deleteform-XXXXXX");
        // Ends in "/" so that file names can simply be appended.
        m_folder = m_dir->path() + "/";
    }
    // Creates f0.jpg, f1.jpg and so on with one byte each and returns their paths in that order. A
    // count of 0 gives an empty list, which the status line cases use.
    QStringList Make(int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            files << m_folder + QStringLiteral("f%1.jpg").arg(i);
            QFile file(files.back());
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("x");
        }
        return files;
    }
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

TEST_F(DeleteFilesFormTest, CleanRunClosesByItself)
{
    const QStringList files = Make(20);
    TFileActionOptions options;
    options.Action = paDelete;
    TFileAction action(options, files);
    TDeleteFilesForm form(action, paDelete);
    EXPECT_EQ(form.windowTitle(), "Deleting...");
    EXPECT_FALSE(form.SaveLogButton->isEnabled());
    // Nothing clicks a button here, so exec can return only because the window closes itself.
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(action.Finished());
    EXPECT_EQ(action.DoneCount(), 20);
    EXPECT_EQ(form.ProgressBar->value(), 20);
    EXPECT_EQ(form.StatusLineText(), "20 files deleted.");
    EXPECT_TRUE(QDir(m_folder).entryList(QDir::Files).isEmpty());
}

TEST_F(DeleteFilesFormTest, FailuresStayListedUntilClosed)
{
    QStringList files = Make(3);
    // This file was never created, so deleting it fails. It stands second of four, so the run also
    // has to go on past a failure.
    files.insert(1, m_folder + "vanished.jpg");
    TFileActionOptions options;
    options.Action = paDelete;
    TFileAction action(options, files);
    TDeleteFilesForm form(action, paDelete);
    QString memo;
    bool saveEnabled = false;
    QString buttonText;
    QTimer timer;
    // The callback runs inside exec. It answers false while another window is modal or the run is
    // still going, and true once it has clicked.
    WhenModal(timer, [&](QWidget* modal) {
        if (modal != &form || form.Running())
            return false;
        // The texts are copied out before the click, as they were while the window stood open, and
        // checked after exec has returned.
        memo = form.ErrorMemo->toPlainText();
        saveEnabled = form.SaveLogButton->isEnabled();
        buttonText = form.StopButton->text();
        // The same button stops a run and, once the run has ended, closes the window; its text has
        // changed to "Close" by then.
        QTest::mouseClick(form.StopButton, Qt::LeftButton);
        return true;
    });
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_TRUE(memo.contains(m_folder + "vanished.jpg")) << memo.toStdString();
    // On Linux error 2 is ENOENT, no such file or directory.
    EXPECT_TRUE(memo.contains("(error 2)")) << memo.toStdString();
    // No line break means that the one failure takes one line, without an empty line after it.
    EXPECT_EQ(memo.count('\n'), 0);
    EXPECT_TRUE(saveEnabled);
    EXPECT_EQ(buttonText, "Close");
    EXPECT_TRUE(form.StatusLabel->text().contains("3 of 4")) << form.StatusLabel->text().toStdString();
    EXPECT_TRUE(form.StatusLabel->text().contains("1 failed"));
    EXPECT_EQ(form.StatusLineText(), "3 files deleted. 1 failed.");
    // The list of error codes must explain the code shown in the memo.
    EXPECT_TRUE(TDeleteFilesForm::ErrorCodesText().contains("2  "));
}

// The status line counts what was done, in the singular only for one file.
struct TStatusLineCase
{
    const char* Name;
    int Present;  // files there to delete
    int Vanished; // files gone before the run
    const char* Expected;
};

// Zero takes the plural like two does, and the "failed" part appears only when something failed.
constexpr TStatusLineCase StatusLineCases[] = {
    {"NoneDone", 0, 1, "0 files deleted. 1 failed."},
    {"OneDone", 1, 0, "1 file deleted."},
    {"TwoDone", 2, 0, "2 files deleted."},
};

class StatusLineTest : public DeleteFilesFormTest, public ::testing::WithParamInterface<TStatusLineCase>
{};

TEST_P(StatusLineTest, CountsWhatWasDone)
{
    QStringList files = Make(GetParam().Present);
    for (int i = 0; i < GetParam().Vanished; ++i)
        files << m_folder + QStringLiteral("vanished%1.jpg").arg(i);
    TFileActionOptions options;
    options.Action = paDelete;
    TFileAction action(options, files);
    TDeleteFilesForm form(action, paDelete);
    QTimer timer;
    // With a failure the window waits for this click. A clean run may close it first; exec returns
    // either way.
    WhenModal(timer, [&](QWidget* modal) {
        if (modal != &form || form.Running())
            return false;
        QTest::mouseClick(form.StopButton, Qt::LeftButton);
        return true;
    });
    form.exec();
    EXPECT_EQ(form.StatusLineText(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, StatusLineTest, ::testing::ValuesIn(StatusLineCases), CaseName);

// A run without failures that has something to say (here: the original of a move vanished while
// it was copied, so its copy is the file now) keeps its window open until the message is read.
TEST_F(DeleteFilesFormTest, ANoticeKeepsTheWindowOpen)
{
    struct stat home
    {};
    struct stat shm
    {};
    // Within one file system a move can be a plain rename, with no copy during which the original
    // could vanish. Different st_dev values show that the two folders lie on different file
    // systems.
    if (::stat(QFile::encodeName(m_folder).constData(), &home) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        home.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system at /dev/shm to move across";
    const QTemporaryDir dest(QStringLiteral("/dev/shm/nimbrel-notice-XXXXXX"));
    ASSERT_TRUE(dest.isValid());
    const QStringList files = Make(1);
    // Plays the other program: it deletes the name it is given, so the original is gone before the
    // move can remove it.
    NameRemovalHook = [](const QByteArray& name) { ::unlink(name.constData()); };
    TFileActionOptions options;
    options.Action = paMove;
    options.Destination = dest.path() + "/";
    // Without the folder structure the file lands directly in the destination, as the path in the
    // expected message shows.
    options.KeepFolderStructure = false;
    TFileAction action(options, files);
    TDeleteFilesForm form(action, paMove);
    QString memo;
    QTimer timer;
    WhenModal(timer, [&](QWidget* modal) {
        if (modal != &form || form.Running())
            return false;
        memo = form.ErrorMemo->toPlainText();
        QTest::mouseClick(form.StopButton, Qt::LeftButton);
        return true;
    });
    form.exec();
    // The hook is not local to this test, so left in place it would act on later ones too.
    NameRemovalHook = nullptr;
    // The move counts as done, not failed; the message alone keeps the window open.
    EXPECT_EQ(action.DoneCount(), 1);
    EXPECT_EQ(action.FailedCount(), 0);
    EXPECT_EQ(memo,
              files[0] +
                  ": The file was deleted or renamed by another program while it was moved. Its copy is " +
                  dest.path() + "/f0.jpg.");
}

// The worker is held after its first file until Stop has been clicked, so the stop is
// certain to come mid-run.
TEST_F(DeleteFilesFormTest, StopEndsTheRunAndTheRestIsUntouched)
{
    const QStringList files = Make(50);
    TFileActionOptions options;
    options.Action = paDelete;
    TFileAction action(options, files);
    // Both flags are atomic because the worker's hook and the window's timer use them from
    // different threads.
    std::atomic<bool> reached{false};
    std::atomic<bool> release{false};
    // Only index 0 waits. By the time the worker is let go, the stop has been asked for, so the
    // second file is not begun.
    action.AfterEachFile = [&](int index) {
        if (index != 0)
            return;
        reached = true;
        while (!release)
            std::this_thread::yield();
    };
    TDeleteFilesForm form(action, paDelete);
    bool closeRefused = false;
    QTimer timer;
    WhenModal(timer, [&](QWidget* modal) {
        if (modal != &form)
            return false;
        if (reached && !release) {
            // Closing during a run must be refused, which shows in the window still being visible.
            form.close();
            closeRefused = form.isVisible();
            // Stop has to come before the release. The other way round the worker could delete
            // more files first, and the counts of 1 and 49 would no longer be certain.
            QTest::mouseClick(form.StopButton, Qt::LeftButton);
            release = true;
            return false;
        }
        // The second click comes after the run has ended and closes the window, which lets exec
        // return.
        if (release && !form.Running()) {
            QTest::mouseClick(form.StopButton, Qt::LeftButton);
            return true;
        }
        return false;
    });
    form.exec();
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(action.Stopped());
    EXPECT_EQ(action.DoneCount(), 1);
    // 50 files less the one deleted before the stop.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files).size(), 49);
    EXPECT_TRUE(form.StatusLabel->text().contains("49 files were not touched"))
        << form.StatusLabel->text().toStdString();
    EXPECT_EQ(form.StatusLineText(), "1 file deleted. Stopped: 49 not touched.");
}

// Tags the destination cannot keep: the files are copied, and the summary says once what they
// lost.
TEST_F(DeleteFilesFormTest, TheSummarySaysWhenExtendedAttributesWereLost)
{
    const QStringList files = Make(2);
    // The value is the 4 bytes of "kept" without a closing zero. If the tag cannot be set there is
    // nothing to lose in the copy, so the test is skipped.
    for (const QString& file : files)
        if (::setxattr(QFile::encodeName(file).constData(), "user.xdg.tags", "kept", 4, 0) != 0)
            GTEST_SKIP() << "the test home keeps no user extended attributes";
    const QString dest = m_folder + "ramfs/";
    QDir().mkpath(dest);
    // The new file system covers the empty folder just made. Mounting needs special rights, hence
    // the skip.
    if (::mount("none", QFile::encodeName(dest).constData(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "no right to mount a file system without extended attributes";
    // Unmounts however the test ends, and before the fixture deletes the temporary folder around
    // the mount point. MNT_DETACH works even if something there is still in use.
    struct TUnmount
    {
        QByteArray Point;
        ~TUnmount() { ::umount2(Point.constData(), MNT_DETACH); }
    } const unmount{QFile::encodeName(dest)};
    TFileActionOptions options;
    options.Action = paCopy;
    options.Destination = dest;
    options.KeepFolderStructure = false;
    TFileAction action(options, files);
    TDeleteFilesForm form(action, paCopy);
    // No click is needed: unlike the notice of a vanished original, lost attributes do not hold
    // the window open.
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    EXPECT_EQ(action.DoneCount(), 2);
    // One sentence covers both files. The summary differs from this line only in its count, "2 of
    // 2".
    EXPECT_EQ(form.StatusLineText(),
              "2 files copied. 2 files lost their extended attributes: the destination does not take them.");
    EXPECT_EQ(form.SummaryText(), "2 of 2 files copied. 2 files lost their extended attributes: the "
                                  "destination does not take them.");
    EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 2);
}

} // namespace
