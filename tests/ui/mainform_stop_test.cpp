// Stopping a scan through the main window: the question holds the scan, a scan that ends while
// the question (Stop or closing the window) is open keeps its results, and a stopped scan leaves
// nothing that could be saved, exported or asked about.
#include "tests/ui/closeform.h"
#include "ui/mainform.h"

#include "core/findfile.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/projectreader.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "tests/testsupport.h"
#include "tests/ui/mainformfixture.h"
#include "tests/ui/waitfor.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace {

const QString StopQuestion = QStringLiteral("Do you want to stop the current operation?");

class MainFormStopTest : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        TMainFormFixture::SetUp();
        // The questions run the test's own code while they are open.
        SetMessageBoxHook([this](TMessageBoxKind, const QString&, const QString& text, QObject*) {
            boxes << text;
            if (text == StopQuestion && onStopQuestion)
                return onStopQuestion();
            return answer;
        });
        form->ShowSummary = [this](const QStringList& lines) { summaries << lines; };
        form->AskUnsavedResults = [this] {
            ++unsavedAsked;
            return unsavedAnswer;
        };
    }
    void TearDown() override
    {
        release = true;
        TPyxFinderThread::FaultHook = {};
        TMainFormFixture::TearDown();
    }

    // Pictures with an exact copy each: a.png and "a copy.png", and so on.
    QString MakePairs(int pairs)
    {
        const QString folder = dir.path() + QStringLiteral("/photos/");
        QDir().mkpath(folder);
        for (int i = 0; i < pairs; ++i) {
            const QString name = folder + QStringLiteral("p%1.png").arg(i);
            EXPECT_TRUE(ShapesImage(quint32(50 + i)).save(name));
            EXPECT_TRUE(QFile::copy(name, folder + QStringLiteral("p%1 copy.png").arg(i)));
        }
        return folder;
    }

    // Starts a scan of folder that waits, on its comparing row number heldRow (from 1), until
    // release is set or the scan is stopped.
    void StartHeldScan(const QString& folder, int heldRow)
    {
        TPyxFinderThread::FaultHook = [this, heldRow](std::int32_t phase) {
            if (phase != spComparing || ++rows != heldRow)
                return;
            reached = true;
            while (!release && !AbortScan)
                QThread::msleep(1);
        };
        form->AddFoldersToList({folder});
        form->DBComboBox->setCurrentIndex(form->DBComboBox->findText(QStringLiteral("< No Cache >")));
        form->ActionStartScan->trigger();
        ASSERT_TRUE(form->ScanRunning());
        ASSERT_TRUE(WaitUntil([this] { return reached.load(); }));
    }

    bool WaitForScanEnd()
    {
        return WaitUntil([this] { return !form->ScanRunning() && form->ActionStartScan->isEnabled(); });
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/nimbrel-stop-XXXXXX")};
    std::function<bool()> onStopQuestion;
    std::atomic<int> rows{0};
    std::atomic<bool> reached{false};
    std::atomic<bool> release{false};
    QList<QStringList> summaries;
    int unsavedAsked = 0;
    int unsavedAnswer = 2;
};

TEST_F(MainFormStopTest, TheQuestionHoldsTheScanAndNoGivesBackItsPauseState)
{
    ASSERT_NO_FATAL_FAILURE(StartHeldScan(MakePairs(3), 1));
    for (const bool pausedBefore : {false, true}) {
        if (pausedBefore)
            form->PauseToolButtonClick();
        bool heldWhileAsked = false;
        onStopQuestion = [&] {
            heldWhileAsked = form->ScanThread()->Paused;
            return false;
        };
        form->ActionStopScanExecute();
        EXPECT_TRUE(heldWhileAsked) << pausedBefore;
        ASSERT_TRUE(form->ScanRunning()) << pausedBefore;
        EXPECT_EQ(form->ScanThread()->Paused.load(), pausedBefore);
        EXPECT_EQ(form->PauseAction->text(),
                  pausedBefore ? QStringLiteral("Resume") : QStringLiteral("Pause"));
        EXPECT_FALSE(AbortScan);
    }

    // Yes stops it, paused or not.
    onStopQuestion = [] { return true; };
    form->ActionStopScanExecute();
    // Stopping: nothing more to stop or pause until the scan has ended.
    EXPECT_FALSE(form->ActionStopScan->isEnabled());
    EXPECT_FALSE(form->PauseToolButton->isEnabled());
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_EQ(form->StatusText->text(), QStringLiteral("Aborted by user."));
    EXPECT_TRUE(summaries.empty());
    EXPECT_FALSE(AbortScan);
}

