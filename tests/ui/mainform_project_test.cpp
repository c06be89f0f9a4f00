// The main window's project commands driven as a user would: the caption in each state, a
// project saved, closed and opened again, failed saves and refused files, the questions over
// unsaved results and the recent projects under File > "Reopen".
#include "tests/ui/closeform.h"
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/filetimehelper.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/projectreader.h"
#include "core/pyxfinder.h"
#include "core/pyxfinderthread.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "platform/settingsstore.h"
#include "tests/ordinaryuser.h"
#include "tests/testsupport.h"
#include "tests/ui/mainformfixture.h"
#include "tests/ui/waitfor.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/folderlistmodel.h"
#include "ui/mostrecentfiles.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The test of the recent projects writes its MRU values under this key before a window exists and
// reads them back after one closes, so it has to be the key the window itself uses.
const QString StoreKey = QStringLiteral("\\Software\\Quorvane\\Orvalis\\");

// A file that can't be opened gives an empty array, the same as an empty file. A caller that needs
// real content has to check the size, as the test of refused files does.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Existing content is replaced, and the bytes are on disk once the function returns, because the
// local QFile closes there. A failed ASSERT_TRUE leaves only this helper; the calling test runs
// on.
void WriteAll(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class MainFormProjectTest : public ::testing::Test
{
protected:
    // The order matters: the settings are cleared before the window reads them, and the box hook
    // is set before the window starts, so that a message raised during the start is recorded too.
    void SetUp() override
    {
        ClearUserSettings();
        AbortScan = false;
        // Returning true answers Yes to a question; for an error box only the recorded kind and
        // text matter.
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            boxes.push_back({kind, text});
            return true;
        });
        MakeForm();
    }

    // The window goes first, while the hook still works, so a box raised during its destruction
    // lands in boxes. The hook holds a pointer to this fixture and must be removed before the
    // fixture ends.
    void TearDown() override
    {
        form.reset();
        SetMessageBoxHook({});
        AbortScan = false;
    }

    void MakeForm()
    {
        form.reset();
        form = std::make_unique<TMainForm>();
        form->ShowSummary = [](const QStringList&) {};
        form->RunCountdown = [] { return false; };
        form->AskUnsavedResults = [this] {
            ++unsavedAsked;
            return unsavedAnswer;
        };
        form->AskSaveFileName = [this](const QString& start) {
            saveStarts << start;
            return saveAnswer;
        };
        form->AskOpenFileName = [this](const QString& start) {
            openStarts << start;
            return openAnswer;
        };
        form->PickFolders = [this](const QString&) {
            ++foldersPicked;
            return QStringList();
        };
        form->show();
        Settle(30);
        // The last project, when one opens at the start, is read on a worker.
        WaitForProjectLoad();
        Settings->CacheFolder = dir.path() + QStringLiteral("/caches/");
    }

    // Two groups of exact copies, {a, a copy} and {b, b copy}, among distinct pictures.
    void ScanPairs()
    {
        const QString folder = dir.path() + QStringLiteral("/photos/");
        // The pictures are made once per test; a later call scans the same seven files again: img0
        // to img2, a and b with their copies. QFile::copy makes the copies identical byte for
        // byte.
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
            for (int i = 0; i < 3; ++i)
                ASSERT_TRUE(ShapesImage(100 + i, TShapes::Rectangles)
                                .save(folder + QStringLiteral("img%1.png").arg(i)));
            ASSERT_TRUE(ShapesImage(7, TShapes::Rectangles).save(folder + QStringLiteral("a.png")));
            QFile::copy(folder + QStringLiteral("a.png"), folder + QStringLiteral("a copy.png"));
            ASSERT_TRUE(ShapesImage(8, TShapes::Rectangles).save(folder + QStringLiteral("b.png")));
            QFile::copy(folder + QStringLiteral("b.png"), folder + QStringLiteral("b copy.png"));
        }
        // A new project empties the folder list, so a scan after it has to add the folder again;
        // otherwise the folder is already listed.
        if (Finder->Folders.empty())
            form->AddFoldersToList({folder});
        form->DBComboBox->setCurrentIndex(form->DBComboBox->findText(QStringLiteral("< No Cache >")));
        form->ActionStartScan->trigger();
        // Waiting for the action as well as the scan matters, since the commands the tests trigger
        // next are disabled while a scan runs.
        ASSERT_TRUE(WaitUntil([this] { return !form->ScanRunning() && form->ActionStartScan->isEnabled(); }));
        ASSERT_EQ(Finder->Groups.size(), 2u);
    }

    // A project is read off the UI thread; its results are in once the window is idle again.
    void WaitForProjectLoad()
    {
        ASSERT_TRUE(WaitUntil([this] { return !form->ProjectLoading(); }));
    }

    // An untitled project passes its bare name, a saved one its full path: "untitled.kelda" with
    // modified true gives the title followed by " - [untitled.kelda] *".
    QString Caption(const QString& fileName, bool modified) const
    {
        return AppTitle + QStringLiteral(" - [") + fileName +
               (modified ? QStringLiteral("] *") : QStringLiteral("]"));
    }

    // Each group as its members' "name:check state", groups and members in a stable order.
    static QList<QStringList> Results()
    {
        QList<QStringList> groups;
        for (const auto& group : Finder->Groups) {
            QStringList members;
            for (const TPyxImage* image : *group)
                members << image->FullName() + QLatin1Char(':') + QString::number(image->CheckState);
            // The members are sorted before the groups, because the groups are ordered by
            // comparing their member lists. Two results are then equal whenever the same files
            // with the same checks are grouped together, whatever order a scan or a load left them
            // in.
            members.sort();
            groups << members;
        }
        std::sort(groups.begin(), groups.end());
        return groups;
    }

    // Separators are listed as "-", so a stray one makes a comparison fail instead of going
    // unnoticed.
    QStringList ReopenEntries() const
    {
        QStringList entries;
        for (const QAction* action : form->MenuReopen->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return entries;
    }

    // Counts from 0, separators included: place 2 is the entry labelled "&3". The place must
    // exist, as at() does not accept one out of range.
    QAction* ReopenEntry(int place) const { return form->MenuReopen->actions().at(place); }

    // A folder no one may create files in; as root a permission bit stops nothing, so a folder
    // of the process file system stands in (and the test runs once more as an ordinary user).
    QString ReadOnlyFolder()
    {
        const QString folder = dir.path() + QStringLiteral("/locked/");
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser);
        // Creating a file tells the two cases apart. If it fails, the permissions hold and the
        // folder is used; if it succeeds, they are not enforced, so the probe is removed and
        // "/proc/" returned, where even root can't create a file.
        QFile probe(folder + QStringLiteral("probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            return QStringLiteral("/proc/");
        }
        return folder;
    }

    // The key press takes the user's way through the grid, so the window learns of the change and
    // marks the project modified. The grid must have a row, and calling this twice toggles the
    // same check twice.
    void CheckFirstRowBySpace()
    {
        form->DupGrid->setFocus();
        form->DupGrid->SelectRow(0);
        QTest::keyClick(form->DupGrid, Qt::Key_Space);
    }

    struct TSeenBox
    {
        TMessageBoxKind Kind;
        QString Text;
    };
    // Declared before the window, so it is destroyed after it; the folder and all files in it are
    // removed then.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/nimbrel-project-XXXXXX")};
    std::unique_ptr<TMainForm> form;
    std::vector<TSeenBox> boxes;
    int unsavedAsked = 0;
    // Cancel is the default, so a question a test did not expect stops the command and shows up as
    // a failure.
    int unsavedAnswer = 2;
    QString saveAnswer;
    QStringList saveStarts;
    QString openAnswer;
    QStringList openStarts;
    int foldersPicked = 0;
};

