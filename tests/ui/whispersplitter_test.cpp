// The collapsible splitter driven with the mouse: the grip band, double clicks, drags, hover
// and where the grips are painted.
#include "ui/controls/whispersplitter.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sends mouse and hover events to the handle of a real, shown splitter and reads back the size of
// its right panel. A click in the grip band in the middle of the handle, or a double click
// anywhere tried here, switches the panel between 280 pixels and 1. The size before the collapse
// is kept for the way back. SetUp fixes the geometry that the pixel numbers in the tests rest on.
class WhisperSplitterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_splitter = new TWhisperSplitter(Qt::Horizontal);
        m_left = new QWidget;
        m_right = new QWidget;
        m_right->setObjectName("RightPanel");
        m_splitter->addWidget(m_left);
        m_splitter->addWidget(m_right);
        m_splitter->setHandleWidth(6);
        m_splitter->resize(800, 571);
        // The handle takes 6 of the 800 pixels, which leaves 514 for the left side and 280 for the
        // panel.
        m_splitter->setSizes({800 - 6 - 280, 280});
        m_splitter->show();
        // Sizes and mouse positions are only dependable once the window is laid out and shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_splitter));
        m_splitter->SetMinSize(1);
        m_splitter->SetControl(m_right);
        QPixmap grip(4, 4);
        grip.fill(Qt::darkBlue);
        m_splitter->SetGripBitmap(grip);
        m_splitter->SetGripCount(20);
        ASSERT_EQ(m_splitter->PanelSize(), 280);
    }
    // The splitter is the parent of both panels and deletes them with it.
    void TearDown() override { delete m_splitter; }

    TWhisperSplitterHandle* Handle() const { return m_splitter->ControlHandle(); }
    QPoint BandCentre() const { return QPoint(Handle()->width() / 2, Handle()->height() / 2); }
    void Click(QPoint at) { QTest::mouseClick(Handle(), Qt::LeftButton, {}, at); }

    TWhisperSplitter* m_splitter = nullptr;
    QWidget* m_left = nullptr;
    QWidget* m_right = nullptr;
};

TEST_F(WhisperSplitterTest, ClickInTheGripBandCollapsesAndRestores)
{
    ASSERT_NE(Handle(), nullptr);
    Click(BandCentre());
    EXPECT_EQ(m_splitter->PanelSize(), 1);
    EXPECT_TRUE(m_splitter->Collapsed());
    EXPECT_EQ(m_splitter->RestoreSize(), 280);
    Click(BandCentre());
    EXPECT_EQ(m_splitter->PanelSize(), 280);
    EXPECT_FALSE(m_splitter->Collapsed());
}

TEST_F(WhisperSplitterTest, ClickOutsideTheBandChangesNothingDoubleClickToggles)
{
    // At y = 10 the point is far above the band, which runs from 245 to 325 on this handle.
    const QPoint outside(Handle()->width() / 2, 10);
    Click(outside);
    EXPECT_EQ(m_splitter->PanelSize(), 280);
    QTest::mouseDClick(Handle(), Qt::LeftButton, {}, outside);
    EXPECT_EQ(m_splitter->PanelSize(), 1);
    QTest::mouseDClick(Handle(), Qt::LeftButton, {}, BandCentre());
    EXPECT_EQ(m_splitter->PanelSize(), 280);
}

TEST_F(WhisperSplitterTest, DraggedSizeIsTheOneRestored)
{
    QList<int> sizes = m_splitter->sizes();
    // What a drag ends in: the splitter has moved, then the button comes up.
    m_splitter->setSizes({sizes[0] + sizes[1] - 350, 350});
    // Moving the sizes from code brings no button release, so this call stands in for it and makes
    // 350 the size to return to.
    m_splitter->ApplySize();
    EXPECT_EQ(m_splitter->TargetSize(), 350);
    Click(BandCentre());
    EXPECT_EQ(m_splitter->PanelSize(), 1);
    Click(BandCentre());
    EXPECT_EQ(m_splitter->PanelSize(), 350);
}

TEST_F(WhisperSplitterTest, HoverRestoresOnlyWhenAsked)
{
    Click(BandCentre());
    ASSERT_EQ(m_splitter->PanelSize(), 1);
    // The events are made by hand, so the place of the real pointer plays no part.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(Handle(), &enter);
    EXPECT_EQ(Handle()->Color(), m_splitter->HoverColor);
    EXPECT_EQ(m_splitter->PanelSize(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Handle(), &leave);
    EXPECT_EQ(Handle()->Color(), m_splitter->NormalColor);

    m_splitter->RestoreOnHover = true;
    QApplication::sendEvent(Handle(), &enter);
    EXPECT_EQ(m_splitter->PanelSize(), 280);
    EXPECT_FALSE(m_splitter->Collapsed());
}

// The main window's right panel keeps its minimum of 280 for drags, and still collapses.
TEST_F(WhisperSplitterTest, PanelMinimumHoldsWhileOpen)
{
    m_right->setMinimumWidth(280);
    // Set again after the minimum has changed, so the splitter takes up the panel with its new
    // minimum.
    m_splitter->SetControl(m_right);
    QList<int> sizes = m_splitter->sizes();
    m_splitter->setSizes({sizes[0] + sizes[1] - 100, 100});
    EXPECT_EQ(m_splitter->PanelSize(), 280);
    Click(BandCentre());
    // The collapse has to get past the minimum of 280, and reopening must put that minimum back,
    // as the last check shows.
    EXPECT_EQ(m_splitter->PanelSize(), 1);
    Click(BandCentre());
    EXPECT_EQ(m_splitter->PanelSize(), 280);
    EXPECT_EQ(m_right->minimumWidth(), 280);
}

TEST_F(WhisperSplitterTest, GripBandAndGripsOfA571PixelHandle)
{
    const QSize size(6, 571);
    // Twenty grips of 4 pixels need 80, and half of that above the middle, 285, gives 245. The
    // last grip starts at 245 + 76 = 321. Across the handle, (6 - 4) / 2 leaves 1 pixel at the
    // side.
    const QRect band = TWhisperSplitter::GripBand(size, 20);
    EXPECT_EQ(band.top(), 245);
    EXPECT_EQ(band.bottom(), 325);
    const QList<QPoint> grips = m_splitter->GripPositions(size);
    ASSERT_EQ(grips.size(), 20);
    EXPECT_EQ(grips[0], QPoint(1, 245));
    EXPECT_EQ(grips[1], QPoint(1, 249));
    EXPECT_EQ(grips[19], QPoint(1, 245 + 19 * 4));

    ASSERT_EQ(Handle()->height(), 571);
    const QImage painted = Handle()->grab().toImage();
    // This point lies in the first grip, which covers x 1 to 4 and y 245 to 248; the next one lies
    // above the band.
    EXPECT_EQ(painted.pixelColor(2, 246), QColor(Qt::darkBlue));
    EXPECT_NE(painted.pixelColor(2, 100), QColor(Qt::darkBlue));
    // The gradient darkens towards the far edge.
    EXPECT_GT(painted.pixelColor(0, 100).lightness(), painted.pixelColor(5, 100).lightness());
}

} // namespace
