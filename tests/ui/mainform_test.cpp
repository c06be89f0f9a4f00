// The main window driven as a user would: its first screen, adding folders, the checks before
// a scan, a scan with pause, resume and stop, its results and summary, the after-scan save and
// closing during a scan.
#include "tests/ui/closeform.h"
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/comparer.h"
#include "core/findfile.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "tests/testsupport.h"
#include "tests/ui/waitfor.h"
#include "ui/autocheckpanel.h"
#include "ui/controls/progressbar.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/fileactionbox.h"
#include "ui/folderlistmodel.h"
#include "ui/mainpreviews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {

// Takes the URLs the desktop would open.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Stays a default QUrl, which is not a local file, until the handler is called; a help command
    // that opens nothing therefore fails the isLocalFile check.
    QUrl Opened;
    // QDesktopServices finds this through the meta-object by the name "Open", so the name, the
    // QUrl parameter, Q_INVOKABLE and the moc include at the end of the file have to stay in step
    // with the setUrlHandler call.
    Q_INVOKABLE void Open(const QUrl& url) { Opened = url; }
};

// One message box raised while a test runs, as the hook in SetUp recorded it. The caption and the
// parent are dropped, since the tests compare only the kind and the text.
struct TSeenBox
{
    TMessageBoxKind Kind;
    QString Text;
};

// A picture of random shapes on a random background, different for every seed.
QImage ShapesImage(quint32 seed, int width = 320, int height = 240)
{
    // Seeded explicitly, so a build draws the same picture for the same seed in every run, and a
    // failing comparison can be repeated.
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    // Saturation runs from 60 to 209 and value from 60 to 249, which keeps the backgrounds away
    // from plain grey and from black.
    image.fill(QColor::fromHsv(random.bounded(360), 60 + random.bounded(150), 60 + random.bounded(190)));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(256), random.bounded(256)));
        // For the default 320 x 240 the shapes are 20 to 179 wide and 20 to 139 high. They may
        // reach past the right or bottom edge; the painter clips them there.
        const QRect rect(random.bounded(width), random.bounded(height), 20 + random.bounded(width / 2),
                         20 + random.bounded(height / 2));
        if (i % 2)
            painter.drawEllipse(rect);
        else
            painter.drawRect(rect);
    }
    return image;
}

