/*
 * Runs TLog on files in a temporary folder and compares the bytes on disk, mostly while the log is
 * still open, so a line has to be in the file once Add returns. Setting a new name opens and
 * empties that file, and an empty name closes it. A log starts in the full time mode, so tests
 * that compare exact bytes switch to lmmSimple before the first Add. LogLine goes through the
 * globals Settings and AppLog, which its test creates and removes itself.
 */
#include "core/log.h"
#include "core/settings.h"
#include "testsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// A file that cannot be opened gives the same empty result as an empty one.
QByteArray contentOf(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LogTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

TEST_F(LogTest, SimpleModeWritesTheTextAndCrLf)
{
    TLog log;
    EXPECT_EQ(log.MessageMode(), lmmFullTimeInfo);
    log.SetMessageMode(lmmSimple);
    log.SetFileName(path("a.txt"));
    EXPECT_TRUE(log.IsOpen());
    log.Add("Loaded");
    // Line ends inside the text pass through as they are; only one more is added at the end.
    log.Add("two\r\nlines");
    EXPECT_EQ(contentOf(path("a.txt")), "Loaded\r\ntwo\r\nlines\r\n");
}

TEST_F(LogTest, FullTimeInfoPrefix)
{
    TLog log;
    log.SetFileName(path("b.txt"));
    log.Add("plain");
    log.Log(3, "bad");
    const QStringList lines = QString::fromUtf8(contentOf(path("b.txt"))).split("\r\n");
    // Two entries give three parts, because the last line end leaves an empty one.
    ASSERT_EQ(lines.size(), 3);
    // Add gives no level, which leaves two spaces before the colon; level 3 in Log is written as
    // Error.
    EXPECT_TRUE(QRegularExpression(R"(^\[.+\]  : plain$)").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^\[.+\] Error : bad$)").match(lines[1]).hasMatch())
        << lines[1].toStdString();
    EXPECT_EQ(lines[2], "");
}

TEST_F(LogTest, SameNameNeitherReopensNorEmpties)
{
    TLog log;
    log.SetMessageMode(lmmSimple);
    log.SetFileName(path("c.txt"));
    log.Add("first");
    // A reopening here would empty the file and lose "first".
    log.SetFileName(path("c.txt"));
    log.Add("second");
    EXPECT_EQ(contentOf(path("c.txt")), "first\r\nsecond\r\n");
}

TEST_F(LogTest, ExistingFileIsEmptiedAndEmptyNameSilences)
{
    {
        QFile old(path("d.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content\r\n");
    }
    TLog log;
    log.SetMessageMode(lmmSimple);
    // There is no file name yet, so there is nothing to open.
    EXPECT_FALSE(log.Open());
    log.SetFileName(path("d.txt"));
    log.Add("new");
    log.SetFileName("");
    EXPECT_FALSE(log.IsOpen());
    log.Add("dropped");
    EXPECT_EQ(contentOf(path("d.txt")), "new\r\n");
}

TEST_F(LogTest, UncreatableFileStaysSilent)
{
    TLog log;
    log.SetFileName(path("no/such/folder/e.txt"));
    EXPECT_FALSE(log.IsOpen());
    log.Add("nothing");
}

TEST_F(LogTest, LinesFromManyThreadsNeverInterleave)
{
    TLog log;
    log.SetMessageMode(lmmSimple);
    log.SetFileName(path("f.txt"));
    const QString line(200, QLatin1Char('x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                log.Add(line);
        });
    for (std::thread& thread : threads)
        thread.join();
    const QList<QByteArray> lines = contentOf(path("f.txt")).split('\n');
    // 8 threads with 200 lines each, and the empty part after the last line end: 1601. Splitting
    // at the line feed leaves the carriage return on each line.
    ASSERT_EQ(lines.size(), 8 * 200 + 1);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i)
        ASSERT_EQ(lines[i], line.toLatin1() + '\r');
}

TEST_F(LogTest, LogLineFollowsTheSetting)
{
    Settings = new TSettings();
    AppLog = std::make_unique<TLog>();
    AppLog->SetMessageMode(lmmSimple);
    AppLog->SetFileName(path("g.txt"));
    Settings->EnableLog = false;
    LogLine("hidden");
    Settings->EnableLog = true;
    LogLine("shown");
    // Settings still has EnableLog on here, so this call reaches the case of a missing log; the
    // one after the delete covers missing settings.
    AppLog.reset();
    LogLine("no log, no crash");
    delete Settings;
    Settings = nullptr;
    LogLine("no settings, no crash");
    EXPECT_EQ(contentOf(path("g.txt")), "shown\r\n");
}

// A scan opens its log with the block; the log's own line end leaves an empty line after it.
TEST_F(LogTest, SystemBlockOpensALogWithAnEmptyLineAfterIt)
{
    TLog log;
    log.SetMessageMode(lmmSimple);
    log.SetFileName(path("h.txt"));
    log.Add(SystemInfoText());
    log.Add("first entry");
    const QStringList lines = QString::fromLocal8Bit(contentOf(path("h.txt"))).split("\r\n");
    // Five lines of the block, the empty line, the entry and the empty part after the last line
    // end make eight.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_TRUE(lines[0].startsWith("Application Directory: "));
    EXPECT_TRUE(lines[4].endsWith("% memory in use"));
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "first entry");
}

TEST(SystemInfoText, FiveLinesEachEndedByCrLf)
{
    const QString text = SystemInfoText();
    ASSERT_TRUE(text.endsWith("\r\n"));
    // The last line end is cut off first, so that splitting gives five parts and not a sixth empty
    // one.
    const QStringList lines = text.left(text.size() - 2).split("\r\n");
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("Application Directory: /"));
    EXPECT_TRUE(lines[0].endsWith('/'));
    EXPECT_FALSE(lines[1].isEmpty());
    EXPECT_TRUE(QRegularExpression(R"(^\d+ MB of RAM$)").match(lines[3]).hasMatch())
        << lines[3].toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^\d{1,3}% memory in use$)").match(lines[4]).hasMatch());
    EXPECT_GT(lines[3].section(' ', 0, 0).toLongLong(), 1);
}
} // namespace
