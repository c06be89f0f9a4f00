// The image-search dialog over real image files: the samples it shows (in their own colours,
// also when selected), adds, drops, removes and writes back, and a real image search over what
// it leaves.
#include "ui/searchform.h"

#include "tests/scan_fixture.h"
#include "tests/ui/dialogtest.h"
#include "tests/ui/picturepixels.h"
#include "ui/helppages.h"
#include "ui/samplelistmodel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDropEvent>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

namespace {

// Builds on the scan fixture with two sample pictures that decode and one file that does not.
// Tests fill Finder->SearchImages or the dialog's pickers, open the dialog through Open(), and
// read back its list model, its buttons and the list it writes to the finder on closing.
class SearchFormTest : public TScanFixture
{
protected:
    void SetUp() override
    {
        TScanFixture::SetUp();
        // "rose:" and "wizard:" are pictures built into ImageMagick, so the samples need no image
        // files of their own.
        tree.Image(QStringLiteral("samples/rose.png"), {"rose:", "-resize", "200%"});
        tree.Image(QStringLiteral("samples/wizard.png"), {"wizard:", "-resize", "25%"});
        tree.File(QStringLiteral("samples/broken.jpg"), QByteArrayLiteral("not a picture"));
        rose = tree.Path(QStringLiteral("samples/rose.png"));
        wizard = tree.Path(QStringLiteral("samples/wizard.png"));
        broken = tree.Path(QStringLiteral("samples/broken.jpg"));
    }

