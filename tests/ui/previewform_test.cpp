// The full-size preview window: zoom steps, zoom by keys, clicks and the wheel, paging
// through the rows, "Mark for deletion", the Delete keys, a file gone since the scan, and
// its own options.
#include "ui/previewform.h"

#include "core/messageboxes.h"
#include "core/settings.h"
#include "tests/largepictures.h"
#include "tests/ui/fakeresultrows.h"
#include "tests/ui/waitfor.h"
#include "ui/controls/zoomimageview.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A starting zoom in percent and the step expected from it in either direction. In and Out both
// start at From, so they need not undo each other: 100 goes in to 200 but out to 75.
struct TZoomCase
{
    const char* Name;
    double From;
    double In;
    double Out;
};
// Up to 100 the zoom moves along uneven steps, and a value between two steps goes to its
// neighbour, so 40 gives 50 or 33. Above 100 it moves by 100 and keeps its remainder: 130 gives
// 230 or 30. The upper limit is tested before stepping, not applied to the result, so 1950 still
// reaches 2050 while 2000 stays. Below the smallest step both directions give 5.
constexpr TZoomCase ZoomCases[] = {
    {"from_5", 5, 10, 5},
    {"from_33", 33, 50, 25},
    {"from_75", 75, 100, 66},
    {"from_100", 100, 200, 75},
    {"from_40_between_steps", 40, 50, 33},
    {"from_130_after_fit", 130, 230, 30},
    {"from_250", 250, 350, 150},
    {"from_1950", 1950, 2050, 1850},
    {"from_2000_stays", 2000, 2000, 1900},
    {"from_3_below_the_steps", 3, 5, 5},
};

class ZoomStepTest : public ::testing::TestWithParam<TZoomCase>
{};

TEST_P(ZoomStepTest, ZoomStepsInAndOut)
{
    EXPECT_DOUBLE_EQ(TPreviewForm::NextZoomIn(GetParam().From), GetParam().In);
    EXPECT_DOUBLE_EQ(TPreviewForm::NextZoomOut(GetParam().From), GetParam().Out);
}

// The Name of the case becomes part of the test's name, so it must be unique and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Steps, ZoomStepTest, ::testing::ValuesIn(ZoomCases),
                         [](const ::testing::TestParamInfo<TZoomCase>& info) { return info.param.Name; });

struct TSeenBox
{
    TMessageBoxKind Kind;
    QString Text;
};

class PreviewFormTest : public ::testing::Test
{
protected:
    // The two groups lie flat in Rows, and the tests address them by index: 0 to 2 are the JPEG,
    // the PNG and the oriented camera photo, 3 and 4 the camera RAW and the BMP.
    PreviewFormTest()
        : m_results(
              {{"img_rose.jpg", "img_rose.png", "exif_camera.jpg"}, {"img_preview.dng", "img_rose.bmp"}})
    {
        m_settings.AutoShrinkLarge = true;
        m_settings.AutoStretchLarge = false;
        m_form.SetRows(&m_results);
        m_form.SetSettings(&m_settings);
        // Records the box and answers it with m_answer, so a test can refuse a question by setting
        // that to false before the key press.
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            m_boxes.push_back({kind, text});
            return m_answer;
        });
    }
    ~PreviewFormTest() override
    {
        // The hook captures this fixture, so it must be gone before the members it writes to are
        // destroyed.
        m_form.hide();
        SetMessageBoxHook({});
    }
    // Opens the window on a row as the main window does, and waits for its picture.
    void Open(int row)
    {
        // Selection and Image are set before show(), because showing starts the load. RowIndex is
        // not set here; the window has to find it from the selection.
        m_results.SelectRow(row);
        m_form.Image = m_results.RowImage(row);
        m_form.show();
        // A failed assertion leaves this helper but not the test that called it.
        ASSERT_TRUE(WaitLoaded());
    }
    bool WaitLoaded()
    {
        // True for whichever picture is loaded, so a test that pages compares LoadedFile()
        // afterwards.
        return WaitFor([this] { return !m_form.Loading() && !m_form.LoadedFile().isEmpty(); });
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the picture view inside the window, so the window's keys have to work
        // from there too.
        QTest::keyClick(m_form.PreviewImage(), static_cast<Qt::Key>(key), modifiers);
    }

    // The form is given pointers to the rows and the settings, so both are declared before it and
    // outlive it.
    TFakeResults m_results;
    TSettings m_settings;
    TPreviewForm m_form;
    std::vector<TSeenBox> m_boxes;
    bool m_answer = true;
};

