/*
 * Checks the error, warning and confirm boxes with and without a hook. Without one the text goes
 * to stderr and a confirmation is answered with no; with one the hook gets kind, caption and text,
 * and its result is the answer. A call from another thread is carried to the UI thread and waits
 * there for the answer.
 */
#include "core/messageboxes.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {
struct TShown
{
    TMessageBoxKind Kind = mbkError;
    QString Caption;
    QString Text;
    QThread* Thread = nullptr;
    int Count = 0;
};

class MessageBoxTest : public testing::Test
{
protected:
    void TearDown() override { SetMessageBoxHook({}); }
    // The hook captures this, so it must not outlive the fixture: TearDown puts an empty one in
    // its place. A second call replaces the first answer.
    void installHook(bool answer)
    {
        SetMessageBoxHook(
            [this, answer](TMessageBoxKind kind, const QString& caption, const QString& text, QObject*) {
                m_shown.Kind = kind;
                m_shown.Caption = caption;
                m_shown.Text = text;
                m_shown.Thread = QThread::currentThread();
                ++m_shown.Count;
                return answer;
            });
    }
    TShown m_shown;
};

TEST_F(MessageBoxTest, WithoutHookConfirmAnswersNo)
{
    testing::internal::CaptureStderr();
    ErrorBox("broken");
    WarningBox("careful");
    const bool answer = ConfirmBox("sure?");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answer);
    EXPECT_NE(output.find("Error: broken"), std::string::npos);
    EXPECT_NE(output.find("Warning: careful"), std::string::npos);
    EXPECT_NE(output.find("Confirm: sure?"), std::string::npos);
}

TEST_F(MessageBoxTest, HookGetsCaptionAndKind)
{
    installHook(true);
    ErrorBox("e");
    EXPECT_EQ(m_shown.Kind, mbkError);
    EXPECT_EQ(m_shown.Caption, "Error");
    WarningBox("w");
    EXPECT_EQ(m_shown.Caption, "Warning");
    EXPECT_TRUE(ConfirmBox("c\r\nline two"));
    EXPECT_EQ(m_shown.Kind, mbkConfirm);
    EXPECT_EQ(m_shown.Caption, "Confirm");
    EXPECT_EQ(m_shown.Text, "c\r\nline two");
    installHook(false);
    EXPECT_FALSE(ConfirmBox("c"));
}

TEST_F(MessageBoxTest, OtherThreadsAreServedByTheUiThreadAndWait)
{
    installHook(true);
    std::atomic<bool> done = false;
    bool answer = false;
    std::thread worker([&] {
        answer = ConfirmBox("from worker");
        done = true;
    });
    // The worker waits for this thread to run the hook, so joining it before handling events would
    // block both for good.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(answer);
    EXPECT_EQ(m_shown.Count, 1);
    EXPECT_EQ(m_shown.Thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(m_shown.Text, "from worker");
}
} // namespace