    // Opened as the main window opens it, once the stored samples are in the view.
    std::unique_ptr<TSearchForm> Open()
    {
        auto form = std::make_unique<TSearchForm>();
        // Checks the model's signals and indexes at every change during the test and aborts the
        // run at the first inconsistency. A later Open() replaces it with one for the new form.
        tester = std::make_unique<QAbstractItemModelTester>(
            form->Samples(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // wait() sees only signals emitted while it runs, so the stored samples must arrive
        // through the event loop after show(), within 5 seconds.
        QSignalSpy shown(form.get(), &TSearchForm::SamplesShown);
        form->show();
        EXPECT_TRUE(shown.wait(5000));
        return form;
    }

    // Polls up to 600 times at 50 ms, about 30 seconds, while the event loop keeps running. The
    // assertion ends only this helper; the calling test is marked as failed but goes on.
    static void WaitForThumbnails(TSearchForm& form)
    {
        for (int i = 0; i < 600 && !form.Samples()->Idle(); ++i)
            QTest::qWait(50);
        ASSERT_TRUE(form.Samples()->Idle());
    }

    static QStringList Shown(TSearchForm& form) { return form.Samples()->FileNames(); }

    // The text below a thumbnail; it is empty for a file that failed to decode.
    static QString BottomText(TSearchForm& form, int row)
    {
        return form.Samples()->index(row).data(Qt::DisplayRole).toString();
    }

    QString rose, wizard, broken;
    std::unique_ptr<QAbstractItemModelTester> tester;
    TBoxRecorder boxes;
};

TEST_F(SearchFormTest, ShowsTheStoredSamplesThatStillExistAndWritesTheListBackOnClose)
{
    // The middle path does not exist, so it must be missing both from the view and from the list
    // written back.
    Finder->SearchImages = {rose, tree.Path(QStringLiteral("samples/gone.png")), wizard};
    auto form = Open();
    EXPECT_EQ(form->objectName(), QStringLiteral("SearchForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Search For Images"));
    EXPECT_EQ(Shown(*form), QStringList({rose, wizard}));
    // The texts and pictures checked next depend on the thumbnails having been loaded.
    WaitForThumbnails(*form);
    EXPECT_EQ(BottomText(*form, 0), QStringLiteral("rose.png"));
    EXPECT_EQ(BottomText(*form, 1), QStringLiteral("wizard.png"));
    EXPECT_FALSE(form->Samples()->index(0).data(Qt::DecorationRole).value<QPixmap>().isNull());
    for (const char* name : {"AddButton", "RemoveButton", "ClearButton", "SearchButton", "CloseButton"})
        EXPECT_TRUE(Control<QPushButton>(*form, name)->isEnabled()) << name;

    auto* view = Control<QListView>(*form, "IEMV");
    view->setCurrentIndex(form->Samples()->index(1));
    // The status bar gives the full path of the current sample, where the view shows just the file
    // name.
    EXPECT_EQ(Control<QStatusBar>(*form, "StatusBar")->currentMessage(), wizard);

    Control<QPushButton>(*form, "CloseButton")->click();
    // Close counts as Rejected, so no search starts, but the list is still stored.
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(Finder->SearchImages, QStringList({rose, wizard}));
}

TEST_F(SearchFormTest, SelectedSamplesKeepTheirOwnColoursAndAreFramedInTheHighlight)
{
    // Plain red and plain grey make a tint from the highlight easy to detect; one picture is wide
    // and the other tall. The rose in row 2 stays unselected for comparison.
    tree.Image(QStringLiteral("samples/red.gif"), {"-size", "90x60", "xc:#ff0000"});
    tree.Image(QStringLiteral("samples/grey.jpg"), {"-size", "60x90", "xc:#808080"});
    Finder->SearchImages = {tree.Path(QStringLiteral("samples/red.gif")),
                            tree.Path(QStringLiteral("samples/grey.jpg")), rose};
    auto form = Open();
    WaitForThumbnails(*form);
    auto* view = Control<QListView>(*form, "IEMV");
    // Qt can paint a selection differently in an inactive window, so the view gets focus before
    // the picture is taken.
    form->activateWindow();
    view->setFocus();
    for (const int row : {0, 1})
        view->selectionModel()->select(form->Samples()->index(row), QItemSelectionModel::Select);
    // Without two selected rows the pixel check below would prove nothing about selection.
    ASSERT_EQ(view->selectionModel()->selectedIndexes().size(), 2);

    const QImage grab = view->viewport()->grab().toImage();
    for (int row = 0; row < 3; ++row)
        ExpectPictureAsItIs(*view, grab, row);
}

TEST_F(SearchFormTest, ATutorialPageThatCannotBeOpenedSaysSo)
{
    auto form = Open();
    // The offscreen platform hands no page to a browser.
    form->UsageButtonClick();
    EXPECT_EQ(boxes.Texts(), QStringList{WebPageFailureText(TSearchForm::UsageTutorialAddress())});
}

TEST_F(SearchFormTest, AnEmptyListCannotStartASearch)
{
    auto form = Open();
    EXPECT_TRUE(Control<QPushButton>(*form, "AddButton")->isEnabled());
    for (const char* name : {"RemoveButton", "ClearButton", "SearchButton"})
        EXPECT_FALSE(Control<QPushButton>(*form, name)->isEnabled()) << name;
    // The button is disabled and click() would do nothing, so the handler is called directly to
    // reach its own check of the empty list.
    form->SearchButtonClick();
    EXPECT_EQ(boxes.Texts(), QStringList({"Please add some sample images you want to search for."}));
    EXPECT_TRUE(form->isVisible());
}

TEST_F(SearchFormTest, AddingSkipsNamesAlreadyListedAndKeepsFilesThatDoNotDecode)
{
    auto form = Open();
    // Replaces the file picker. The rose comes twice in this choice and once more in the next, and
    // the first occurrence decides its place: rose, broken, wizard.
    form->PickFiles = [this] { return QStringList{rose, broken, rose}; };
    Control<QPushButton>(*form, "AddButton")->click();
    form->PickFiles = [this] { return QStringList{wizard, rose}; };
    Control<QPushButton>(*form, "AddButton")->click();
    EXPECT_EQ(Shown(*form), QStringList({rose, broken, wizard}));
    WaitForThumbnails(*form);
    // The file that does not decode has no text and no message.
    EXPECT_EQ(BottomText(*form, 1), QString());
    // The failure is visible through this role alone, since the entry stays listed and no message
    // box appears.
    EXPECT_TRUE(form->Samples()->index(1).data(TSampleListModel::FailedRole).toBool());
    EXPECT_EQ(BottomText(*form, 2), QStringLiteral("wizard.png"));
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_TRUE(Control<QPushButton>(*form, "SearchButton")->isEnabled());
}

TEST_F(SearchFormTest, ADropAddsOnlyTheDroppedFiles)
{
    auto form = Open();
    QMimeData mime;
    // A folder, a file, a missing path and another file: the two existing files are taken, in the
    // order of the drop, and the folder is not expanded into its contents.
    mime.setUrls({QUrl::fromLocalFile(tree.Path(QStringLiteral("samples"))), QUrl::fromLocalFile(wizard),
                  QUrl::fromLocalFile(tree.Path(QStringLiteral("samples/none.png"))),
                  QUrl::fromLocalFile(rose)});
    // Item views receive drag and drop on their viewport, so the events go there and not to the
    // view itself.
    QWidget* viewport = Control<QListView>(*form, "IEMV")->viewport();
    // The enter event comes first, as in a real drag, and must be accepted for a drop to be
    // offered at all.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(Shown(*form), QStringList({wizard, rose}));
    EXPECT_TRUE(Control<QPushButton>(*form, "ClearButton")->isEnabled());
    // Lets the thumbnail work finish before the form and the files are destroyed.
    WaitForThumbnails(*form);
}

TEST_F(SearchFormTest, RemovingAndSamplesDeletedMeanwhile)
{
    Finder->SearchImages = {rose, wizard, broken};
    auto form = Open();
    auto* view = Control<QListView>(*form, "IEMV");
    view->selectionModel()->select(form->Samples()->index(0), QItemSelectionModel::Select);
    view->setCurrentIndex(form->Samples()->index(0));
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(Shown(*form), QStringList({wizard, broken}));
    // Two samples remain, but the text for the removed one must not linger in the status bar.
    EXPECT_EQ(Control<QStatusBar>(*form, "StatusBar")->currentMessage(), QString());
    // A sample deleted from disk while the dialog is open is left out when it closes.
    ASSERT_TRUE(QFile::remove(broken));
    // Escape stores the list like the Close button does, and the file deleted just before is
    // filtered out at that moment: wizard and broken become wizard.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(Finder->SearchImages, QStringList({wizard}));

    // The second dialog starts from the list the first one stored, so it has one sample to clear.
    auto again = Open();
    Control<QPushButton>(*again, "ClearButton")->click();
    EXPECT_EQ(again->Samples()->rowCount(), 0);
    EXPECT_FALSE(Control<QPushButton>(*again, "SearchButton")->isEnabled());
    // An emptied list must be written back too, or the old sample would return at the next
    // opening.
    again->reject();
    EXPECT_TRUE(Finder->SearchImages.isEmpty());
}

TEST_F(SearchFormTest, StartSearchHandsTheSamplesToARealImageSearch)
{
    // The copy differs from the sample in size (150% against 200%) and in format, so it can only
    // be found by its picture. Granite and gradient are there to stay unmatched.
    tree.Image(QStringLiteral("look/rose_copy.jpg"), {"rose:", "-resize", "150%", "-quality", "92"});
    tree.Image(QStringLiteral("look/granite.png"), {"granite:"});
    tree.Image(QStringLiteral("look/gradient.png"), {"-size", "80x60", "gradient:red-blue"});
    auto form = Open();
    form->PickFiles = [this] { return QStringList{rose}; };
    Control<QPushButton>(*form, "AddButton")->click();
    Control<QPushButton>(*form, "SearchButton")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Unlike Close, Search ends as Accepted; the list is stored either way and is what the scan
    // below works from.
    EXPECT_EQ(Finder->SearchImages, QStringList({rose}));
    WaitForThumbnails(*form);
    // The dialog is gone before the scan starts, so the search depends on the finder's list and
    // not on the form.
    form.reset();

    // What the main window does on Accepted.
    Finder->ImageSearchMode = true;
    // Only look/ is added. The samples folder is not, so rose.png can enter the resulting group
    // only as a search image.
    AddFolder(QStringLiteral("look/"));
    ASSERT_TRUE(RunScan());
    EXPECT_EQ(Groups(), QList<QStringList>({{"look/rose_copy.jpg", "samples/rose.png"}})) << Show(Groups());
}

} // namespace
