// The button edit: its button sits inside the right edge, follows the edit's enabled state,
// raises its signal and hands the focus back to the edit.
#include "ui/controls/buttonedit.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Shows the button edit below a plain line edit, which gives the focus somewhere else to be. Both
// are children of m_window, which deletes them.
class ButtonEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window.resize(300, 80);
        auto* layout = new QVBoxLayout(&m_window);
        m_other = new QLineEdit(&m_window);
        m_edit = new TButtonEdit(&m_window);
        m_edit->setObjectName("MoveToFolder");
        layout->addWidget(m_other);
        layout->addWidget(m_edit);
        m_window.show();
        // Geometry and focus mean something only once the window is on screen; a failure here
        // skips the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    QWidget m_window;
    QLineEdit* m_other = nullptr;
    TButtonEdit* m_edit = nullptr;
};

TEST_F(ButtonEditTest, ButtonSitsInsideTheRightEdge)
{
    QToolButton* button = m_edit->ButtonWidget();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->parentWidget(), m_edit);
    const QRect r = button->geometry();
    EXPECT_TRUE(m_edit->rect().contains(r));
    EXPECT_GT(r.center().x(), m_edit->width() / 2);
    // QRect::right() is the last pixel inside the button, so a difference of 12 means 11 free
    // pixels to its right.
    EXPECT_LE(m_edit->width() - r.right(), 12);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(m_edit->Button()->text(), "...");
}

TEST_F(ButtonEditTest, ClickRaisesTheSignalAndFocusesTheEdit)
{
    m_other->setFocus();
    QApplication::processEvents();
    QSignalSpy spy(m_edit, &TButtonEdit::ButtonClick);
    // Filled in by the slot during the click, it shows that the edit had the focus before the
    // signal went out, not merely afterwards.
    bool focusedWhenHeard = false;
    QObject::connect(m_edit, &TButtonEdit::ButtonClick, m_edit,
                     [&](TButtonEdit* sender) { focusedWhenHeard = sender->hasFocus(); });
    QTest::mouseClick(m_edit->ButtonWidget(), Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // The signal carries the edit itself, so one slot can serve several edits.
    EXPECT_EQ(spy.at(0).at(0).value<TButtonEdit*>(), m_edit);
    EXPECT_TRUE(focusedWhenHeard);
    EXPECT_TRUE(m_edit->hasFocus());
}

TEST_F(ButtonEditTest, DisablingTheEditDisablesTheButton)
{
    QSignalSpy spy(m_edit, &TButtonEdit::ButtonClick);
    m_edit->setEnabled(false);
    EXPECT_FALSE(m_edit->ButtonWidget()->isEnabled());
    QTest::mouseClick(m_edit->ButtonWidget(), Qt::LeftButton);
    EXPECT_EQ(spy.count(), 0);
    m_edit->setEnabled(true);
    EXPECT_TRUE(m_edit->ButtonWidget()->isEnabled());
}

} // namespace