TEST_F(PreviewFormTest, OpeningShowsTheImageWithItsNameAndSize)
{
    Open(2);
    const QString name = m_results.Rows[2]->FullName();
    EXPECT_EQ(m_form.windowTitle(), QStringLiteral("%1 - %2 bytes").arg(name).arg(QFileInfo(name).size()));
    EXPECT_EQ(m_form.LoadedFile(), name);
    // Turned upright by its orientation: stored 70 x 46.
    EXPECT_EQ(m_form.PreviewImage()->Image().size(), QSize(46, 70));
    EXPECT_EQ(m_form.RowIndex, 2);
    EXPECT_FALSE(m_form.DuplicateChk()->isChecked());
    EXPECT_TRUE(m_form.isMaximized());
}

// A PSD wider than the system's ImageMagick policy allows (20,000 pixels) opens at its full
// size.
TEST_F(PreviewFormTest, APictureWiderThanImageMagicksCeilingShowsAtFullSize)
{
    const QString name = m_results.Rows[4]->FullName(); // the BMP's row
    // PSD data is written under the BMP's name, so the picture opens only if its type is taken
    // from the content.
    ASSERT_TRUE(largepictures::WritePsd(name, 20000, 1000, largepictures::Cells(20000, 1000, 5)));
    Open(4);
    const QImage& shown = m_form.PreviewImage()->Image();
    ASSERT_EQ(shown.size(), QSize(20000, 1000));
    // The samples lie in the first and last cells of an 8 by 6 grid. Columns are 2500 wide, so
    // 1250 and 18750 are the middles of columns 0 and 7; rows are about 166 high, so 80 and 920
    // fall in rows 0 and 5.
    EXPECT_EQ(shown.pixel(1250, 80) & 0xFFFFFF, largepictures::CellColour(5, 0, 0));
    EXPECT_EQ(shown.pixel(18750, 920) & 0xFFFFFF, largepictures::CellColour(5, 7, 5));
}

TEST_F(PreviewFormTest, PagingWalksTheRowsAndStopsAtBothEnds)
{
    Open(0);
    EXPECT_FALSE(m_form.PreviousBtn()->isEnabled());
    EXPECT_TRUE(m_form.NextBtn()->isEnabled());
    Key(Qt::Key_PageUp);
    EXPECT_EQ(m_form.RowIndex, 0);
    Key(Qt::Key_Right);
    EXPECT_EQ(m_form.RowIndex, 1);
    EXPECT_EQ(m_results.Focused, 1); // the grid's selection follows
    EXPECT_EQ(m_form.Image, m_results.Rows[1]);
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(m_form.LoadedFile(), m_results.Rows[1]->FullName());
    // Three moves without waiting, from row 1 to 4, so new requests arrive while earlier pictures
    // may still be loading.
    m_form.NextBtn()->click();
    Key(Qt::Key_PageDown);
    Key(Qt::Key_Enter);
    EXPECT_EQ(m_form.RowIndex, 4);
    EXPECT_FALSE(m_form.NextBtn()->isEnabled());
    Key(Qt::Key_Return);
    EXPECT_EQ(m_form.RowIndex, 4);
    ASSERT_TRUE(WaitLoaded());
    // Quick paging shows the newest picture only.
    EXPECT_EQ(m_form.LoadedFile(), m_results.Rows[4]->FullName());
    Key(Qt::Key_Left);
    EXPECT_EQ(m_form.RowIndex, 3);
    ASSERT_TRUE(WaitLoaded());
    EXPECT_FALSE(m_form.PreviewImage()->Image().isNull()); // the camera RAW's embedded preview
}

