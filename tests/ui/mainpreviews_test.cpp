// The main window's previews: which image each pane shows for the focused row, the
// information grid of the selected pane, the multi-preview of the focused group with its
// check boxes in step with the records both ways and its selected thumbnail in its own colours,
// the option keys, closing while loading.
#include "ui/mainpreviews.h"

#include "core/settings.h"
#include "tests/ui/fakeresultrows.h"
#include "tests/ui/picturepixels.h"
#include "tests/ui/waitfor.h"
#include "ui/controls/previewimage.h"
#include "ui/exifgridmodel.h"
#include "ui/infogrid.h"
#include "ui/thumbnaildelegate.h"
#include "ui/thumbnailmodel.h"

#include <QAbstractItemModelTester>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <semaphore>

namespace {

class MainPreviewsTest : public ::testing::Test
{
protected:
    explicit MainPreviewsTest(const std::vector<std::vector<const char*>>& groups =
                                  {{"img_rose.jpg", "img_rose.png", "exif_camera.jpg"},
                                   {"img_rose.gif", "img_rose.bmp"}})
        : m_results(groups), m_previews(m_previewTab, m_multiTab, m_infoTab)
    {
        auto* layout = new QHBoxLayout(&m_window);
        for (QWidget* page : {m_previewTab, m_multiTab, m_infoTab})
            layout->addWidget(page);
        m_window.resize(1200, 400);
        m_window.show();
        m_previews.SetRows(&m_results);
        m_previews.SetSettings(&m_settings);
        m_previews.SetAltKeyQuery([this] { return m_alt; });
        m_results.OnFocusChanged = [this] { m_previews.DupGridSelectCell(); };
    }
    QString Name(int row) const { return m_results.Rows[static_cast<std::size_t>(row)]->FullName(); }
    // Focuses a row and runs the preview update as its timer would.
    void Focus(int row)
    {
        m_results.SelectRow(row);
        EXPECT_TRUE(m_previews.UpdateTimer()->isActive());
        m_previews.UpdateTimerTimer();
        QCoreApplication::processEvents(); // the multi-preview follows after the handler
    }
    bool WaitIdle()
    {
        return WaitFor([this] {
            return m_previews.SelectedPreview()->LoaderIdle() && m_previews.FirstPreview()->LoaderIdle() &&
                   m_previews.SelectedPreview()->LoadedFile() == m_previews.SelectedPreview()->ShownImage;
        });
    }

    TFakeResults m_results;
    TSettings m_settings;
    QWidget m_window;
    QWidget* m_previewTab = new QWidget(&m_window);
    QWidget* m_multiTab = new QWidget(&m_window);
    QWidget* m_infoTab = new QWidget(&m_window);
    TMainPreviews m_previews;
    bool m_alt = false;
};

TEST_F(MainPreviewsTest, SelectedShowsTheFocusedRowAndFirstTheTopOfItsRun)
{
    Focus(2);
    EXPECT_EQ(m_previews.SelectedPreview()->ShownImage, Name(2));
    EXPECT_EQ(m_previews.FirstPreview()->ShownImage, Name(0));
    EXPECT_TRUE(m_previews.PreviewLabel2()->text().endsWith(QStringLiteral("image3.jpg")));

    m_alt = true;
    Focus(2);
    EXPECT_EQ(m_previews.FirstPreview()->ShownImage, Name(2));
    EXPECT_EQ(m_previews.SelectedPreview()->ShownImage, Name(0));

    m_alt = false;
    Focus(3); // the first row of a group: both panes show it
    EXPECT_EQ(m_previews.FirstPreview()->ShownImage, Name(3));
    EXPECT_EQ(m_previews.SelectedPreview()->ShownImage, Name(3));
    ASSERT_TRUE(WaitIdle());
}

TEST_F(MainPreviewsTest, FirstInGroupIsTheTopOfTheContiguousRunAfterASplittingSort)
{
    // Rows: A0 B0 A1 A2 B1, as a sort that does not keep groups together leaves them.
    auto& rows = m_results.Rows;
    rows = {rows[0], rows[3], rows[1], rows[2], rows[4]};
    Focus(3);
    EXPECT_EQ(m_previews.SelectedPreview()->ShownImage, Name(3));
    EXPECT_EQ(m_previews.FirstPreview()->ShownImage, Name(2));
    ASSERT_TRUE(WaitIdle());
}

TEST_F(MainPreviewsTest, TheSelectedPaneFillsTheInformationGrid)
{
    Focus(2); // exif_camera.jpg
    ASSERT_TRUE(WaitIdle());
    const TExifGridModel& grid = *m_previews.InfoGrid()->Model();
    ASSERT_GT(grid.rowCount(), 0);
    bool make = false;
    for (int row = 0; row < grid.rowCount(); ++row)
        make |=
            grid.Name(row) == QStringLiteral("Camera Make") && grid.Value(row) == QStringLiteral("Quorvane");
    EXPECT_TRUE(make);
    Focus(1); // a PNG without EXIF data
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(grid.rowCount(), 0);
}

TEST_F(MainPreviewsTest, TheMultiPreviewRebuildsOnlyForAnotherGroup)
{
    TThumbnailModel& model = *m_previews.ThumbnailModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    Focus(1);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.FullName(0), Name(0));
    EXPECT_EQ(m_previews.MultiPreview()->currentIndex().row(), 1);
    const int afterFirst = resets.count();
    Focus(2);
    EXPECT_EQ(resets.count(), afterFirst); // same group: the selection moves, nothing rebuilds
    EXPECT_EQ(m_previews.MultiPreview()->currentIndex().row(), 2);
    Focus(4);
    EXPECT_GT(resets.count(), afterFirst);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(m_previews.MultiPreview()->currentIndex().row(), 1);
    // Thumbnails are made for what the view shows.
    ASSERT_TRUE(WaitFor([&] { return model.HasThumbnail(0) && model.HasThumbnail(1); }));
    ASSERT_TRUE(WaitIdle());
}

