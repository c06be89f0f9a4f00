// The folder picker on a real folder tree: the tree's model and check states, what OK returns,
// Go To and Enter, the refusals, the layout, the size grip and the kept placement.
#include "ui/browseforfoldersform.h"

#include "core/messageboxes.h"
#include "tests/testsupport.h"
#include "tests/ui/waitfor.h"
#include "ui/controls/sizegrip.h"
#include "ui/foldertreemodel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Gives each test its own small folder tree on disk and gathers the texts of error boxes in
// errors. Both the model tests and, through BrowseForFoldersTest, the dialog tests build on it.
class FolderTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dialog keeps its placement between runs, so a size left by another test would
        // otherwise carry over.
        ClearUserSettings();
        // The hook captures this fixture, so TearDown has to remove it before the fixture is gone.
        // Boxes of other kinds are answered with false but not recorded.
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            if (kind == mbkError)
                errors << text;
            return false;
        });
        // Folder paths in these tests end in a slash, as the model returns them; QTemporaryDir
        // gives its path without one.
        root = dir.path() + QLatin1Char('/');
        for (const char* name : {"Photos", "Photos/2020", "Photos/2021", "Photos/2021/raw", "scans",
                                 "Archive", ".hidden", "real.zip"})
            QDir().mkpath(root + QString::fromLatin1(name));
        // Files the tree must leave out. packed.zip is a real file, the counterpart of the folder
        // real.zip, so the two show that the name's ending does not decide. Opening for writing is
        // enough to create them.
        for (const char* name : {"packed.zip", "Photos/picture.jpg"}) {
            QFile file(root + QString::fromLatin1(name));
            file.open(QIODevice::WriteOnly);
        }
    }

    // An empty hook takes out the one that points into this fixture.
    void TearDown() override { SetMessageBoxHook({}); }

    // Full path of a folder in the test tree, with the closing slash that the model's paths carry.
    QString Path(const char* name) const { return root + QString::fromLatin1(name) + QLatin1Char('/'); }

    // The index of a folder, once the tree has listed the levels down to it.
    QModelIndex WaitForFolder(TFolderTreeModel& model, const QString& folder)
    {
        QModelIndex found;
        // Each round looks the folder up again and, if it is not there yet, asks for one more
        // level. For Photos/2021/raw that means listing the root, then Photos, then 2021, each
        // once the one before has arrived.
        WaitFor([&] {
            found = model.IndexOfFolder(folder);
            if (!found.isValid()) {
                // Ask for the level above to be listed, as an expanding view would.
                QString above = folder;
                // Climbs towards the root until it meets a folder the model already has; the root
                // itself is the last one tried.
                while (!found.isValid() && above.size() > root.size()) {
                    // Searching from -2 steps over the closing slash, so "/t/Photos/2021/" becomes
                    // "/t/Photos/".
                    above = above.left(above.lastIndexOf(QLatin1Char('/'), -2) + 1);
                    const QModelIndex parent = model.IndexOfFolder(above);
                    // A level that has nothing more to fetch is left alone, since this runs again
                    // in each round of waiting.
                    if (parent.isValid() && model.canFetchMore(parent))
                        model.fetchMore(parent);
                    // The nearest listed folder is enough for this round; those higher up are
                    // already listed.
                    if (parent.isValid())
                        break;
                }
            }
            return found.isValid();
        });
        // Invalid if the wait ran out, so callers check it before use.
        return found;
    }

    // The names are sorted here, so the comparisons do not depend on the model's row order. The
    // sort minds case: ".hidden" comes first, then capitals, then small letters.
    QStringList Children(TFolderTreeModel& model, const QModelIndex& parent)
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(parent); ++row)
            names << model.index(row, 0, parent).data().toString();
        names.sort();
        return names;
    }

    // Removes the whole tree when the fixture is destroyed. GoogleTest makes a new fixture for
    // each test, so changes on disk do not carry over.
    QTemporaryDir dir;
    QString root;
    QStringList errors;
};