TEST_F(PreviewFormTest, MarkForDeletionIsTheImagesCheckState)
{
    // State 1 shows as ticked as well, but ticking the box in this window stores 2.
    m_results.Rows[1]->CheckState = 1;
    Open(1);
    EXPECT_TRUE(m_form.DuplicateChk()->isChecked());
    Key(Qt::Key_Space);
    EXPECT_EQ(m_results.Rows[1]->CheckState, 0);
    Key(Qt::Key_C);
    EXPECT_EQ(m_results.Rows[1]->CheckState, 2);
    // Two changes for two key presses: opening on a ticked row must not report one.
    ASSERT_EQ(m_results.CheckChanges.size(), 2u);
    EXPECT_EQ(m_results.CheckChanges[1], m_results.Rows[1]);
    EXPECT_EQ(m_results.Rows[0]->CheckState, 0);
}

TEST_F(PreviewFormTest, AFileGoneSinceTheScanSaysSoAndCloses)
{
    // Open() is not used here, since it expects a picture to load.
    QFile::remove(m_results.Rows[1]->FullName());
    m_results.SelectRow(1);
    m_form.Image = m_results.Rows[1];
    m_form.show();
    ASSERT_TRUE(WaitFor([&] { return !m_form.isVisible(); }));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].Kind, mbkError);
    EXPECT_EQ(m_boxes[0].Text, QStringLiteral("File not found!"));
}

TEST_F(PreviewFormTest, DeleteAsksAndMovesToTheRowSelectedAfter)
{
    Open(1);
    m_answer = false;
    Key(Qt::Key_Delete);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].Text, TPreviewForm::RemoveQuestion());
    EXPECT_EQ(m_results.Removals, 0);

    m_answer = true;
    // Taken before the removal, which shifts the rows: the image at index 2 is then found at index
    // 1.
    TPyxImage* next = m_results.Rows[2];
    Key(Qt::Key_Delete);
    EXPECT_EQ(m_results.Removals, 1);
    EXPECT_EQ(m_form.Image, next);
    EXPECT_EQ(m_form.RowIndex, 1);

    Key(Qt::Key_Delete, Qt::ControlModifier); // only refreshes
    // Still the refused and the accepted Delete; Ctrl+Delete asks nothing.
    EXPECT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_results.Removals, 1);

    Key(Qt::Key_Delete, Qt::ShiftModifier);
    ASSERT_EQ(m_boxes.size(), 3u);
    EXPECT_EQ(m_boxes[2].Text, TPreviewForm::DeleteQuestion());
    EXPECT_EQ(m_results.Deletions, 1);
    EXPECT_FALSE(QFileInfo::exists(next->FullName()));
    ASSERT_TRUE(WaitLoaded());
}

TEST_F(PreviewFormTest, DeleteAsksOnceWhereTheGridsCommandAsksItself)
{
    // The rows' own command now does the asking, so a box from the window would be a second
    // question.
    m_results.Asks = true;
    Open(0);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_results.Removals, 1);
    EXPECT_EQ(m_form.Image, m_results.Rows[0]);
    ASSERT_TRUE(WaitLoaded());
}