// Replaces each question the window would put to a user with a stub, so no test hangs on a modal
// dialog. A test sets the answer fields before it acts and reads the recorded boxes, summaries and
// counters afterwards. The answers are read at the moment of the call, so they can change between
// two clicks in one test.
class MainFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearUserSettings();
        AbortScan = false;
        // Installed before the window is made, so a box raised during its construction is recorded
        // too. Every kind of box gets the same answer; where a test meets both a question and an
        // error, confirmAnswer is returned for both.
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            boxes.push_back({kind, text});
            return confirmAnswer;
        });
        form = std::make_unique<TMainForm>();
        // The returned flag says whether the name was entered or the question was cancelled; the
        // name itself goes back through the reference.
        form->AskCacheName = [this](QString& name) {
            ++cacheNameAsked;
            name = cacheName;
            return cacheNameGiven;
        };
        form->ShowSummary = [this](const QStringList& lines) { summaries.push_back(lines); };
        // True means the countdown ran to its end and the after-scan action may go on; false
        // stands for a user who broke it off.
        form->RunCountdown = [this] {
            ++countdowns;
            return countdownRunsOut;
        };
        form->AskUnsavedResults = [this] {
            ++unsavedAsked;
            return unsavedAnswer;
        };
        form->show();
        Settle(50);
        // Caches go below the fixture's temporary folder, so those a scan writes and those a test
        // plants vanish with it. Settings is null again once the window has closed, so a test must
        // not touch it after a successful close.
        Settings->CacheFolder = images.path() + QStringLiteral("/caches/");
        QDir().mkpath(Settings->CacheFolder);
    }

    // The order matters: first let a held scan thread go, then destroy the window, and only then
    // take away the hooks, which the window and its scan may still call until that point.
    void TearDown() override
    {
        // A test left early by a failed ASSERT may still have its scan thread waiting in the hook.
        // This number is far above any row count, so the wait ends whatever row it stands at.
        releasedRows = 1 << 30;
        form.reset();
        TPyxFinderThread::FaultHook = {};
        SetMessageBoxHook({});
        AbortScan = false;
    }

    // Before each of the first holdThroughRow rows (or rounds of rows) of the comparing phase,
    // the scan thread waits until releasedRows counts that row too or the scan is stopped.
    void HoldComparingRows()
    {
        // The hook runs on the scan thread while the test reads the counters on the main thread,
        // which is why the four counters are atomic. Phases other than comparing pass straight
        // through.
        TPyxFinderThread::FaultHook = [this](std::int32_t phase) {
            if (phase != spComparing)
                return;
            // Rows count from 1, and the count runs on across scans within one test. With
            // holdThroughRow at 2 the first scan waits at rows 1 and 2; a later scan in the same
            // test starts at 3 or higher and is not held.
            const int row = ++heldRows;
            if (row > holdThroughRow)
                return;
            // Published before the wait, not after it: the test waits for this value and only then
            // releases the row, so setting it later would leave both sides waiting for each other.
            reachedRow = row;
            while (releasedRows < row && !AbortScan)
                QThread::msleep(1);
        };
    }

    // A folder of distinct pictures with exact copies: groups {a, a copy} and {b, b copy}.
    QString MakeImageFolder(int distinct = 40)
    {
        // The folder holds distinct + 4 files, and the returned path ends in "/". The temporary
        // folder is new for each test, so QFile::copy, which does not overwrite, finds its target
        // names free.
        const QString folder = images.path() + QStringLiteral("/photos/");
        QDir().mkpath(folder);
        // Seeds start at 1000 and so stay clear of 7 and 8, the seeds of the two copied pictures.
        // Names are padded to three digits: i = 7 gives img007.png.
        for (int i = 0; i < distinct; ++i)
            EXPECT_TRUE(ShapesImage(quint32(1000 + i))
                            .save(folder + QStringLiteral("img%1.png").arg(i, 3, 10, QLatin1Char('0'))));
        EXPECT_TRUE(ShapesImage(7).save(folder + QStringLiteral("a.png")));
        QFile::copy(folder + QStringLiteral("a.png"), folder + QStringLiteral("a copy.png"));
        EXPECT_TRUE(ShapesImage(8).save(folder + QStringLiteral("b.png")));
        QFile::copy(folder + QStringLiteral("b.png"), folder + QStringLiteral("b copy.png"));
        return folder;
    }

    // The folder is captured by value because the stub stays in the form after this helper
    // returns. A failed ASSERT here leaves only the helper; the calling test goes on, so the tests
    // check Finder->Folders where the count matters.
    void AddFolderByButton(const QString& folder)
    {
        form->PickFolders = [folder](const QString&) { return QStringList{folder}; };
        auto* button = form->findChild<QPushButton*>(QStringLiteral("AddFolderButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The text must match an entry in full, blanks and angle brackets included. findText gives -1
    // for an unknown text, and index -1 would leave the list with nothing selected.
    void ChooseCache(const QString& text)
    {
        auto* combo = form->findChild<QComboBox*>(QStringLiteral("DBComboBox"));
        combo->setCurrentIndex(combo->findText(text));
    }

    // The button carries the stop action while a scan runs, so this starts a scan only when the
    // window is idle.
    void ClickStart()
    {
        auto* button = form->findChild<QToolButton*>(QStringLiteral("StartScanToolButton"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Two conditions, because the end of the thread alone is not enough: the start action must be
    // enabled again before the tests look at results or start another scan. False means the wait
    // ran out, so callers wrap it in ASSERT_TRUE.
    bool WaitForScanEnd()
    {
        return WaitUntil([this] { return !form->ScanRunning() && form->ActionStartScan->isEnabled(); });
    }

    // In the order the boxes appeared. Tests compare the whole list, so an unexpected extra box
    // fails them as surely as a missing one.
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const TSeenBox& box : boxes)
            texts << box.Text;
        return texts;
    }

    // Names are sorted within each group and the groups among themselves, so the result does not
    // depend on the order in which the scan found them. A blank sorts before a dot, hence "a
    // copy.png" stands before "a.png" in the expected lists.
    QList<QStringList> GroupNames() const
    {
        QList<QStringList> groups;
        for (const auto& group : Finder->Groups) {
            QStringList names;
            for (const TPyxImage* image : *group)
                names << image->FileName;
            names.sort();
            groups << names;
        }
        std::sort(groups.begin(), groups.end());
        return groups;
    }

    // Declared before the form, so it is destroyed after it, and the folder outlives a window that
    // may still have its files open. The X's are replaced with a unique ending.
    QTemporaryDir images{QDir::tempPath() + QStringLiteral("/nimbrel-mainform-XXXXXX")};
    std::unique_ptr<TMainForm> form;
    std::vector<TSeenBox> boxes;
    bool confirmAnswer = true;
    QString cacheName;
    bool cacheNameGiven = true;
    int cacheNameAsked = 0;
    std::vector<QStringList> summaries;
    int countdowns = 0;
    bool countdownRunsOut = false;
    int unsavedAsked = 0;
    // The tests use 2 for Cancel, which keeps the window open, and 1 for Discard, which lets it
    // close. Cancel is the default, so a test that should close without a question would stay open
    // if one came up.
    int unsavedAnswer = 2;
    std::atomic<int> holdThroughRow{0};
    std::atomic<int> heldRows{0};
    std::atomic<int> reachedRow{0};
    std::atomic<int> releasedRows{0};
};

// Relies on the settings being cleared before the window was made; the expected cache, project
// name and list entries are those of a user with no saved settings.
TEST_F(MainFormTest, FirstRunOffersTheDefaultCacheAndAnUntitledProject)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("MainForm"));
    EXPECT_TRUE(WaitUntil([this] { return form->isMaximized(); }, 5000));
    auto* combo = form->findChild<QComboBox*>(QStringLiteral("DBComboBox"));
    ASSERT_NE(combo, nullptr);
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    EXPECT_EQ(items, (QStringList{"< No Cache >", "< New Cache >", "Default"}));
    EXPECT_EQ(combo->currentText(), QStringLiteral("Default"));
    EXPECT_EQ(form->Project()->CacheName, QStringLiteral("Default"));
    // The star marks a project that is not saved, and a new untitled project has it from the
    // start.
    EXPECT_EQ(form->windowTitle(), AppTitle + QStringLiteral(" - [untitled.kelda] *"));

    // Every named control of the window is there with its caption.
    const std::pair<const char*, const char*> buttons[] = {{"NewScanToolButton", "New Project"},
                                                           {"OpenToolButton", "Open Project"},
                                                           {"SaveToolButton", "Save Project"},
                                                           {"AddFolderToolButton", "Add Folder"},
                                                           {"CompareFoldersToolButton", "Comp. Folders"},
                                                           {"FilterToolButton", "Filter is OFF"},
                                                           {"SearchToolButton", "Image Search"},
                                                           {"ScanLightroomToolButton", "Scan Lightroom"},
                                                           {"StartScanToolButton", "Start Scan"},
                                                           {"PauseToolButton", "Pause"},
                                                           {"AutoCheckToolButton", "Autocheck"},
                                                           {"QuickCheckToolButton", "Quick Check"},
                                                           {"OptionsToolButton", "Options"}};
    // The name goes into every failure message, since all buttons share the same few lines and the
    // line alone would not tell which one failed.
    for (const auto& [name, caption] : buttons) {
        auto* button = form->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), QString::fromLatin1(caption)) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
    }
    // Nothing to pause and no results to check yet; the scan test below sees both buttons become
    // enabled.
    EXPECT_FALSE(form->PauseToolButton->isEnabled());
    EXPECT_FALSE(form->AutoCheckToolButton->isEnabled());
    for (const char* name : {"DupGrid", "FoldersGrid", "InfoGrid"})
        EXPECT_NE(form->findChild<QTableView*>(QString::fromLatin1(name)), nullptr) << name;
    auto* progress = form->findChild<TProgressBar*>(QStringLiteral("ProgressBar"));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->Position(), 0);
}