TEST_F(FolderTreeTest, ListsFoldersOnlyWithHiddenOnesAndNoArchiveFiles)
{
    TFolderTreeModel model;
    // Checks the model's signals and indexes while rows arrive, and aborts the test at the first
    // breach of Qt's model rules.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.AddRoot(root, QStringLiteral("Test"));
    ASSERT_EQ(model.rowCount(), 1);
    const QModelIndex top = model.index(0, 0);
    EXPECT_EQ(top.data().toString(), QStringLiteral("Test"));
    EXPECT_EQ(model.FolderPath(top), root);
    model.fetchMore(top);
    // Five of the six entries on this level are folders; packed.zip is the one missing.
    ASSERT_TRUE(WaitFor([&] { return model.rowCount(top) == 5; }));
    EXPECT_EQ(Children(model, top), (QStringList{".hidden", "Archive", "Photos", "real.zip", "scans"}));
    const QModelIndex photos = WaitForFolder(model, Path("Photos"));
    ASSERT_TRUE(photos.isValid());
    model.fetchMore(photos);
    // Two rows, since picture.jpg is a file.
    ASSERT_TRUE(WaitFor([&] { return model.rowCount(photos) == 2; }));
    EXPECT_EQ(Children(model, photos), (QStringList{"2020", "2021"}));
    EXPECT_EQ(model.FolderPath(WaitForFolder(model, Path("Photos/2021/raw"))), Path("Photos/2021/raw"));
}

TEST_F(FolderTreeTest, StandardRootsAreHomeAndTheFileSystem)
{
    TFolderTreeModel model;
    // Set up before the roots are added, so the signal cannot slip by unseen.
    QSignalSpy listed(&model, &TFolderTreeModel::VolumesListed);
    // No model tester here: it would walk the whole file system.
    model.AddStandardRoots();
    // Home and "/" are there at once, without waiting for the volumes.
    ASSERT_GE(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Home"));
    EXPECT_EQ(model.FolderPath(model.index(0, 0)), QDir::homePath() + QLatin1Char('/'));
    QStringList paths;
    for (int row = 0; row < model.rowCount(); ++row)
        paths << model.FolderPath(model.index(row, 0));
    EXPECT_TRUE(paths.contains(QStringLiteral("/")));
    // A folder below two roots is found under the nearer one.
    const QModelIndex home = model.IndexOfFolder(QDir::homePath());
    // Home also lies below "/", so a lookup that took just any matching root could answer with the
    // wrong one. The path is given without its closing slash here, which the lookup accepts.
    EXPECT_EQ(home, model.index(0, 0));
    // The volumes arrive later, each a root of its own after the others; home keeps its row.
    ASSERT_TRUE(WaitFor([&] { return listed.count() == 1; }));
    EXPECT_EQ(model.RootCount(), model.rowCount());
    QStringList roots;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, 0);
        EXPECT_EQ(index.parent(), QModelIndex()) << row;
        const QString path = model.FolderPath(index);
        EXPECT_TRUE(path.endsWith(QLatin1Char('/')) && QFileInfo(path).isDir()) << path.toStdString();
        // A volume mounted at a path that is already a root, such as "/", must not add a second
        // one.
        EXPECT_FALSE(roots.contains(path)) << path.toStdString();
        roots << path;
    }
    // Asked again because the rows added in the meantime must not have shifted home or changed
    // which root wins.
    EXPECT_EQ(model.IndexOfFolder(QDir::homePath()), model.index(0, 0));
    EXPECT_TRUE(roots.contains(QStringLiteral("/")));
}