// The scan runs past its last pause point while the question is open (the hold cannot keep
// it), and ends before the answer.
TEST_F(MainFormStopTest, AScanEndingWhileTheQuestionIsOpenKeepsItsResults)
{
    struct TCase
    {
        const char* Name;
        bool Close; // the question comes from closing the window, not from Stop
        bool Answer;
    };
    const TCase cases[] = {
        {"stopYes", false, true},
        {"stopNo", false, false},
        {"closeYes", true, true},
        {"closeNo", true, false},
    };
    const QString folder = MakePairs(2);
    for (const TCase& c : cases) {
        rows = 0;
        reached = false;
        release = false;
        summaries.clear();
        unsavedAsked = 0;
        Finder->Folders.clear();
        ASSERT_NO_FATAL_FAILURE(StartHeldScan(folder, 1)) << c.Name;
        bool shownWhileAsked = true;
        bool endedWhileAsked = false;
        onStopQuestion = [&] {
            TPyxFinderThread* thread = form->ScanThread();
            // The completion's hand-over is seen arriving, while the box is still open.
            const auto handedOver = std::make_shared<bool>(false);
            thread->OnTerminate = [handedOver, window = thread->OnTerminate](TPyxFinderThread* done) {
                *handedOver = true;
                window(done);
            };
            thread->Paused = false;
            release = true;
            endedWhileAsked = WaitUntil([thread] { return thread->Finished(); });
            EXPECT_TRUE(WaitUntil([handedOver] { return *handedOver; })) << c.Name;
            shownWhileAsked = !summaries.empty() || form->ActionStartScan->isEnabled();
            return c.Answer;
        };
        if (c.Close)
            EXPECT_FALSE(CloseWhenPreviewsIdle(*form)) << c.Name;
        else
            form->ActionStopScanExecute();
        ASSERT_TRUE(endedWhileAsked) << c.Name;
        EXPECT_FALSE(shownWhileAsked) << c.Name;
        ASSERT_TRUE(WaitForScanEnd()) << c.Name;
        // A close that was still wanted goes the ordinary way, and asks about the results; it
        // was queued when the question was answered, before anything queued now.
        ASSERT_TRUE(ServePostedEvents()) << c.Name;
        EXPECT_EQ(unsavedAsked, c.Close && c.Answer ? 1 : 0) << c.Name;
        EXPECT_TRUE(form->isVisible()) << c.Name;

        EXPECT_EQ(summaries.size(), 1) << c.Name;
        EXPECT_EQ(form->StatusText->text(), QStringLiteral("Scan finished.")) << c.Name;
        EXPECT_EQ(Finder->Groups.size(), 2u) << c.Name;
        EXPECT_EQ(form->DupGrid->Model()->rowCount(), 4) << c.Name;
        EXPECT_FALSE(AbortScan) << c.Name;
        EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" *"))) << c.Name;
        onStopQuestion = {};
    }

    // The results are unsaved: closing asks, and Cancel keeps them.
    unsavedAsked = 0;
    EXPECT_FALSE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 1);
    EXPECT_EQ(Finder->Groups.size(), 2u);
}

TEST_F(MainFormStopTest, AStoppedScanLeavesNothingToSaveExportOrAskAbout)
{
    // Equal file sizes compares row by row on the scan thread: when the last row is reached,
    // every earlier pair has already made its group.
    form->CompareMethod->setCurrentIndex(fmEqualFileSize);
    ASSERT_NO_FATAL_FAILURE(StartHeldScan(MakePairs(3), 5));
    {
        std::scoped_lock lock(Finder->GroupLock);
        ASSERT_GE(Finder->Groups.size(), 2u);
    }
    onStopQuestion = [] { return true; };
    form->ActionStopScanExecute();
    // Stopping: nothing more to stop or pause until the scan has ended.
    EXPECT_FALSE(form->ActionStopScan->isEnabled());
    EXPECT_FALSE(form->PauseToolButton->isEnabled());
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_EQ(form->StatusText->text(), QStringLiteral("Aborted by user."));
    EXPECT_EQ(form->DupGrid->Model()->rowCount(), 0);
    EXPECT_TRUE(Finder->Groups.empty());
    EXPECT_TRUE(Finder->Images.empty());
    EXPECT_TRUE(Finder->SizeIndex.empty());
    // The folders stay for the next scan.
    EXPECT_EQ(Finder->Folders.size(), 1u);

    // Export: nothing to export; the file writer alone gives only the header.
    boxes.clear();
    form->MenuFileExportClick();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("There are no results to export.")});
    const QString csv = dir.path() + QStringLiteral("/stopped.csv");
    QString error;
    ASSERT_TRUE(form->ExportResults(csv, error)) << error.toStdString();
    QFile exported(csv);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(exported.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(),
              1);

    // Save writes a project without groups.
    const QString saved = dir.path() + QStringLiteral("/stopped.kelda");
    form->AskSaveFileName = [saved](const QString&) { return saved; };
    ASSERT_TRUE(form->ActionSaveAsProjectExecute());
    {
        TPyxFinder engine;
        TProject project;
        ASSERT_TRUE(LoadProject(saved, engine, project, error)) << error.toStdString();
        EXPECT_TRUE(engine.Groups.empty());
        EXPECT_EQ(engine.Folders.size(), 1u);
    }

    // Stopped once more, with nothing saved since: Exit asks about nothing the user never saw.
    rows = 0;
    reached = false;
    ASSERT_NO_FATAL_FAILURE(StartHeldScan(dir.path() + QStringLiteral("/photos/"), 5));
    form->ActionStopScanExecute();
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" *")));
    EXPECT_TRUE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 0);
}