TEST_F(MainFormProjectTest, TheCaptionFollowsEveryStateOfTheProject)
{
    EXPECT_EQ(form->windowTitle(), Caption(QStringLiteral("untitled.kelda"), true));
    // An empty recent list leaves "Reopen" without items, not even a separator.
    EXPECT_TRUE(ReopenEntries().isEmpty());
    ScanPairs();
    EXPECT_EQ(form->windowTitle(), Caption(QStringLiteral("untitled.kelda"), true));

    // An untitled project's Save asks for a name, starting in the Documents folder.
    const QString first = dir.path() + QStringLiteral("/first.kelda");
    saveAnswer = first;
    form->ActionSaveProject->trigger();
    EXPECT_EQ(saveStarts, QStringList{TestHomeDir() + QStringLiteral("Documents/untitled.kelda")});
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_EQ(form->windowTitle(), Caption(first, false));
    EXPECT_EQ(form->MRU->FileList(), QStringList{first});
    EXPECT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1  ") + first});

    // A changed check brings the mark back; Save writes to the same file without asking.
    CheckFirstRowBySpace();
    EXPECT_EQ(form->windowTitle(), Caption(first, true));
    EXPECT_EQ(form->ActionSaveProject->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    form->ActionSaveProject->trigger();
    EXPECT_EQ(saveStarts.size(), 1);
    EXPECT_EQ(form->windowTitle(), Caption(first, false));
    QString error;
    {
        TPyxFinder engine;
        TProject project;
        ASSERT_TRUE(LoadProject(first, engine, project, error)) << error.toStdString();
        ASSERT_FALSE(engine.Groups.empty());
    }

    // Save As into a folder that takes no files: the reason, the old name and the mark stay.
    CheckFirstRowBySpace();
    const QString locked = ReadOnlyFolder() + QStringLiteral("second.kelda");
    saveAnswer = locked;
    boxes.clear();
    form->ActionSaveAsProject->trigger();
    EXPECT_EQ(saveStarts.last(), first);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, mbkError);
    EXPECT_TRUE(
        boxes[0].Text.startsWith(QStringLiteral("Error while saving ") + locked + QStringLiteral("\r\n")))
        << boxes[0].Text.toStdString();
    EXPECT_FALSE(QFile::exists(locked));
    EXPECT_EQ(form->Project()->FileName, first);
    EXPECT_EQ(form->windowTitle(), Caption(first, true));
    EXPECT_EQ(form->MRU->FileList(), QStringList{first});
    // So Save still goes to the project's own file.
    form->ActionSaveProject->trigger();
    EXPECT_EQ(saveStarts.size(), 2);
    EXPECT_EQ(form->windowTitle(), Caption(first, false));

    // A name ending in ".keldt" holds the same content.
    const QString other = dir.path() + QStringLiteral("/other.keldt");
    saveAnswer = other;
    form->ActionSaveAsProject->trigger();
    EXPECT_EQ(ReadAll(other), ReadAll(first));
    EXPECT_EQ(form->windowTitle(), Caption(other, false));

    // Saved results are given up without a question: a new project, and the folder picker.
    form->ActionNewScan->trigger();
    EXPECT_EQ(unsavedAsked, 0);
    EXPECT_EQ(foldersPicked, 1);
    EXPECT_TRUE(Finder->Groups.empty());
    EXPECT_TRUE(Finder->Folders.empty());
    EXPECT_EQ(form->DupGrid->Model()->rowCount(), 0);
    EXPECT_EQ(form->FoldersGrid->model()->rowCount(), 0);
    EXPECT_EQ(form->windowTitle(), Caption(QStringLiteral("untitled.kelda"), true));
    EXPECT_FALSE(form->AutoCheckToolButton->isEnabled());

    // An opened project counts as modified.
    openAnswer = first;
    form->ActionOpenProject->trigger();
    WaitForProjectLoad();
    EXPECT_EQ(openStarts, QStringList{TestHomeDir() + QStringLiteral("Documents/")});
    EXPECT_EQ(form->windowTitle(), Caption(first, true));
    EXPECT_EQ(Finder->Groups.size(), 2u);
    RunAgainAsAnOrdinaryUser();
}