TEST_F(PreviewFormTest, ZoomByKeysClicksAndTheWheel)
{
    m_settings.AutoShrinkLarge = false;
    m_form.SetSettings(&m_settings);
    Open(0);
    TZoomImageView& view = *m_form.PreviewImage();
    EXPECT_DOUBLE_EQ(view.Zoom(), 100.0);
    EXPECT_EQ(m_form.ZoomFactor()->text(), QStringLiteral("Zoom Factor: 100%"));
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(view.Zoom(), 200.0);
    EXPECT_EQ(m_form.ZoomFactor()->text(), QStringLiteral("Zoom Factor: 200%"));
    Key(Qt::Key_Minus, Qt::KeypadModifier);
    Key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(view.Zoom(), 75.0);
    Key(Qt::Key_Slash, Qt::KeypadModifier);
    EXPECT_DOUBLE_EQ(view.Zoom(), 100.0);
    Key(Qt::Key_Asterisk, Qt::KeypadModifier); // fit, also above 100%
    // The tighter of the two ratios for the 70 x 46 picture, in percent.
    const double fit =
        std::min(double(view.viewport()->width()) / 70, double(view.viewport()->height()) / 46) * 100;
    EXPECT_NEAR(view.Zoom(), fit, 0.01);

    Key(Qt::Key_Slash, Qt::KeypadModifier);
    QTest::mouseClick(view.viewport(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(view.Zoom(), 200.0);
    QTest::mouseClick(view.viewport(), Qt::RightButton);
    EXPECT_DOUBLE_EQ(view.Zoom(), 100.0);
    // An angle of -120 is one wheel notch towards the user, which zooms out one step, from 100 to
    // 75.
    QWheelEvent wheel(QPointF(10, 10), view.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_DOUBLE_EQ(view.Zoom(), 75.0);

    // With neither shrink nor stretch, Next and Previous keep the chosen zoom.
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    Key(Qt::Key_Plus, Qt::KeypadModifier);
    ASSERT_DOUBLE_EQ(view.Zoom(), 200.0);
    // Rows 1, 2 and 1 again. Row 2 is upright and the others are wide, so the zoom must hold
    // across a change of shape.
    for (const int key : {int(Qt::Key_Right), int(Qt::Key_Right), int(Qt::Key_Left)}) {
        const QString before = m_form.LoadedFile();
        Key(key);
        // Waits for another file name, so that the zoom is checked on the new picture and not on
        // the one before.
        ASSERT_TRUE(WaitFor([&] { return !m_form.Loading() && m_form.LoadedFile() != before; })) << key;
        EXPECT_FALSE(view.Image().isNull()) << key;
        EXPECT_DOUBLE_EQ(view.Zoom(), 200.0) << key;
        EXPECT_EQ(m_form.ZoomFactor()->text(), QStringLiteral("Zoom Factor: 200%")) << key;
    }
    EXPECT_EQ(m_form.RowIndex, 1);
    // A new opening starts at 100% again.
    Key(Qt::Key_Escape);
    Open(0);
    EXPECT_DOUBLE_EQ(view.Zoom(), 100.0);
    EXPECT_EQ(m_form.ZoomFactor()->text(), QStringLiteral("Zoom Factor: 100%"));
}

TEST_F(PreviewFormTest, TheWindowsOptionsAreItsOwnSettings)
{
    Open(0);
    EXPECT_TRUE(m_form.AutoShrinkBox()->isChecked());
    // The main window's own shrink option, which the Q key must leave alone.
    const bool mainShrink = m_settings.AutoShrink;
    Key(Qt::Key_Q);
    EXPECT_FALSE(m_form.AutoShrinkBox()->isChecked());
    EXPECT_FALSE(m_settings.AutoShrinkLarge);
    EXPECT_EQ(m_settings.AutoShrink, mainShrink);
    Key(Qt::Key_W);
    EXPECT_TRUE(m_settings.AutoStretchLarge);
    // Stretched to the window: a 70 x 46 picture in a large window.
    EXPECT_GT(m_form.PreviewImage()->Zoom(), 100.0);
    Key(Qt::Key_E);
    EXPECT_EQ(m_settings.SmoothResizeLarge, m_form.SmoothResizeBox()->isChecked());
    // The fixture does not set this option, so the test relies on it being off by default: one
    // press of E must turn it on.
    EXPECT_TRUE(m_settings.SmoothResizeLarge);
    // Closing leaves the view blank, ready for the next opening.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(m_form.isVisible());
    EXPECT_TRUE(m_form.PreviewImage()->Image().isNull());
}

} // namespace