// The cache list is wide enough for its entries: "< No Cache >" is not cut.
TEST_F(MainFormTest, TheCacheListShowsItsEntriesWhole)
{
    // The set-up after the first show maximises the window on its own turn of the event loop;
    // it must be over before the size is set, or it undoes the size.
    ASSERT_TRUE(WaitFor([this] { return form->isMaximized(); }, 5000));
    form->showNormal();
    form->resize(1280, 800);
    Settle(50);
    // The size hint is what the list asks for to show its contents uncut, so being at least that
    // wide means that no entry is shortened.
    EXPECT_GE(form->DBComboBox->width(), form->DBComboBox->sizeHint().width());
    EXPECT_GE(form->DBComboBox->width(), form->SimilaritySpinEdit->width());
}

// The bottom panel's first page is split in halves: the auto-check group with its rule list
// on the left, the file actions on the right, also on a wide window.
TEST_F(MainFormTest, AutoCheckAndFileActionsShareTheBottomPage)
{
    form->showNormal();
    form->resize(1600, 900);
    form->BottomPageControl->setCurrentIndex(0);
    QApplication::processEvents();
    // Halves within 24 pixels, which leaves room for margins and for the splitting of an odd
    // width.
    EXPECT_NEAR(form->AutoCheckPanel->width(), form->FileActionBox->width(), 24);
    EXPECT_GT(form->AutoCheckPanel->AutoCheckCombo->width(), form->AutoCheckPanel->width() / 2);
}

// The window fits a 1280 x 800 screen with the folder list's caption whole, widening the right
// panel for it once; at the window's first size the bottom page still shows every caption whole.
TEST_F(MainFormTest, TheWindowFitsA1280ScreenWithTheFolderCaptionWhole)
{
    form->showNormal();
    form->resize(1280, 800);
    QApplication::processEvents();
    // A window cannot be resized below its minimum, so if this hint reached 1280 the width check
    // two lines down could not hold either.
    EXPECT_LT(form->minimumSizeHint().width(), 1280);
    EXPECT_LT(form->LeftPanel->minimumSizeHint().width(), 900);
    EXPECT_EQ(form->width(), 1280);
    QHeaderView* header = form->FoldersGrid->horizontalHeader();
    EXPECT_GE(header->sectionSize(2), header->sectionSizeHint(2));
    // At 1280 the right panel may take at most 620, so widening it for the caption leaves at least
    // 660 for the rest of the window.
    EXPECT_LE(form->RightPanel->width(), form->width() - 660);

    // A narrower panel chosen afterwards stays, also when the window comes back from the tray.
    const QList<int> sizes = form->VertSplitter->sizes();
    // The two sizes keep their old sum because QSplitter scales sizes that do not add up to the
    // room it has, and the 280 would then come out as another number.
    form->VertSplitter->setSizes({sizes[0] + sizes[1] - 280, 280});
    // Hiding and showing sends the window through its show handling a second time; the widening
    // for the caption must not be repeated there.
    form->hide();
    form->showNormal();
    Settle(50);
    EXPECT_EQ(form->RightPanel->width(), 280);

    form->resize(1326, 766);
    QApplication::processEvents();
    form->BottomPageControl->setCurrentIndex(0);
    QApplication::processEvents();
    const QWidget* whole[] = {form->AutoCheckPanel,
                              form->AutoCheckPanel->AutoAdvanced,
                              form->AutoCheckPanel->AutoCheckButton,
                              form->ClearButton,
                              form->FileActionBox,
                              form->FileActionBox->PerformActionComboBox,
                              form->FileActionBox->PerformActionButton,
                              form->FileActionBox->MoveToFolderLabel,
                              form->FileActionBox->KeepFolderStructure,
                              form->FileActionBox->DeleteEmptyFolders};
    for (const QWidget* widget : whole) {
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << widget->objectName().toStdString();
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << widget->objectName().toStdString();
    }
    // The rule list has its own row; "Uncheck All" sits beside the Autocheck button under it.
    const TAutoCheckPanel* panel = form->AutoCheckPanel;
    // y() and x() are relative to the parent widget, so these comparisons mean something only
    // while the buttons and the rule list lie in the same parent.
    EXPECT_EQ(form->ClearButton->y(), panel->AutoCheckButton->y());
    EXPECT_GT(form->ClearButton->x(), panel->AutoCheckButton->x());
    EXPECT_GT(panel->AutoCheckButton->y(), panel->AutoCheckCombo->geometry().bottom());
}