TEST_F(MainFormProjectTest, ASavedProjectComesBackWithItsChecksFoldersSamplesAndCache)
{
    ScanPairs();
    // Checks of the user's own, a folder flag, a sample and a named cache.
    auto* model = form->DupGrid->Model();
    ASSERT_EQ(model->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        model->ImageAt(row)->CheckState = row % 2 ? icsUserChecked : icsUnchecked;
    form->DupGrid->RefreshCheckStates();
    form->FoldersModel->SetFlag(0, FolderFlagDisableSelfScan, true);
    const QString sample = Finder->Images.front()->FullName();
    Finder->SearchImages = QStringList{sample};
    form->DBComboBox->setCurrentIndex(form->DBComboBox->findText(QStringLiteral("Default")));
    ASSERT_EQ(form->Project()->CacheName, QStringLiteral("Default"));
    const QList<QStringList> results = Results();
    const std::vector<TFolderEntry> folders = Finder->Folders;

    const QString fileName = dir.path() + QStringLiteral("/holiday.kelda");
    saveAnswer = fileName;
    ASSERT_TRUE(form->ActionSaveAsProjectExecute());
    // Opened by hand below, not at the start.
    Settings->LoadLastProject = false;
    ASSERT_TRUE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 0);

    // Days later: a new window, another cache chosen, the project from "Reopen".
    MakeForm();
    EXPECT_TRUE(Finder->Groups.empty());
    form->DBComboBox->setCurrentIndex(form->DBComboBox->findText(QStringLiteral("< No Cache >")));
    ASSERT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1  ") + fileName});
    ReopenEntry(0)->trigger();
    WaitForProjectLoad();
    EXPECT_TRUE(boxes.empty()) << boxes.front().Text.toStdString();
    EXPECT_EQ(Results(), results);
    ASSERT_EQ(Finder->Folders.size(), folders.size());
    EXPECT_EQ(Finder->Folders[0].Path, folders[0].Path);
    EXPECT_EQ(Finder->Folders[0].Flags, FolderFlagDisableSelfScan);
    EXPECT_EQ(Finder->SearchImages, QStringList{sample});
    EXPECT_EQ(form->Project()->FileName, fileName);
    EXPECT_EQ(form->Project()->CacheName, QStringLiteral("Default"));
    EXPECT_EQ(form->DBComboBox->currentText(), QStringLiteral("Default"));
    // The grids show it: four rows with the loaded checks, the flagged folder.
    model = form->DupGrid->Model();
    ASSERT_EQ(model->rowCount(), 4);
    int checked = 0;
    for (int row = 0; row < 4; ++row)
        checked += model->ImageAt(row)->CheckState == icsUserChecked;
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(form->DupGrid->SelectedRow(), 0);
    ASSERT_EQ(form->FoldersGrid->model()->rowCount(), 1);
    EXPECT_EQ(form->FoldersGrid->model()->index(0, 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(form->FoldersGrid->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(form->AutoCheckToolButton->isEnabled());
    EXPECT_EQ(form->windowTitle(), Caption(fileName, true));
}

TEST_F(MainFormProjectTest, AFileThatIsNoProjectIsRefusedAndTheResultsStay)
{
    ScanPairs();
    const QString good = dir.path() + QStringLiteral("/good.kelda");
    saveAnswer = good;
    ASSERT_TRUE(form->ActionSaveAsProjectExecute());
    const QByteArray bytes = ReadAll(good);
    ASSERT_GT(bytes.size(), 100);
    const TPyxGroup* firstGroup = Finder->Groups.front().get();
    const QList<QStringList> results = Results();

    struct TCase
    {
        const char* Name;
        QByteArray Bytes;
    };
    const TCase cases[] = {
        {"truncated", bytes.left(bytes.size() / 2)},
        {"empty", QByteArray()},
        {"foreign", ReadAll(Finder->Images.front()->FullName())},
        {"oneByteMore", bytes + 'x'},
    };
    for (const TCase& c : cases) {
        const QString bad = dir.path() + QStringLiteral("/%1.kelda").arg(QLatin1String(c.Name));
        WriteAll(bad, c.Bytes);
        boxes.clear();
        openAnswer = bad;
        form->ActionOpenProject->trigger();
        WaitForProjectLoad();
        ASSERT_EQ(boxes.size(), 1u) << c.Name;
        EXPECT_EQ(boxes[0].Kind, mbkError) << c.Name;
        EXPECT_TRUE(
            boxes[0].Text.startsWith(QStringLiteral("Error while reading ") + bad + QStringLiteral("\r\n")))
            << c.Name << ": " << boxes[0].Text.toStdString();
        EXPECT_EQ(Finder->Groups.front().get(), firstGroup) << c.Name;
        EXPECT_EQ(Results(), results) << c.Name;
        EXPECT_EQ(form->DupGrid->Model()->rowCount(), 4) << c.Name;
        EXPECT_EQ(form->Project()->FileName, good) << c.Name;
        EXPECT_EQ(form->windowTitle(), Caption(good, false)) << c.Name;
        EXPECT_EQ(form->MRU->FileList(), QStringList{good}) << c.Name;
    }
}

TEST_F(MainFormProjectTest, NewAndOpenOverUnsavedResultsAskFirst)
{
    ScanPairs();
    struct TCase
    {
        const char* Name;
        std::function<void()> Command;
    };
    const QString kept = dir.path() + QStringLiteral("/kept.kelda");
    const TCase commands[] = {
        {"new", [this] { form->ActionNewScan->trigger(); }},
        {"open", [this] { form->ActionOpenProject->trigger(); }},
    };
    // Cancel, and Save whose file dialog is cancelled: nothing changes.
    for (const TCase& c : commands) {
        for (const int answer : {2, 0}) {
            unsavedAsked = 0;
            unsavedAnswer = answer;
            saveAnswer.clear();
            openStarts.clear();
            c.Command();
            EXPECT_EQ(unsavedAsked, 1) << c.Name << answer;
            EXPECT_EQ(Finder->Groups.size(), 2u) << c.Name << answer;
            EXPECT_TRUE(openStarts.isEmpty()) << c.Name << answer;
            EXPECT_EQ(foldersPicked, 0) << c.Name << answer;
            EXPECT_EQ(form->windowTitle(), Caption(QStringLiteral("untitled.kelda"), true));
        }
    }

    // Save: the results are written first, then the new project starts.
    unsavedAnswer = 0;
    saveAnswer = kept;
    form->ActionNewScan->trigger();
    EXPECT_EQ(foldersPicked, 1);
    EXPECT_TRUE(Finder->Groups.empty());
    {
        TPyxFinder engine;
        TProject project;
        QString error;
        ASSERT_TRUE(LoadProject(kept, engine, project, error)) << error.toStdString();
        EXPECT_EQ(engine.Groups.size(), 2u);
    }

    // Discard: the results go, and the chosen file is opened.
    ScanPairs();
    unsavedAsked = 0;
    unsavedAnswer = 1;
    openAnswer = kept;
    form->ActionOpenProject->trigger();
    WaitForProjectLoad();
    EXPECT_EQ(unsavedAsked, 1);
    EXPECT_EQ(form->Project()->FileName, kept);
    EXPECT_EQ(Finder->Groups.size(), 2u);
}

TEST_F(MainFormProjectTest, TheRecentProjectsKeepFiveAndReopenThem)
{
    // Stored with a gap after the first place: only that one is listed.
    form.reset();
    {
        TSettingsStore store(StoreKey);
        store.WriteString(QStringLiteral("MRU1"), dir.path() + QStringLiteral("/stored.kelda"));
        store.WriteString(QStringLiteral("MRU3"), dir.path() + QStringLiteral("/beyond.kelda"));
    }
    MakeForm();
    EXPECT_EQ(form->MRU->FileList(), QStringList{dir.path() + QStringLiteral("/stored.kelda")});

    ScanPairs();
    QStringList files;
    for (int i = 1; i <= 6; ++i) {
        files << dir.path() + QStringLiteral("/p%1.kelda").arg(i);
        saveAnswer = files.last();
        ASSERT_TRUE(form->ActionSaveAsProjectExecute());
    }
    const auto entries = [](const QStringList& names) {
        QStringList shown;
        for (int i = 0; i < names.size(); ++i)
            shown << QStringLiteral("&%1  ").arg(i + 1) + names[i];
        return shown;
    };
    EXPECT_EQ(ReopenEntries(), entries({files[5], files[4], files[3], files[2], files[1]}));

    // The third entry opens that project and moves to the top.
    ReopenEntry(2)->trigger();
    WaitForProjectLoad();
    EXPECT_EQ(form->Project()->FileName, files[3]);
    EXPECT_EQ(form->windowTitle(), Caption(files[3], true));
    EXPECT_EQ(ReopenEntries(), entries({files[3], files[5], files[4], files[2], files[1]}));

    // A project deleted since: the message, the entry leaves, the results stay.
    QFile::remove(files[4]);
    unsavedAnswer = 1;
    boxes.clear();
    ReopenEntry(2)->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, mbkError);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("File ") + files[4] + QStringLiteral(" doesn't exist!"));
    EXPECT_EQ(unsavedAsked, 0);
    EXPECT_EQ(ReopenEntries(), entries({files[3], files[5], files[2], files[1]}));
    EXPECT_EQ(form->Project()->FileName, files[3]);
    EXPECT_EQ(Finder->Groups.size(), 2u);

    // Closing stores the list: four names and an empty fifth place.
    ASSERT_TRUE(CloseWhenPreviewsIdle(*form));
    const TSettingsStore store(StoreKey);
    const QStringList expected{files[3], files[5], files[2], files[1], QString()};
    for (int place = 1; place <= 5; ++place)
        EXPECT_EQ(store.ReadString(QStringLiteral("MRU%1").arg(place)).value_or(QStringLiteral("?")),
                  expected[place - 1])
            << place;
    MakeForm();
    EXPECT_EQ(form->MRU->FileList(), expected.mid(0, 4));
}

TEST_F(MainFormProjectTest, TheLastProjectOpensAtTheStartWhenTheSettingSaysSo)
{
    ScanPairs();
    const QString fileName = dir.path() + QStringLiteral("/last.kelda");
    saveAnswer = fileName;
    ASSERT_TRUE(form->ActionSaveAsProjectExecute());
    const QList<QStringList> results = Results();
    ASSERT_TRUE(CloseWhenPreviewsIdle(*form));

    MakeForm();
    EXPECT_TRUE(Settings->LoadLastProject);
    EXPECT_EQ(Results(), results);
    EXPECT_EQ(form->DupGrid->Model()->rowCount(), 4);
    EXPECT_EQ(form->windowTitle(), Caption(fileName, true));
    // Showing the window again later opens nothing more.
    unsavedAnswer = 1;
    form->ActionNewScan->trigger();
    form->hide();
    form->show();
    Settle(30);
    EXPECT_TRUE(Finder->Groups.empty());

    // Turned off, or with the file gone: an untitled start, without a message.
    Settings->LoadLastProject = false;
    ASSERT_TRUE(CloseWhenPreviewsIdle(*form));
    MakeForm();
    EXPECT_TRUE(Finder->Groups.empty());
    EXPECT_EQ(form->windowTitle(), Caption(QStringLiteral("untitled.kelda"), true));
    Settings->LoadLastProject = true;
    ASSERT_TRUE(CloseWhenPreviewsIdle(*form));
    QFile::remove(fileName);
    MakeForm();
    EXPECT_TRUE(Finder->Groups.empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->MRU->FileList(), QStringList{fileName});
}

// A project of many results whose files sit on disk, written as the program writes one: groups
// of two, every file looked up when it is opened.
QString WriteBigProject(const QString& folder, int groups)
{
    QDir().mkpath(folder + QStringLiteral("/files"));
    TPyxFinder engine;
    for (int g = 0; g < groups; ++g) {
        auto group = std::make_unique<TPyxGroup>();
        group->ID = g + 1;
        for (int k = 0; k < 2; ++k) {
            const QString name = folder + QStringLiteral("/files/f%1_%2.jpg").arg(g).arg(k);
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly))
                return QString();
            file.write("x", 1);
            file.close();
            const std::optional<TFileTimes> times = ReadFileTimes(name);
            auto image = std::make_unique<TPyxImage>(name, times->Size, times->LastWrite);
            image->FileSize = times->Size;
            image->LastWriteTime = times->LastWrite;
            image->CheckState = k == 1 ? icsUserChecked : icsUnchecked;
            image->Group.store(group.get());
            group->Add(image.get());
            engine.Images.push_back(std::move(image));
        }
        engine.Groups.push_back(std::move(group));
    }
    const QString fileName = folder + QStringLiteral("/big.kelda");
    QFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    out.write(ProjectFileBytes(engine, QString()));
    return fileName;
}