// With an after-scan action chosen, the scan ends while the stop question is open. Yes keeps
// the results but runs no part of the action: no save, no countdown; No lets it run.
TEST_F(MainFormStopTest, YesAsTheScanEndsRunsNoAfterScanAction)
{
    struct TCase
    {
        const char* Name;
        TAfterScanAction Action;
        bool Close; // the question comes from closing the window, not from Stop
        bool Answer;
        bool Countdown;
        bool Saved;
    };
    const TCase cases[] = {
        {"shutDownStopYes", asSaveAndShutDown, false, true, false, false},
        {"shutDownCloseYes", asSaveAndShutDown, true, true, false, false},
        {"closeAppStopYes", asSaveAndClose, false, true, false, false},
        {"saveStopYes", asSaveAndDisplay, false, true, false, false},
        {"shutDownStopNo", asSaveAndShutDown, false, false, true, true},
    };
    int countdowns = 0;
    form->RunCountdown = [&countdowns] {
        ++countdowns;
        return false;
    };
    const QString folder = MakePairs(2);
    const QString autoSave = MyDocumentsFolder() + QStringLiteral("AutoSave.kelda");
    ASSERT_FALSE(autoSave.startsWith(QStringLiteral("AutoSave")));
    for (const TCase& c : cases) {
        rows = 0;
        reached = false;
        release = false;
        summaries.clear();
        unsavedAsked = 0;
        countdowns = 0;
        QFile::remove(autoSave);
        Finder->Folders.clear();
        // A scan starts only with an action this computer allows; the combo box stays open
        // while it runs, and the action chosen at its end counts.
        form->AfterScan->setCurrentIndex(asSaveAndClose);
        ASSERT_NO_FATAL_FAILURE(StartHeldScan(folder, 1)) << c.Name;
        form->AfterScan->setCurrentIndex(c.Action);
        ASSERT_EQ(Settings->AfterScan, c.Action) << c.Name;
        bool endedWhileAsked = false;
        onStopQuestion = [&] {
            TPyxFinderThread* thread = form->ScanThread();
            thread->Paused = false;
            release = true;
            endedWhileAsked = WaitUntil([thread] { return thread->Finished(); });
            return c.Answer;
        };
        if (c.Close)
            EXPECT_FALSE(CloseWhenPreviewsIdle(*form)) << c.Name;
        else
            form->ActionStopScanExecute();
        ASSERT_TRUE(endedWhileAsked) << c.Name;
        ASSERT_TRUE(WaitForScanEnd()) << c.Name;
        // The close still wanted asks about the results, and is cancelled there.
        if (c.Close)
            ASSERT_TRUE(WaitFor([this] { return unsavedAsked == 1; })) << c.Name;
        onStopQuestion = {};

        EXPECT_EQ(countdowns, c.Countdown ? 1 : 0) << c.Name;
        EXPECT_EQ(QFileInfo::exists(autoSave), c.Saved) << c.Name;
        EXPECT_TRUE(form->isVisible()) << c.Name;
        EXPECT_EQ(Finder->Groups.size(), 2u) << c.Name;
        EXPECT_EQ(form->DupGrid->Model()->rowCount(), 4) << c.Name;
        EXPECT_EQ(form->StatusText->text(), QStringLiteral("Scan finished.")) << c.Name;
        if (c.Countdown) {
            EXPECT_TRUE(summaries.empty()) << c.Name;
        } else {
            // The summary says why the action did not run.
            ASSERT_EQ(summaries.size(), 1) << c.Name;
            EXPECT_TRUE(summaries[0].contains(QStringLiteral("The after-scan action '") +
                                              form->AfterScan->itemText(c.Action) +
                                              QStringLiteral("' was not carried out: the scan was stopped.")))
                << c.Name << ": " << summaries[0].join(QLatin1Char('\n')).toStdString();
        }
    }
    // The next scan, with nothing asked, runs its action again.
    rows = 0;
    reached = false;
    release = true;
    countdowns = 0;
    Finder->Folders.clear();
    form->AfterScan->setCurrentIndex(asSaveAndClose);
    ASSERT_NO_FATAL_FAILURE(StartHeldScan(folder, 1));
    form->AfterScan->setCurrentIndex(asSaveAndShutDown);
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_EQ(countdowns, 1);
}

} // namespace