// Folder paths are kept with a trailing "/", whichever way they come in. That common form is what
// lets the second adding below be recognised as the same folder.
TEST_F(MainFormTest, FoldersComeInByDialogAndByDropOnce)
{
    const QString folder = images.path() + QStringLiteral("/one");
    QDir().mkpath(folder);
    AddFolderByButton(folder);
    ASSERT_EQ(Finder->Folders.size(), 1u);
    EXPECT_EQ(Finder->Folders[0].Path, folder + QLatin1Char('/'));
    EXPECT_EQ(Settings->LastFolder, folder + QLatin1Char('/'));
    // The same folder again, with its trailing "/": no second row.
    AddFolderByButton(folder + QLatin1Char('/'));
    EXPECT_EQ(Finder->Folders.size(), 1u);

    // A dropped file and a dropped folder: only the folder is taken.
    const QString second = images.path() + QStringLiteral("/two");
    QDir().mkpath(second);
    QFile file(images.path() + QStringLiteral("/note.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file.fileName()), QUrl::fromLocalFile(second)});
    // True although one of the two URLs is a file: one usable folder is enough for the drop to
    // count as taken.
    EXPECT_TRUE(form->DropFolders(&data));
    ASSERT_EQ(Finder->Folders.size(), 2u);
    EXPECT_EQ(Finder->Folders[1].Path, second + QLatin1Char('/'));
    EXPECT_EQ(form->FoldersGrid->model()->rowCount(), 2);

    // Removes the first row rather than the last, so the check that follows also shows that the
    // remaining entry is the right one and not just that the count fell.
    form->FoldersGrid->selectRow(0);
    QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("RemoveFolderButton")), Qt::LeftButton);
    ASSERT_EQ(Finder->Folders.size(), 1u);
    EXPECT_EQ(Finder->Folders[0].Path, second + QLatin1Char('/'));
}

TEST_F(MainFormTest, FlagHeaderClicksAndPopupCommands)
{
    for (const char* name : {"a", "b", "c"}) {
        QDir().mkpath(images.filePath(QString::fromLatin1(name)));
        AddFolderByButton(images.filePath(QString::fromLatin1(name)));
    }
    ASSERT_EQ(Finder->Folders.size(), 3u);
    // Reads the flags from Finder instead of the model, so a change that stayed in the grid and
    // did not reach the scan's own folder list would show.
    const auto column0 = [&] {
        QList<bool> values;
        for (const TFolderEntry& entry : Finder->Folders)
            values << ((entry.Flags & FolderFlagExcludeFromAutoCheck) != 0);
        return values;
    };
    struct TCase
    {
        const char* Name;
        QList<bool> Before;
        QList<bool> After;
    };
    // In each case all rows take the state that fewer rows had. Together the cases rule out
    // simpler rules: the first starts on and ends on, so the click does not invert row 0; the
    // third starts off and ends on, so it does not copy row 0 either.
    const TCase cases[] = {
        {"on off off", {true, false, false}, {true, true, true}},
        {"off on on", {false, true, true}, {false, false, false}},
        {"off on off", {false, true, false}, {true, true, true}},
    };
    for (const TCase& c : cases) {
        // Every row is set anew, so a case does not depend on what the click before it left
        // behind.
        for (int row = 0; row < 3; ++row)
            form->FoldersModel->SetFlag(row, FolderFlagExcludeFromAutoCheck, c.Before[row]);
        form->FoldersGridHeaderClick(0);
        EXPECT_EQ(column0(), c.After) << c.Name;
    }
    form->FoldersGrid->selectRow(1);
    // Acts on the selected rows only: row 1 gets the flag while row 0 stays without it.
    form->SetFolderFlag(FolderFlagDisableSelfScan, true);
    EXPECT_EQ(Finder->Folders[0].Flags & FolderFlagDisableSelfScan, 0u);
    EXPECT_EQ(Finder->Folders[1].Flags & FolderFlagDisableSelfScan, FolderFlagDisableSelfScan);
    QStringList items;
    for (QAction* item : form->FoldersGridPopupMenu->actions())
        if (!item->isSeparator())
            items << item->text();
    EXPECT_EQ(items, (QStringList{"Include in Auto-check", "Exclude from Auto-check", "Enable Self-scan",
                                  "Disable Self-scan", "Remove from List"}));
}