TEST_F(MainFormProjectTest, ABigProjectOpensOnAWorkerWhileTheWindowAnswers)
{
    const QString fileName = WriteBigProject(dir.path() + QStringLiteral("/big"), 10000);
    ASSERT_FALSE(fileName.isEmpty());
    ScanPairs();
    // Sorted by file name, descending: the loaded groups come in that order, kept together.
    form->DupGrid->SortByColumn(1, Qt::DescendingOrder, false);
    const QList<QStringList> before = Results();

    // The UI thread's own timer keeps firing while the file is read, and sees the progress.
    int ticks = 0;
    QStringList texts;
    // The hand-over of the loaded results takes more than one turn; a command turned on before
    // its last one could act on a grid not yet complete.
    int onWhileLoading = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (form->ProjectLoading() && !texts.contains(form->StatusText->text()))
            texts << form->StatusText->text();
        if (form->ProjectLoading() && (form->DupGrid->isEnabled() || form->ActionStartScan->isEnabled() ||
                                       form->ActionOpenProject->isEnabled()))
            ++onWhileLoading;
    });
    ticker.start();
    unsavedAnswer = 1;
    openAnswer = fileName;
    form->ActionOpenProject->trigger();
    // Back from the command with the read still going: the old results stay, and nothing can
    // act on them or start another command meanwhile.
    ASSERT_TRUE(form->ProjectLoading());
    EXPECT_EQ(Results(), before);
    EXPECT_FALSE(form->DupGrid->isEnabled());
    EXPECT_FALSE(form->BottomPageControl->isEnabled());
    for (QAction* action : {form->ActionStartScan, form->ActionStopScan, form->ActionNewScan,
                            form->ActionOpenProject, form->ActionSaveProject, form->ActionOptions})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    EXPECT_FALSE(form->ScanButton->isEnabled());
    EXPECT_FALSE(form->OpenProject(fileName));
    form->ActionStartScan->trigger();
    EXPECT_FALSE(form->ScanRunning());
    WaitForProjectLoad();
    ticker.stop();
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(onWhileLoading, 0);
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("Loading project...")))
        << texts.first().toStdString();

    // The same results as a read on this thread gives, in the grid's order.
    EXPECT_TRUE(boxes.empty());
    {
        TPyxFinder engine;
        TProject project;
        QString error;
        ASSERT_TRUE(LoadProject(fileName, engine, project, error)) << error.toStdString();
        ASSERT_EQ(Finder->Groups.size(), engine.Groups.size());
        ASSERT_EQ(Finder->Images.size(), 20000u);
        int checked = 0;
        for (const auto& image : Finder->Images)
            checked += image->CheckState == icsUserChecked;
        EXPECT_EQ(checked, 10000);
    }
    EXPECT_EQ(form->DupGrid->Model()->rowCount(), 20000);
    EXPECT_EQ(form->Project()->FileName, fileName);
    EXPECT_TRUE(form->DupGrid->isEnabled());
    EXPECT_TRUE(form->ActionStartScan->isEnabled());
    EXPECT_TRUE(form->ActionOpenProject->isEnabled());
    EXPECT_FALSE(form->ActionStopScan->isEnabled());
    // The checked-files line counts the loaded check states, and the columns are sized to the
    // new rows, as a fill on this thread sizes them.
    const QString line = form->DupListPanel->text();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Check the files to be moved/deleted: 10000 files checked (")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" / Duplicated files: 20000 ("))) << line.toStdString();
    std::vector<int> widths;
    for (int column = 0; column < form->DupGrid->model()->columnCount(); ++column)
        widths.push_back(form->DupGrid->columnWidth(column));
    form->DupGrid->ApplyColumnAutoSize(true);
    for (int column = 0; column < int(widths.size()); ++column)
        EXPECT_EQ(form->DupGrid->columnWidth(column), widths[size_t(column)]) << "column " << column;
    // The grid is sorted as after a scan, as the same sort on this thread puts them.
    TPyxFinder engine;
    TProject project;
    QString error;
    ASSERT_TRUE(LoadProject(fileName, engine, project, error)) << error.toStdString();
    engine.SortGroups(1, true);
    ASSERT_EQ(form->DupGrid->Model()->SortColumn(), 1);
    auto* model = form->DupGrid->Model();
    for (int row = 0; row < 2000; row += 2)
        ASSERT_EQ(model->ImageAt(row)->FullName().toStdString(),
                  engine.Groups[size_t(row / 2)]->Item(0)->FullName().toStdString())
            << row << " column " << model->SortColumn();
}

TEST_F(MainFormProjectTest, ClosingWhileAProjectIsReadGivesTheReadUp)
{
    const QString fileName = WriteBigProject(dir.path() + QStringLiteral("/big"), 10000);
    ASSERT_FALSE(fileName.isEmpty());
    ASSERT_TRUE(form->OpenProject(fileName));
    ASSERT_TRUE(form->ProjectLoading());
    // Nothing unsaved was replaced yet, so closing asks nothing and nothing comes in afterwards.
    ASSERT_TRUE(CloseWhenPreviewsIdle(*form));
    EXPECT_FALSE(form->ProjectLoading());
    EXPECT_EQ(unsavedAsked, 0);
    Settle(50);
    EXPECT_TRUE(boxes.empty());
}

// Unsaved results given up at the Open are not asked about again by a close during the read:
// the close goes ahead at once and only then gives the read up. A read that fails leaves the
// results as they were, and the next close asks about them once more.
TEST_F(MainFormProjectTest, ClosingDuringAReadAsksNoSecondQuestion)
{
    const QString fileName = WriteBigProject(dir.path() + QStringLiteral("/big"), 10000);
    ASSERT_FALSE(fileName.isEmpty());
    ScanPairs();
    ASSERT_TRUE(form->windowTitle().endsWith(QStringLiteral(" *")));

    // A project that fails to read: the results stay, and stay unsaved.
    const QString broken = dir.path() + QStringLiteral("/broken.kelda");
    WriteAll(broken, QByteArray("not a project"));
    unsavedAnswer = 1;
    ASSERT_TRUE(form->OpenProject(broken));
    WaitForProjectLoad();
    ASSERT_EQ(unsavedAsked, 1);
    ASSERT_EQ(Finder->Groups.size(), 2u);
    unsavedAnswer = 2;
    EXPECT_FALSE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 2);
    EXPECT_TRUE(form->isVisible());

    // "No" at the Open: the close during the read asks nothing (a second question answered
    // Cancel would keep a window whose read was already given up).
    unsavedAnswer = 1;
    ASSERT_TRUE(form->OpenProject(fileName));
    ASSERT_EQ(unsavedAsked, 3);
    ASSERT_TRUE(form->ProjectLoading());
    unsavedAnswer = 2;
    EXPECT_TRUE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 3);
    EXPECT_FALSE(form->ProjectLoading());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormProjectTest, TheProjectCommandsWaitForARunningScan)
{
    ScanPairs();
    form->ActionStartScan->trigger();
    ASSERT_TRUE(form->ScanRunning());
    for (QAction* action :
         {form->ActionNewScan, form->ActionOpenProject, form->ActionSaveProject, form->ActionSaveAsProject})
        EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    // The File menu as a whole is disabled too, which also puts the "Reopen" entries out of reach.
    EXPECT_FALSE(form->MenuFile->menuAction()->isEnabled());
    EXPECT_FALSE(form->OpenProject(dir.path() + QStringLiteral("/none.kelda")));
    // The scan is allowed to finish, both to see the commands come back and so that TearDown
    // doesn't destroy the window in the middle of it.
    ASSERT_TRUE(WaitUntil([this] { return !form->ScanRunning() && form->ActionStartScan->isEnabled(); }));
    for (QAction* action :
         {form->ActionNewScan, form->ActionOpenProject, form->ActionSaveProject, form->ActionSaveAsProject})
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
}

} // namespace