TEST_F(FolderTreeTest, CheckingAFolderChecksBelowAndMarksAbovePartly)
{
    TFolderTreeModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.AddRoot(root);
    const QModelIndex photos = WaitForFolder(model, Path("Photos"));
    ASSERT_TRUE(photos.isValid());
    ASSERT_TRUE(model.setData(photos, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(model.FolderCheckState(Path("Photos")), Qt::Checked);
    // The state of a folder follows from the checked folder above it, though it was never checked
    // itself.
    EXPECT_EQ(model.FolderCheckState(Path("Photos/2021/raw")), Qt::Checked);
    EXPECT_EQ(model.FolderCheckState(root), Qt::PartiallyChecked);
    EXPECT_EQ(model.FolderCheckState(Path("scans")), Qt::Unchecked);
    // The view's check box role has to agree with the lookup by path.
    EXPECT_EQ(model.index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::PartiallyChecked);

    // Unchecking a folder below keeps its listed neighbours on the way checked.
    const QModelIndex raw = WaitForFolder(model, Path("Photos/2021/raw"));
    ASSERT_TRUE(raw.isValid());
    // Unchecking 2021 turns the check on Photos into checks on its other listed children. Both
    // children must be listed first, or 2020 would not be there to keep its check.
    ASSERT_TRUE(WaitFor([&] { return model.rowCount(photos) == 2; }));
    model.SetFolderChecked(Path("Photos/2021"), false);
    EXPECT_EQ(model.FolderCheckState(Path("Photos")), Qt::PartiallyChecked);
    EXPECT_EQ(model.FolderCheckState(Path("Photos/2020")), Qt::Checked);
    EXPECT_EQ(model.FolderCheckState(Path("Photos/2021")), Qt::Unchecked);
    EXPECT_EQ(model.FolderCheckState(Path("Photos/2021/raw")), Qt::Unchecked);
    // What is left of the check on Photos: 2021 is out, and Photos is no longer checked as a
    // whole.
    EXPECT_EQ(model.CheckedFolders(), QStringList{Path("Photos/2020")});

    // A partly checked folder clicked becomes checked as a whole.
    ASSERT_TRUE(model.setData(photos, Qt::Checked, Qt::CheckStateRole));
    // The check on 2020 is absorbed into the one on Photos, so a single folder is returned.
    EXPECT_EQ(model.CheckedFolders(), QStringList{Path("Photos")});
    ASSERT_TRUE(model.setData(photos, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(model.AnyChecked());
}

TEST_F(FolderTreeTest, CheckedFoldersAreSortedWithoutCaseAndNeverNested)
{
    // No root is added, so nothing is listed: checks are kept by path and do not need a row in the
    // tree.
    TFolderTreeModel model;
    model.SetFolderChecked(Path("scans"), true);
    model.SetFolderChecked(Path("Photos/2020"), true);
    model.SetFolderChecked(Path("Archive"), true);
    model.SetFolderChecked(Path("Photos"), true);
    // Adds nothing, as Photos is already checked as a whole. Likewise the check on Photos above
    // took in Photos/2020, so five calls leave three folders.
    model.SetFolderChecked(Path("Photos/2021"), true);
    EXPECT_EQ(model.CheckedFolders(), (QStringList{Path("Archive"), Path("Photos"), Path("scans")}));
    // A checked folder and its name-sharing neighbour are separate folders.
    model.SetFolderChecked(root + QStringLiteral("Photos2/"), true);
    EXPECT_EQ(model.FolderCheckState(root + QStringLiteral("Photos2/")), Qt::Checked);
    // Three from before plus Photos2, which would be missing if a bare name beginning counted as
    // being inside Photos.
    EXPECT_EQ(model.CheckedFolders().size(), 4);
}

TEST_F(FolderTreeTest, TenThousandSubfoldersArriveInTheBackground)
{
    // Kept in a folder of its own that serves as the model's root, so its rows can be counted
    // without the other test folders.
    const QString big = root + QStringLiteral("big/");
    for (int i = 0; i < 10000; ++i)
        ASSERT_TRUE(QDir().mkpath(big + QString::number(i)));
    TFolderTreeModel model;
    model.AddRoot(big);
    const QModelIndex top = model.index(0, 0);
    model.fetchMore(top);
    // The call returns before the folder is read; the listing thread fills it in.
    ASSERT_TRUE(WaitFor([&] { return model.rowCount(top) == 10000; }));
    // One checked folder among ten thousand is enough to mark the one above as partly checked.
    model.SetFolderChecked(big + QStringLiteral("5000/"), true);
    EXPECT_EQ(model.FolderCheckState(big), Qt::PartiallyChecked);
}

// Adds the dialog to the folder tree of the base fixture.
class BrowseForFoldersTest : public FolderTreeTest
{
protected:
    // Shows the dialog without running it modally, so the test goes on and can press its buttons.
    // The test tree is added as a root by hand, which keeps the selections inside the temporary
    // folder.
    std::unique_ptr<TBrowseForFoldersForm> MakeForm()
    {
        auto form = std::make_unique<TBrowseForFoldersForm>(nullptr, false);
        form->Model->AddRoot(root, QStringLiteral("Test"));
        form->show();
        return form;
    }

    // The levels above the folder may still have to be listed, so the selection can arrive later
    // than the call. False means that it did not come in time.
    bool Browse(TBrowseForFoldersForm& form, const char* name)
    {
        form.SetStartFolder(Path(name));
        return WaitFor([&] { return form.SelectedPath() == Path(name); });
    }
};

TEST_F(BrowseForFoldersTest, OkReturnsTheCheckedFoldersSortedEvenWithAnotherSelected)
{
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Browse For Folders"));
    ASSERT_TRUE(Browse(*form, "Archive"));
    // Selecting a folder in the tree also fills the box.
    EXPECT_EQ(form->FolderEdit->text(), Path("Archive"));
    // Checked in reverse order, so the sorted result cannot come from the order of the calls.
    form->Model->SetFolderChecked(Path("scans"), true);
    form->Model->SetFolderChecked(Path("Photos"), true);
    QTest::mouseClick(form->OKButton, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Archive is selected but not checked, and checked folders take the place of the selection.
    EXPECT_EQ(form->Folders, (QStringList{Path("Photos"), Path("scans")}));
}

TEST_F(BrowseForFoldersTest, OkWithNothingCheckedReturnsTheSelectedFolder)
{
    auto form = MakeForm();
    ASSERT_TRUE(Browse(*form, "Photos/2021"));
    // A selection alone is enough to enable OK.
    EXPECT_TRUE(form->OKButton->isEnabled());
    QTest::mouseClick(form->OKButton, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->Folders, QStringList{Path("Photos/2021")});
}

TEST_F(BrowseForFoldersTest, OkWithNothingIsRefusedAndTheDialogStays)
{
    auto form = MakeForm();
    EXPECT_FALSE(form->OKButton->isEnabled());
    // Called directly because a click on a disabled button does nothing. The handler must refuse
    // by itself.
    form->OKButtonClick();
    EXPECT_EQ(errors, QStringList{"Please check or select at least one folder that you want to add."});
    EXPECT_TRUE(form->isVisible());
    form->Model->SetFolderChecked(Path("scans"), true);
    // A check enables the button at once, with no folder selected.
    EXPECT_TRUE(form->OKButton->isEnabled());
}

struct TGotoCase
{
    const char* Name;
    const char* Typed; // "%" stands for the test folder
    bool Jumps;
};

// A case that jumps must lead to scans, the folder the test waits for. The leading blank stays
// part of the path and is not trimmed away, so it names nothing.
const TGotoCase GotoCases[] = {
    {"ExistingFolder", "%scans", true},
    {"LeadingBlankNamesNoFolder", " %scans", false},
    {"MissingFolder", "%nothing", false},
    {"AFileIsNoFolder", "%packed.zip", false},
};

// The parameter comes in through an interface because the fixture already has a base class derived
// from Test.
class BrowseGotoTest : public BrowseForFoldersTest, public ::testing::WithParamInterface<TGotoCase>
{};

TEST_P(BrowseGotoTest, EnterGoesToTheTypedFolderAndKeepsTheDialogOpen)
{
    const TGotoCase& c = GetParam();
    auto form = MakeForm();
    form->FolderEdit->setFocus();
    // The root ends in a slash, so "%scans" becomes a full path with nothing more to add.
    form->FolderEdit->setText(QString::fromLatin1(c.Typed).replace(QLatin1Char('%'), root));
    QTest::keyClick(form->FolderEdit, Qt::Key_Return);
    // Enter in a dialog usually presses the default button. Here it must go to the folder and
    // leave the dialog open.
    EXPECT_TRUE(form->isVisible());
    if (c.Jumps) {
        // The jump may wait for folders to be listed, while the refusal below is expected as soon
        // as the key has been handled.
        EXPECT_TRUE(WaitFor([&] { return form->SelectedPath() == Path("scans"); }));
        EXPECT_TRUE(errors.isEmpty());
    } else {
        EXPECT_EQ(errors, QStringList{"Folder doesn't exist!"});
    }
}

INSTANTIATE_TEST_SUITE_P(Typed, BrowseGotoTest, ::testing::ValuesIn(GotoCases),
                         [](const ::testing::TestParamInfo<TGotoCase>& info) { return info.param.Name; });

TEST_F(BrowseForFoldersTest, EmptyEditDoesNothingAndEscCancels)
{
    auto form = MakeForm();
    // Blanks alone count as an empty box, so there is no complaint about a missing folder.
    form->FolderEdit->setText(QStringLiteral("   "));
    form->GotoButtonClick();
    EXPECT_TRUE(errors.isEmpty());
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // This is the check that proves Esc worked: a dialog's result is Rejected from the start.
    EXPECT_FALSE(form->isVisible());
}

TEST_F(BrowseForFoldersTest, ResizingKeepsTheButtonsRightAndTheEditStretched)
{
    auto form = MakeForm();
    // Goes smaller and then larger again, so positions that drift with each resize would show.
    for (const QSize size : {QSize(500, 400), QSize(300, 200), QSize(640, 480)}) {
        form->resize(size);
        QCoreApplication::processEvents();
        const int w = form->BottomPanel->width();
        // Positions are measured from the right edge. In a panel 500 wide with both buttons 75
        // wide, Cancel starts at 395 and OK at 314, which leaves 6 pixels between them.
        EXPECT_EQ(form->CancelButton->x(), w - form->CancelButton->width() - 30);
        EXPECT_EQ(form->OKButton->x(), w - form->CancelButton->width() - form->OKButton->width() - 36);
        EXPECT_EQ(form->GotoButton->x(), form->CancelButton->x());
        // The box takes up the change in width and ends 10 pixels short of the Go To button.
        EXPECT_EQ(form->FolderEdit->x() + form->FolderEdit->width(), form->GotoButton->x() - 10);
        // The grip sits in the bottom-right corner.
        EXPECT_EQ(form->SizeGrip->geometry().bottomRight(), form->BottomPanel->rect().bottomRight());
    }
    EXPECT_EQ(form->SizeGrip->cursor().shape(), Qt::SizeFDiagCursor);
}

TEST_F(BrowseForFoldersTest, ReopensWhereItWasClosed)
{
    QRect closedAt;
    {
        // The inner block destroys the first dialog before the second is made, so the size can
        // reach the second one only through what was saved.
        auto form = MakeForm();
        form->setGeometry(40, 50, 456, 345);
        QCoreApplication::processEvents();
        // Read back rather than assumed, since the window system may not grant exactly what was
        // asked for.
        closedAt = form->geometry();
        form->reject();
    }
    auto form = MakeForm();
    // The size alone is compared; the position is left out.
    EXPECT_EQ(form->size(), closedAt.size());
}

// OK with a path in the box: the typed folder counts when nothing is checked, whatever the
// tree has selected; a checked folder still wins.
struct TTypedOkCase
{
    const char* Name;
    const char* Selected; // nullptr: nothing selected
    const char* Checked;  // nullptr: nothing checked
    const char* Typed;    // "%" stands for the test folder, "~" is the home folder
    const char* Returned; // nullptr: refused, the dialog stays open
};

// Returned paths end in a slash even where the typed text has none. A trailing blank counts as
// part of the name, so "%Photos " is refused although Photos exists, and the selected Archive does
// not step in for it.
const TTypedOkCase TypedOkCases[] = {
    {"TypedOverAnotherSelection", "Archive", nullptr, "%Photos/2021", "%Photos/2021/"},
    {"TypedWithNothingSelected", nullptr, nullptr, "%scans/", "%scans/"},
    {"TrailingBlankNamesNoFolder", "Archive", nullptr, "%Photos ", nullptr},
    {"TypedUnderHome", "Archive", nullptr, "~/typed-pictures/2019", "~/typed-pictures/2019/"},
    {"TypedMissingFolder", "Archive", nullptr, "%nothing", nullptr},
    {"TypedFile", nullptr, nullptr, "%packed.zip", nullptr},
    {"CheckedWinsOverTyped", "Archive", "scans", "%Photos", "%scans/"},
    {"TypedSameAsSelected", "Archive", nullptr, "%Archive/", "%Archive/"},
};

class BrowseTypedOkTest : public BrowseForFoldersTest, public ::testing::WithParamInterface<TTypedOkCase>
{
protected:
    // Spells out an expected path. The tilde is replaced only at the start, where it stands for
    // the home folder.
    QString Expand(const char* text) const
    {
        QString result = QString::fromLatin1(text).replace(QLatin1Char('%'), root);
        if (result.startsWith(QLatin1Char('~')))
            result.replace(0, 1, QDir::homePath());
        return result;
    }
};

TEST_P(BrowseTypedOkTest, OkTakesWhatTheFolderBoxShows)
{
    const TTypedOkCase& c = GetParam();
    const QString underHome = QDir::homePath() + QStringLiteral("/typed-pictures/");
    // The "~" case needs a folder that really exists under home, outside the temporary tree. It is
    // made for each case and removed at the end of the test.
    ASSERT_TRUE(QDir().mkpath(underHome + QStringLiteral("2019")));
    auto form = MakeForm();
    if (c.Selected)
        ASSERT_TRUE(Browse(*form, c.Selected));
    if (c.Checked)
        form->Model->SetFolderChecked(Path(c.Checked), true);
    form->FolderEdit->setFocus();
    // Selecting a folder has put its path in the box, and the typed text has to stand alone.
    form->FolderEdit->clear();
    // "%" is filled in, but "~" is typed as it is, so expanding it is left to the dialog.
    QTest::keyClicks(form->FolderEdit, QString::fromLatin1(c.Typed).replace(QLatin1Char('%'), root));
    EXPECT_TRUE(form->OKButton->isEnabled());
    QTest::mouseClick(form->OKButton, Qt::LeftButton);
    if (c.Returned) {
        EXPECT_EQ(form->result(), QDialog::Accepted);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(form->Folders, QStringList{Expand(c.Returned)});
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    } else {
        EXPECT_TRUE(form->isVisible());
        // Rejected is also the value of a dialog not yet closed, so it takes the visibility check
        // above to show that it stayed open.
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_EQ(errors, QStringList{"Folder doesn't exist!"});
        // A refusal leaves the tree's selection where it was.
        if (c.Selected)
            EXPECT_EQ(form->SelectedPath(), Path(c.Selected));
    }
    QDir(underHome).removeRecursively();
}

INSTANTIATE_TEST_SUITE_P(Typed, BrowseTypedOkTest, ::testing::ValuesIn(TypedOkCases),
                         [](const ::testing::TestParamInfo<TTypedOkCase>& info) { return info.param.Name; });

TEST_F(BrowseForFoldersTest, OkIsEnabledWhileTheBoxHoldsText)
{
    auto form = MakeForm();
    EXPECT_FALSE(form->OKButton->isEnabled());
    // Text alone enables the button, whether or not it names a folder; that is looked at when OK
    // is pressed.
    form->FolderEdit->setText(QStringLiteral("x"));
    EXPECT_TRUE(form->OKButton->isEnabled());
    // Blanks do not count as text, and nothing is selected or checked that could keep the button
    // enabled.
    form->FolderEdit->setText(QStringLiteral("  "));
    EXPECT_FALSE(form->OKButton->isEnabled());
}

// A path typed while the tree has the focus goes into the box, not into the tree's search,
// which would select the "/" folder by the first character.
TEST_F(BrowseForFoldersTest, APathTypedInTheTreeGoesIntoTheBox)
{
    auto form = std::make_unique<TBrowseForFoldersForm>(nullptr, true);
    form->Model->AddRoot(root, QStringLiteral("Test"));
    form->show();
    form->activateWindow();
    // Key presses follow the focus, and a window has to be active for one of its controls to hold
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->SetStartFolder(Path("Archive"));
    ASSERT_TRUE(WaitFor([&] { return form->SelectedPath() == Path("Archive"); }));
    // The typing must start in the tree, or the test would prove nothing about passing the keys
    // on.
    ASSERT_TRUE(form->VET->hasFocus());
    // Typed key by key to whichever control has the focus, as a keyboard does.
    const QString typed = root + QStringLiteral("Photos");
    // The focus is looked up anew for each key, because it may move from the tree to the box
    // during the typing.
    for (const QChar key : typed)
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
    EXPECT_EQ(form->FolderEdit->text(), typed);
    // Had the tree's search taken a key, the selection would have moved away from Archive.
    EXPECT_EQ(form->SelectedPath(), Path("Archive"));
    QTest::mouseClick(form->OKButton, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // The typed path wins over the selected Archive and comes back with its closing slash.
    EXPECT_EQ(form->Folders, QStringList{Path("Photos")});
}

} // namespace