TEST_F(MainPreviewsTest, CheckingAThumbnailChecksTheRecordAndTheOtherWayRound)
{
    Focus(0);
    TThumbnailModel& model = *m_previews.ThumbnailModel();
    TPyxImage* second = m_results.Rows[1];
    ASSERT_TRUE(model.setData(model.index(1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(second->CheckState, 2); // user-checked, never the auto-check's 1
    ASSERT_EQ(m_results.CheckChanges.size(), 1u);
    EXPECT_EQ(m_results.CheckChanges[0], second);
    ASSERT_TRUE(model.setData(model.index(1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(second->CheckState, 0);

    // In the view: Space on the selected thumbnail, and a click on a thumbnail's box.
    QListView& view = *m_previews.MultiPreview();
    view.setCurrentIndex(model.index(1));
    QTest::keyClick(view.viewport(), Qt::Key_Space);
    EXPECT_EQ(second->CheckState, 2);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = view.visualRect(model.index(0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier,
                      TThumbnailDelegate::CheckRect(option).center());
    EXPECT_EQ(m_results.Rows[0]->CheckState, 2);
    EXPECT_TRUE(model.Checked(0));

    // Changed in the grid or by a check command: the boxes follow.
    m_results.Rows[2]->CheckState = 1;
    m_previews.SyncThumbnailChecks();
    EXPECT_TRUE(model.Checked(2));
    m_results.Rows[2]->CheckState = 0;
    m_previews.SyncThumbnailCheck(*m_results.Rows[2]);
    EXPECT_FALSE(model.Checked(2));
    ASSERT_TRUE(WaitIdle());
}

TEST_F(MainPreviewsTest, SelectingAThumbnailSelectsItsRowButLeavesThePanes)
{
    Focus(0);
    ASSERT_TRUE(WaitIdle());
    m_previews.MultiPreview()->setCurrentIndex(m_previews.ThumbnailModel()->index(2));
    EXPECT_EQ(m_results.Focused, 2);
    EXPECT_FALSE(m_previews.UpdateTimer()->isActive());
    EXPECT_EQ(m_previews.SelectedPreview()->ShownImage, Name(0));
    // The grid shows the thumbnail's fields once its thumbnail is made.
    ASSERT_TRUE(WaitFor([&] { return m_previews.InfoGrid()->Model()->rowCount() > 0; }));
}

TEST_F(MainPreviewsTest, QWAndEToggleTheOptionsOnThePreviewTabOnly)
{
    m_settings.AutoShrink = true;
    m_previews.SetSettings(&m_settings);
    QKeyEvent q(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
    EXPECT_TRUE(m_previews.PreviewKeyDown(&q));
    EXPECT_FALSE(m_previews.AutoShrinkToolButton()->isChecked());
    EXPECT_FALSE(m_settings.AutoShrink);
    EXPECT_FALSE(m_previews.FirstPreview()->AutoShrink());
    EXPECT_FALSE(m_previews.SelectedPreview()->AutoShrink());
    EXPECT_TRUE(m_previews.PreviewKeyDown(&q));
    EXPECT_TRUE(m_settings.AutoShrink);
    EXPECT_TRUE(m_previews.SelectedPreview()->AutoShrink());

    QKeyEvent e(QEvent::KeyPress, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
    const bool smooth = m_settings.SmoothResize;
    EXPECT_TRUE(m_previews.PreviewKeyDown(&e));
    EXPECT_EQ(m_settings.SmoothResize, !smooth);
    EXPECT_EQ(m_previews.FirstPreview()->SmoothResize(), !smooth);

    // Both shrink and stretch off: the panes go to 100%.
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"));
    m_previews.AutoShrinkToolButton()->setChecked(false);
    m_previews.AutoStretchToolButton()->setChecked(true);
    m_previews.FirstPreview()->SetZoom(50);
    EXPECT_TRUE(m_previews.PreviewKeyDown(&w));
    EXPECT_DOUBLE_EQ(m_previews.FirstPreview()->Zoom(), 100.0);

    QKeyEvent ctrlQ(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(m_previews.PreviewKeyDown(&ctrlQ));
    m_previewTab->hide();
    EXPECT_FALSE(m_previews.PreviewKeyDown(&q));
}

TEST_F(MainPreviewsTest, ClosingWhileAPaneLoadsWaitsForThatLoadInsteadOfRefusing)
{
    std::counting_semaphore<> entered{0};
    std::counting_semaphore<> gate{0};
    m_previews.SelectedPreview()->Loader().SetDecoder([&](const TPreviewRequest& request) {
        entered.release();
        gate.acquire();
        return DecodePreview(request);
    });
    EXPECT_TRUE(m_previews.ReadyToClose());
    Focus(1);
    ASSERT_TRUE(entered.try_acquire_for(std::chrono::seconds(60)));
    Focus(2); // queued behind the running load
    QSignalSpy idle(&m_previews, &TMainPreviews::LoadersIdle);
    EXPECT_FALSE(m_previews.ReadyToClose());
    gate.release(10);
    ASSERT_TRUE(WaitFor([&] { return idle.count() == 1; }));
    // The queued request was dropped: only the running load ended.
    EXPECT_EQ(m_previews.SelectedPreview()->LoadedFile(), Name(1));
    EXPECT_TRUE(m_previews.ReadyToClose());
}

TEST_F(MainPreviewsTest, ClearingForgetsEveryShownImage)
{
    Focus(2);
    ASSERT_TRUE(WaitIdle());
    m_previews.ClearPreviews();
    EXPECT_TRUE(m_previews.FirstPreview()->ShownImage.isEmpty());
    EXPECT_TRUE(m_previews.SelectedPreview()->ShownImage.isEmpty());
    EXPECT_EQ(m_previews.ThumbnailModel()->rowCount(), 0);
    EXPECT_EQ(m_previews.InfoGrid()->Model()->rowCount(), 0);
    // A row removed while the multi-preview's hand-over is on its way is simply not found.
    m_results.SelectRow(4);
    m_previews.UpdateTimerTimer();
    m_results.Rows.pop_back();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_previews.ThumbnailModel()->rowCount(), 0);
}

// The thumbnail the user picks in the multi-preview keeps its colours; the selection is shown
// around it. Each case is one group, the row focused in it and a row left unselected.
struct TSelectedThumbnailCase
{
    const char* Name;
    std::vector<const char*> Files;
    int Selected;
    int Unselected;
};

const TSelectedThumbnailCase SelectedThumbnailCases[] = {
    {"a red GIF beside the red PNG", {"tint_red.gif", "tint_red.png"}, 0, 1},
    {"a red PNG beside the red GIF", {"tint_red.gif", "tint_red.png"}, 1, 0},
    {"a grey JPEG", {"tint_grey.jpg", "tint_red.png"}, 0, 1},
    {"a rose between two others", {"img_rose.jpg", "img_rose.png", "img_rose.gif"}, 1, 2},
    {"a portrait turned upright", {"img_rose.jpg", "exif_camera.jpg"}, 1, 0},
};

void PrintTo(const TSelectedThumbnailCase& at, std::ostream* os)
{
    *os << at.Name;
}

class SelectedThumbnailTest : public MainPreviewsTest,
                              public ::testing::WithParamInterface<TSelectedThumbnailCase>
{
protected:
    SelectedThumbnailTest() : MainPreviewsTest({GetParam().Files}) {}
};

TEST_P(SelectedThumbnailTest, KeepsItsOwnColoursAndIsFramedInTheHighlight)
{
    const TSelectedThumbnailCase& at = GetParam();
    QListView& view = *m_previews.MultiPreview();
    TThumbnailModel& model = *m_previews.ThumbnailModel();
    m_window.activateWindow();
    view.setFocus(); // the focused look is drawn too
    Focus(at.Selected);
    ASSERT_TRUE(
        WaitFor([&] { return model.HasThumbnail(at.Selected) && model.HasThumbnail(at.Unselected); }));
    ASSERT_TRUE(view.selectionModel()->isSelected(model.index(at.Selected)));
    ASSERT_FALSE(view.selectionModel()->isSelected(model.index(at.Unselected)));

    const QImage grab = view.viewport()->grab().toImage();
    for (const int row : {at.Selected, at.Unselected}) {
        // The check box is drawn over the thumbnail's corner on purpose.
        QStyleOptionViewItem option;
        option.initFrom(&view);
        option.rect = view.visualRect(model.index(row));
        ExpectPictureAsItIs(view, grab, row, TThumbnailDelegate::CheckRect(option).adjusted(-1, -1, 1, 1));
    }
    ASSERT_TRUE(WaitIdle());
}

INSTANTIATE_TEST_SUITE_P(Pictures, SelectedThumbnailTest, ::testing::ValuesIn(SelectedThumbnailCases),
                         CaseName);

} // namespace