TEST_F(MainFormTest, StartChecksStopWithTheirMessages)
{
    ClickStart();
    EXPECT_EQ(BoxTexts(), QStringList{"Please add at least one folder to scan."});
    EXPECT_FALSE(form->ScanRunning());

    const QString folder = images.path() + QStringLiteral("/empty");
    QDir().mkpath(folder);
    AddFolderByButton(folder);
    // Choosing this entry empties the project's cache name, and that is what makes the start ask
    // for one.
    ChooseCache(QStringLiteral("< New Cache >"));
    EXPECT_TRUE(form->Project()->CacheName.isEmpty());

    struct TCase
    {
        const char* Name;
        QString Given;
        bool Ok;
        QString Message;
    };
    const TCase cases[] = {
        {"cancelled", "x", false, QString()},
        {"blank", "   ", true, "Cache name cannot be empty string."},
        {"slash", "a/b", true,
         "Cache name cannot contain any of the following characters: \n\r / \\ : * ? \" < > | "},
    };
    // A cancelled question ends the start silently, while an entered but unusable name gives
    // exactly one message. In all three cases no scan may be running afterwards.
    for (const TCase& c : cases) {
        boxes.clear();
        cacheName = c.Given;
        cacheNameGiven = c.Ok;
        ClickStart();
        EXPECT_FALSE(form->ScanRunning()) << c.Name;
        EXPECT_EQ(BoxTexts(), c.Message.isEmpty() ? QStringList() : QStringList{c.Message}) << c.Name;
    }

    // An after-scan action this system cannot carry out is refused before anything starts.
    Settings->AfterScan = asSaveAndHibernate;
    // Whether the system can hibernate depends on the machine, so this part runs only where the
    // check refuses the action.
    if (!Settings->CheckAfterScanAction(true)) {
        boxes.clear();
        // Without a cache there is no name to ask for, so the one box seen must come from the
        // after-scan check. The choice is put back at the end because the last step needs the name
        // question again.
        ChooseCache(QStringLiteral("< No Cache >"));
        ClickStart();
        EXPECT_FALSE(form->ScanRunning());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].Text.startsWith(QStringLiteral("Hibernate is not supported on this system!")));
        ChooseCache(QStringLiteral("< New Cache >"));
    }
    Settings->AfterScan = asDisplayResults;

    // A good name with blanks around it is taken as entered and becomes the selected cache.
    boxes.clear();
    cacheName = QStringLiteral(" Trips ");
    cacheNameGiven = true;
    // This start passes every check and really scans the empty folder, so the test waits for its
    // end before the window is torn down.
    ClickStart();
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().join('|').toStdString();
    EXPECT_EQ(form->Project()->CacheName, QStringLiteral(" Trips "));
    EXPECT_EQ(form->DBComboBox->currentText(), QStringLiteral(" Trips "));
    ASSERT_TRUE(WaitForScanEnd());
}

