// The main window's previews in place: the panes, the multi-preview and the information
// grid on their tabs, and a close asked for while a pane loads.
#include "ui/mainform.h"

#include "core/messageboxes.h"
#include "tests/testsupport.h"
#include "tests/ui/mainformfixture.h"
#include "tests/ui/waitfor.h"
#include "ui/controls/previewimage.h"
#include "ui/dupgrid.h"
#include "ui/infogrid.h"
#include "ui/mainpreviews.h"
#include "ui/previewform.h"
#include "ui/thumbnailmodel.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <semaphore>

namespace {

// Boxes are answered No.
class MainFormPreviewsTest : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        answer = false;
        TMainFormFixture::SetUp();
    }
};

TEST_F(MainFormPreviewsTest, ThePreviewsSitOnTheirTabs)
{
    auto* previewPage = form->BottomPageControl->findChild<QWidget*>(QStringLiteral("PreviewTabSheet"));
    auto* multiPage = form->BottomPageControl->findChild<QWidget*>(QStringLiteral("MultiPreviewTabSheet"));
    ASSERT_TRUE(previewPage && multiPage && form->Previews && form->PreviewForm);
    EXPECT_NE(previewPage->findChild<TPreviewImage*>(QStringLiteral("FirstPreview")), nullptr);
    EXPECT_NE(previewPage->findChild<TPreviewImage*>(QStringLiteral("SelectedPreview")), nullptr);
    EXPECT_NE(multiPage->findChild<QListView*>(QStringLiteral("ImageEnMView")), nullptr);
    EXPECT_NE(qobject_cast<TInfoGrid*>(form->InfoGrid), nullptr);
    EXPECT_TRUE(form->RightPageControl->isAncestorOf(form->InfoGrid));
}

TEST_F(MainFormPreviewsTest, ThePopupsOpenGoesTheWayOfADoubleClick)
{
    QSignalSpy opened(form->DupGrid, &TDupGrid::ImageDoubleClicked);
    // The popup enables it over a selected row; the grid is empty here.
    form->DupGrid->OpenMenu->setEnabled(true);
    form->DupGrid->OpenMenu->trigger();
    EXPECT_EQ(opened.count(), 1);
}

// A new window shows a whole row of thumbnails, names included, without a scroll bar.
TEST_F(MainFormPreviewsTest, ANewWindowShowsAWholeThumbnailRow)
{
    form->resize(1280, 800);
    form->BottomPageControl->setCurrentIndex(2);
    QApplication::processEvents();
    QListView* thumbnails = form->Previews->MultiPreview();
    EXPECT_GE(thumbnails->viewport()->height(), thumbnails->gridSize().height() + 2 * thumbnails->spacing());
    EXPECT_GE(form->BottomPanel->height(), form->BottomPanel->minimumHeight());

    // Each cell holds the picture and, below it, the file name.
    auto* model = qobject_cast<TThumbnailModel*>(thumbnails->model());
    ASSERT_NE(model, nullptr);
    model->SetMembers(1, {{TestDataFile("img_rose.jpg"), QStringLiteral("img_rose.jpg"), false}});
    QApplication::processEvents();
    const QRect cell = thumbnails->visualRect(model->index(0));
    EXPECT_GE(cell.height(), TThumbnailModel::ThumbnailHeight + thumbnails->fontMetrics().height());
    EXPECT_GE(thumbnails->viewport()->height(), cell.bottom());
}

// Every thumbnail, portrait or landscape, has its file name drawn under it; a landscape shown
// first must not leave the portraits after it too little room for theirs.
TEST_F(MainFormPreviewsTest, EveryThumbnailShowsItsNameUnderItsPicture)
{
    form->resize(1280, 800);
    form->BottomPageControl->setCurrentIndex(2);
    QApplication::processEvents();
    const QString folder = TestHomeDir() + QStringLiteral("shapes/");
    QDir().mkpath(folder);
    const QStringList names = {QStringLiteral("wide.png"), QStringLiteral("tall.png"),
                               QStringLiteral("square.png")};
    const QSize sizes[] = {{300, 120}, {120, 300}, {200, 200}};
    QVector<TThumbnailItem> items;
    for (int i = 0; i < names.size(); ++i) {
        // Light pictures: the only dark pixels of a cell are its name's (and its check box's).
        QImage picture(sizes[i], QImage::Format_RGB32);
        picture.fill(QColor(235, 235, 235));
        ASSERT_TRUE(picture.save(folder + names[i]));
        items.push_back({folder + names[i], names[i], false});
    }
    QListView* thumbnails = form->Previews->MultiPreview();
    auto* model = qobject_cast<TThumbnailModel*>(thumbnails->model());
    ASSERT_NE(model, nullptr);
    model->SetMembers(77, items);
    ASSERT_TRUE(WaitFor([&] {
        for (int row = 0; row < model->rowCount(); ++row)
            if (!model->HasThumbnail(row))
                return false;
        return true;
    }));
    QApplication::processEvents();
    const QImage shown = thumbnails->viewport()->grab().toImage();
    const qreal ratio = shown.devicePixelRatio();
    const int lineHeight = thumbnails->fontMetrics().height();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QRect cell = thumbnails->visualRect(model->index(row));
        ASSERT_FALSE(cell.isEmpty()) << row;
        EXPECT_GE(cell.height(), TThumbnailModel::ThumbnailHeight + lineHeight) << names[row].toStdString();
        // The band of the cell's last two lines holds the name.
        int dark = 0;
        for (int y = cell.bottom() - 2 * lineHeight; y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (qGray(shown.pixel(int(x * ratio), int(y * ratio))) < 110)
                    ++dark;
        EXPECT_GT(dark, 10) << "no name under " << names[row].toStdString();
    }
}

TEST_F(MainFormPreviewsTest, QOnAFocusedPaneTogglesAutoShrink)
{
    form->BottomPageControl->setCurrentIndex(1);
    form->activateWindow();
    TPreviewImage* pane = form->Previews->FirstPreview();
    pane->setFocus();
    ASSERT_TRUE(WaitFor([&] { return QApplication::focusWidget() == pane; }));
    const bool before = form->Previews->AutoShrinkToolButton()->isChecked();
    QTest::keyClick(pane, Qt::Key_Q);
    EXPECT_EQ(form->Previews->AutoShrinkToolButton()->isChecked(), !before);
    EXPECT_EQ(pane->AutoShrink(), !before);
}

TEST_F(MainFormPreviewsTest, ClosingWhileAPaneLoadsClosesWhenTheLoadEnds)
{
    std::counting_semaphore<> entered{0};
    std::counting_semaphore<> gate{0};
    TPreviewImage* pane = form->Previews->SelectedPreview();
    pane->Loader().SetDecoder([&](const TPreviewRequest& request) {
        entered.release();
        gate.acquire();
        return DecodePreview(request);
    });
    pane->RequestImage(TestDataFile("img_rose.png"));
    ASSERT_TRUE(entered.try_acquire_for(std::chrono::seconds(60)));
    form->close();
    EXPECT_TRUE(form->isVisible()); // not refused for good: it waits for the load
    gate.release();
    ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); }));
}

} // namespace