TEST_F(MainFormTest, ScanPausesResumesStopsAndFindsTheGroups)
{
    // Enough pictures that their pairs fill more than one comparing job.
    const int distinct = 420;
    // 424 pictures make 424 * 423 / 2 = 89676 pairs. Should the job size grow to that number or
    // beyond, the comparing might fit one round and the steps below would wait for a second that
    // does not come; this stops the test first with a clear reason.
    ASSERT_GT(std::int64_t(distinct + 4) * (distinct + 3) / 2, ComparingPairsPerJob);
    AddFolderByButton(MakeImageFolder(distinct));
    ChooseCache(QStringLiteral("< No Cache >"));

    // The comparing of these pictures goes to the workers in two rounds of rows or more; the
    // scan thread waits before each of the first two.
    holdThroughRow = 2;
    HoldComparingRows();
    ClickStart();
    ASSERT_TRUE(form->ScanRunning());
    EXPECT_EQ(form->StartScanToolButton->defaultAction(), form->ActionStopScan);
    EXPECT_TRUE(form->PauseToolButton->isEnabled());
    EXPECT_FALSE(form->AddFolderButton->isEnabled());
    // Waiting for the first row makes sure that the pause falls into the comparing phase and not
    // into the loading of the pictures.
    ASSERT_TRUE(WaitUntil([this] { return reachedRow.load() == 1; }));
    form->PauseToolButtonClick();
    EXPECT_EQ(form->PauseToolButton->text(), QStringLiteral("Resume"));
    EXPECT_TRUE(form->ScanThread()->Paused);
    // Let go, the scan hands out its first round and stands at the next pause point, the
    // second round not handed out.
    releasedRows = 1;
    // Also ends when the scan is over or has slipped through to row 2. A pause that does not work
    // is then reported at once by the next check instead of after the full waiting time.
    ASSERT_TRUE(WaitUntil([this] {
        return !form->ScanThread() || form->ScanThread()->HeldAtPause() || reachedRow.load() == 2;
    }));
    ASSERT_TRUE(form->ScanThread() && form->ScanThread()->HeldAtPause()) << "the scan did not stand still";
    EXPECT_EQ(Finder->Phase, spComparing);
    // Progress beyond the image count shows that it goes on counting through the comparing after
    // the pictures themselves are done.
    EXPECT_GT(Finder->Progress, Finder->ImageCount);
    // The hook was entered just once, so the pause took hold before the second round.
    EXPECT_EQ(heldRows.load(), 1);
    EXPECT_TRUE(form->ScanRunning());

    // Resumed, it goes on to the second round.
    form->PauseToolButtonClick();
    EXPECT_EQ(form->PauseToolButton->text(), QStringLiteral("Pause"));
    EXPECT_FALSE(form->ScanThread()->Paused);
    ASSERT_TRUE(WaitUntil([this] { return reachedRow.load() == 2; }));
    // Paused once more, then stopped: the scan goes on only to end at once.
    form->PauseToolButtonClick();
    ASSERT_TRUE(form->ScanRunning());

    // Stop: the question is answered Yes; the scan ends without results.
    boxes.clear();
    // releasedRows is still 1, so the scan thread may be waiting in the hook at row 2; the stop
    // frees it because that wait also watches AbortScan.
    form->ActionStopScanExecute();
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_EQ(BoxTexts(), QStringList{"Do you want to stop the current operation?"});
    EXPECT_EQ(form->StatusText->text(), QStringLiteral("Aborted by user."));
    EXPECT_TRUE(summaries.empty());
    // The flag is global and has to be down again, or the next scan would end as soon as it began.
    EXPECT_FALSE(AbortScan);
    EXPECT_EQ(form->StartScanToolButton->defaultAction(), form->ActionStartScan);
    EXPECT_TRUE(form->AddFolderButton->isEnabled());

    // Again, to the end.
    int maxPosition = 0;
    ClickStart();
    ASSERT_TRUE(WaitUntil([&] {
        // Sampled while waiting, because the bar's position after the end says nothing about
        // whether it moved during the scan.
        maxPosition = std::max(maxPosition, form->ProgressBar->Position());
        return !form->ScanRunning() && form->ActionStartScan->isEnabled();
    }));
    EXPECT_GT(maxPosition, 0);
    EXPECT_EQ(form->StatusText->text(), QStringLiteral("Scan finished."));
    EXPECT_EQ(GroupNames(), (QList<QStringList>{{"a copy.png", "a.png"}, {"b copy.png", "b.png"}}));
    // The grid shows each grouped image once, group by group, the first row selected.
    auto* grid = form->findChild<TDupGrid*>(QStringLiteral("DupGrid"));
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->Model()->rowCount(), 4);
    QStringList shown;
    for (int row = 0; row < 4; ++row)
        shown << grid->Model()->ImageAt(row)->FileName;
    // Each pair of rows must hold two different names, 2 + 2 = 4; an image shown twice within a
    // pair would bring the sum to 3.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.begin() + 2).size() +
                  QSet<QString>(shown.begin() + 2, shown.end()).size(),
              4);
    EXPECT_EQ(grid->Model()->GroupAt(0), grid->Model()->GroupAt(1));
    EXPECT_NE(grid->Model()->GroupAt(1), grid->Model()->GroupAt(2));
    EXPECT_EQ(grid->SelectedRow(), 0);
    EXPECT_TRUE(form->AutoCheckToolButton->isEnabled());

    // "U" unchecks the selected row's group, but only from the grid, never from an edit.
    const auto checkedInGroup = [&](int row) {
        int checked = 0;
        for (const TPyxImage* image : *grid->Model()->GroupAt(row))
            checked += image->CheckState != icsUnchecked;
        return checked;
    };
    // Set directly on the images, past the grid, so the grid has to be refreshed afterwards to
    // show them.
    for (int row = 0; row < 2; ++row)
        grid->Model()->ImageAt(row)->CheckState = icsUserChecked;
    grid->RefreshCheckStates();
    auto* edit = new QLineEdit(form->BottomPageControl->widget(0));
    edit->show();
    edit->setFocus();
    // The letter must arrive in the edit and leave the group alone: both images are still checked
    // after it.
    QTest::keyClick(edit, Qt::Key_U);
    EXPECT_EQ(edit->text(), QStringLiteral("u"));
    EXPECT_EQ(checkedInGroup(0), 2);
    grid->setFocus();
    grid->SelectRow(0);
    QTest::keyClick(grid, Qt::Key_U);
    EXPECT_EQ(checkedInGroup(0), 0);
    // One summary from two scans: the stopped one gave none.
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].mid(0, 4),
              (QStringList{"Scan finished.", "", "2 duplicate groups found.", "4 duplicate files found."}));
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral("[untitled.kelda] *")));
    // The after-scan action here only displays the results, so no project file may have been
    // written.
    EXPECT_FALSE(QFile::exists(TestHomeDir() + QStringLiteral("Documents/AutoSave.kelda")));

    // The results as CSV: a header and one line per grouped image.
    const QString csv = images.path() + QStringLiteral("/results.csv");
    QString error;
    ASSERT_TRUE(form->ExportResults(csv, error)) << error.toStdString();
    QFile exported(csv);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(exported.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The header and four images. The last line ends in a line break too, and the empty piece
    // behind it is skipped.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Group,File name,Folder,Size,Width,Height,Date,Similarity,Checked"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1,"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(",320,240,"))) << lines[1].toStdString();
    // A folder that does not exist: a reason, and no file.
    const QString bad = images.path() + QStringLiteral("/missing/results.csv");
    EXPECT_FALSE(form->ExportResults(bad, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error while exporting to ") + bad + QStringLiteral("\r\n")))
        << error.toStdString();
    // Longer than the fixed beginning, so some reason follows it; its wording comes from the
    // system and is not compared.
    EXPECT_GT(error.size(),
              (QStringLiteral("Error while exporting to ") + bad + QStringLiteral("\r\n")).size());
    EXPECT_FALSE(QFile::exists(bad));

    // Exit with unsaved results asks; Cancel keeps the window, Discard closes it.
    unsavedAnswer = 2;
    EXPECT_FALSE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 1);
    EXPECT_NE(Finder, nullptr);
    unsavedAnswer = 1;
    EXPECT_TRUE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 2);
    // A completed close takes the global objects down with it, so nothing after this point may use
    // Finder or Settings.
    EXPECT_EQ(Finder, nullptr);
    EXPECT_EQ(Settings, nullptr);
}

TEST_F(MainFormTest, AfterScanSaveMarksTheProjectSaved)
{
    AddFolderByButton(MakeImageFolder(4));
    ChooseCache(QStringLiteral("< No Cache >"));
    // The enum value serves as the list index, so the entries of the list and the values of the
    // enum must keep the same order.
    form->AfterScan->setCurrentIndex(asSaveAndDisplay);
    EXPECT_EQ(Settings->AfterScan, asSaveAndDisplay);
    ClickStart();
    ASSERT_TRUE(WaitForScanEnd());
    const QString autoSave = TestHomeDir() + QStringLiteral("Documents/AutoSave.kelda");
    EXPECT_TRUE(QFile::exists(autoSave));
    EXPECT_EQ(form->Project()->FileName, autoSave);
    EXPECT_EQ(form->windowTitle(), AppTitle + QStringLiteral(" - [") + autoSave + QLatin1Char(']'));
    EXPECT_EQ(summaries.size(), 1u);
    // Saving and displaying closes nothing, so there is nothing to count down to.
    EXPECT_EQ(countdowns, 0);
    // Saved: closing asks nothing.
    EXPECT_TRUE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 0);
}

TEST_F(MainFormTest, AFailedAfterScanSaveStopsTheAfterScanAction)
{
    AddFolderByButton(MakeImageFolder(2));
    ChooseCache(QStringLiteral("< No Cache >"));
    // A folder where the project file would go: the save fails.
    const QString autoSave = TestHomeDir() + QStringLiteral("Documents/AutoSave.kelda");
    // A project file saved here earlier would keep mkpath from making a folder of the same name.
    QFile::remove(autoSave);
    ASSERT_TRUE(QDir().mkpath(autoSave + QStringLiteral("/inside")));
    form->AfterScan->setCurrentIndex(asSaveAndClose);
    ClickStart();
    ASSERT_TRUE(WaitForScanEnd());
    // Cleared away before the checks, so that a failing check does not leave the folder in the
    // path of later saves.
    QDir(autoSave).removeRecursively();
    EXPECT_EQ(countdowns, 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().Kind, mbkError);
    EXPECT_TRUE(boxes.back().Text.startsWith(QStringLiteral("Error while saving")))
        << boxes.back().Text.toStdString();
    ASSERT_EQ(summaries.size(), 1u);
    // With this action a successful scan shows no summary; it appears here because the window
    // stays open and has to tell the user why.
    EXPECT_EQ(summaries[0].back(),
              QStringLiteral("The after-scan action 'Save project and close application' was not "
                             "carried out: the project could not be saved."));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" *")));
}

TEST_F(MainFormTest, CloseAfterScanFollowsTheCountdown)
{
    AddFolderByButton(MakeImageFolder(2));
    ChooseCache(QStringLiteral("< No Cache >"));
    form->AfterScan->setCurrentIndex(asSaveAndClose);
    countdownRunsOut = false;
    ClickStart();
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_EQ(countdowns, 1);
    EXPECT_TRUE(summaries.empty());
    // Gives a close that was merely queued the time to happen, so the window is not found visible
    // just because the event loop had not run.
    Settle(50);
    EXPECT_TRUE(form->isVisible());

    countdownRunsOut = true;
    ClickStart(); // the results are there: the question is answered Yes
    ASSERT_TRUE(WaitForScanEnd());
    EXPECT_EQ(countdowns, 2);
    // The window closes after the scan has already been reported as ended, so its disappearance is
    // waited for and not checked at once.
    EXPECT_TRUE(WaitUntil([this] { return !form->isVisible(); }, 5000));
    EXPECT_EQ(Finder, nullptr);
}

TEST_F(MainFormTest, ClosingDuringAScanStopsAndJoinsIt)
{
    // This scan is not held by the hook. It has to outlast the refused close below, which is why
    // the folder is larger than in the other short tests.
    AddFolderByButton(MakeImageFolder(60));
    ChooseCache(QStringLiteral("< No Cache >"));
    ClickStart();
    ASSERT_TRUE(form->ScanRunning());
    // No: the window stays and the scan goes on.
    confirmAnswer = false;
    EXPECT_FALSE(CloseWhenPreviewsIdle(*form));
    EXPECT_TRUE(form->ScanRunning());
    confirmAnswer = true;
    EXPECT_TRUE(CloseWhenPreviewsIdle(*form));
    // The close waits for the scan thread before it returns, so no thread is left that could still
    // use the globals checked next.
    EXPECT_FALSE(form->ScanRunning());
    EXPECT_FALSE(AbortScan);
    EXPECT_EQ(Finder, nullptr);
    EXPECT_EQ(Settings, nullptr);
    EXPECT_EQ(FileFinder, nullptr);
    EXPECT_TRUE(summaries.empty());
}

TEST_F(MainFormTest, DeletingACacheThatStaysReportsItAndKeepsTheEntry)
{
    const QString folder = Settings->CacheFolder;
    for (const char* name : {"Trips_1.idx", "Trips_1.dat", "Stuck_1.idx"}) {
        QFile file(folder + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A data "file" that is a folder with something in it cannot be removed.
    QDir().mkpath(folder + QStringLiteral("Stuck_1.dat/inside"));
    // The list was filled before these files existed, so it is read again. Trips_1.idx and
    // Trips_1.dat together make the one entry "Trips".
    form->FillCacheList();
    QStringList items;
    for (int i = 0; i < form->DBComboBox->count(); ++i)
        items << form->DBComboBox->itemText(i);
    // The names come in the order the folder lists them.
    ASSERT_EQ(items.size(), 5) << items.join('|').toStdString();
    EXPECT_EQ(items.mid(0, 2), (QStringList{"< No Cache >", "< New Cache >"}));
    // Compared as a set because the folder's listing order is not fixed; only the two leading
    // entries and "Default" at the end have a set place.
    EXPECT_EQ(QSet<QString>(items.begin() + 2, items.begin() + 4), (QSet<QString>{"Trips", "Stuck"}));
    EXPECT_EQ(items[4], QStringLiteral("Default"));

    ChooseCache(QStringLiteral("Stuck"));
    form->DeleteCacheButtonClick();
    // The question first, then the error. The entry stays in the list because part of the cache is
    // still on the disk.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Do you want to delete cache Stuck?"));
    EXPECT_EQ(boxes[1].Kind, mbkError);
    EXPECT_TRUE(boxes[1].Text.startsWith(QStringLiteral("Cache Stuck could not be deleted:")));
    EXPECT_NE(form->DBComboBox->findText(QStringLiteral("Stuck")), -1);

    boxes.clear();
    ChooseCache(QStringLiteral("Trips"));
    form->DeleteCacheButtonClick();
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(form->DBComboBox->findText(QStringLiteral("Trips")), -1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Trips_1.idx")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Trips_1.dat")));
    // The last item becomes the project's cache.
    EXPECT_EQ(form->DBComboBox->currentText(), QStringLiteral("Default"));
    EXPECT_EQ(form->Project()->CacheName, QStringLiteral("Default"));
}

TEST_F(MainFormTest, PreviewKeysActOnlyInThePreviewPage)
{
    auto* page = form->BottomPageControl->findChild<QWidget*>(QStringLiteral("PreviewTabSheet"));
    ASSERT_NE(page, nullptr);
    QAbstractButton* shrink = form->Previews->AutoShrinkToolButton();
    const bool before = shrink->isChecked();
    auto* edit = new QLineEdit(form->BottomPageControl->widget(0));
    form->BottomPageControl->setCurrentWidget(page);
    shrink->show();
    // Key presses depend on the focus, and a widget gets it only when it is visible and its window
    // is active, hence the show and the activation before setFocus.
    form->activateWindow();
    shrink->setFocus();
    QTest::keyClick(shrink, Qt::Key_Q);
    EXPECT_EQ(shrink->isChecked(), !before);

    // Typing in an edit keeps its letters and changes no option.
    form->BottomPageControl->setCurrentIndex(0);
    edit->show();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("qwe"));
    EXPECT_EQ(edit->text(), QStringLiteral("qwe"));
    // "q" was among the typed letters; had the window taken it as the preview key, the option
    // would have flipped back.
    EXPECT_EQ(shrink->isChecked(), !before);
}

TEST_F(MainFormTest, MinimisingWithoutASystemTrayMinimisesNormally)
{
    // Where a tray exists the window could hide in it instead, and the checks below would not
    // apply.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()); // the offscreen platform has none
    Settings->MinimizeToTray = true;
    form->showMinimized();
    Settle(50);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->TrayIcon->isVisible());
    form->TrayIconDblClick();
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(MainFormTest, CompareMethodSetsTheSimilarityEditor)
{
    // Set before the method changes, because the editor takes its value from the setting at that
    // moment.
    Settings->Duration = 1;
    form->CompareMethod->setCurrentIndex(fmExifDateTime);
    EXPECT_EQ(Settings->FindMode, fmExifDateTime);
    EXPECT_EQ(form->SimilaritySpinEdit->value(), 1.0);
    EXPECT_EQ(form->SimilaritySpinEdit->decimals(), 0);
    EXPECT_EQ(form->SimilaritySpinEdit->maximum(), 60.0);
    EXPECT_EQ(form->SimilarityLabel->text(), QStringLiteral("Difference:"));
    EXPECT_EQ(form->SimilarityUnitLabel->text(), QStringLiteral("second(s)"));
    EXPECT_FALSE(form->DBComboBox->isEnabled());
    EXPECT_EQ(form->DupGrid->model()->headerData(dgcDateTime, Qt::Horizontal).toString(),
              QStringLiteral("EXIF Date/Time"));
    // One editor serves two settings: in this method a change goes to Duration, and after the
    // switch to visual comparing it goes to Similarity.
    form->SimilaritySpinEdit->setValue(7);
    EXPECT_EQ(Settings->Duration, 7);

    form->CompareMethod->setCurrentIndex(fmVisualCompare);
    EXPECT_EQ(form->SimilaritySpinEdit->minimum(), 50.0);
    EXPECT_EQ(form->SimilaritySpinEdit->decimals(), 1);
    EXPECT_EQ(form->SimilarityLabel->text(), QStringLiteral("Similarity:"));
    EXPECT_TRUE(form->DBComboBox->isEnabled());
    form->SimilaritySpinEdit->setValue(88.5);
    EXPECT_FLOAT_EQ(Settings->Similarity, 88.5f);

    // This rule does not survive the switch to identical files: the window replaces it with
    // acOlderDates.
    Settings->AutoCheckType = acShorterPaths;
    form->CompareMethod->setCurrentIndex(fmIdenticalFiles);
    EXPECT_EQ(Settings->AutoCheckType, acOlderDates);
    EXPECT_FALSE(form->SimilaritySpinEdit->isEnabled());
}

TEST_F(MainFormTest, HelpOpensTheProgramsOwnPage)
{
    TUrlCatcher catcher;
    // Catches file URLs before the desktop sees them. The catcher lives on the stack, so the
    // handler is removed right after the click and before any check can leave the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    form->MenuHelpHelpClick();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_TRUE(catcher.Opened.isLocalFile());
    QFile page(catcher.Opened.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("Orvalis"));
    EXPECT_TRUE(boxes.empty());
}

} // namespace

#include "mainform_test.moc"
