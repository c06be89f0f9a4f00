/*
 * Checks how command-line parameters become a request and an exit code, and when the program runs
 * with a window instead. The small helpers for digits and switches are tested first, then
 * ReadCommandLineSwitches, which builds on the same switch rules. The source list must exist as a
 * real file, so a fixture creates one in a temporary folder. The last test runs the windowed
 * branch with a callback in place of the window.
 */
#include "core/apptexts.h"
#include "core/startup.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Signs, spaces and the decimal point are refused, and so is the empty string. Digits of other
// scripts count as digits in Unicode, so the test must be for 0 to 9 and not for the character
// class.
TEST(IsAllDigits, OnlyDecimalDigits)
{
    EXPECT_TRUE(IsAllDigits("0"));
    EXPECT_TRUE(IsAllDigits("0080"));
    EXPECT_FALSE(IsAllDigits(""));
    EXPECT_FALSE(IsAllDigits("80.5"));
    EXPECT_FALSE(IsAllDigits("-5"));
    EXPECT_FALSE(IsAllDigits(" 80"));
    EXPECT_FALSE(IsAllDigits(QString::fromUtf16(u"\u0668\u0660"))); // Arabic-Indic digits
}

// The value is overwritten on every call: a missing switch, or one that stands last, leaves it
// empty and not stale. Only the return value tells these two apart. The name must match the whole
// parameter, so "-d" does not find "-db".
TEST(FindSwitchValue, FirstCaseInsensitiveMatchWithNextParameter)
{
    const QStringList params{"-db", "a.db", "-DB", "b.db", "-Log"};
    QString value = "stale";
    EXPECT_TRUE(FindSwitchValue(params, "-db", value));
    EXPECT_EQ(value, "a.db");
    EXPECT_TRUE(FindSwitchValue(params, "-log", value));
    EXPECT_EQ(value, "");
    value = "stale";
    EXPECT_FALSE(FindSwitchValue(params, "-s", value));
    EXPECT_EQ(value, "");
    // The value of one switch may itself be taken for another switch.
    EXPECT_TRUE(FindSwitchValue({"-log", "-db", "x"}, "-db", value));
    EXPECT_EQ(value, "x");
    EXPECT_FALSE(FindSwitchValue(params, "-d", value));
}

TEST(HasSwitch, WholeParameterWithoutCase)
{
    EXPECT_TRUE(HasSwitch({"a", "-P"}, "-p"));
    EXPECT_FALSE(HasSwitch({"-pp"}, "-p"));
    EXPECT_FALSE(HasSwitch({}, "-p"));
}

class SwitchTable : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_list = m_dir.filePath("sources.txt");
        QFile file(m_list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x.jpg\n");
    }
    QTemporaryDir m_dir;
    QString m_list;
};

// Source gives 1, log 3 and database 4, and a later failing check replaces the earlier code. With
// a missing source and an empty log the code goes from 1 to 3. The database check asks only for
// the switch, so "-db" in last place passes without a value, while a blank log does not.
TEST_F(SwitchTable, ExitCodesFollowTheLastFailingCheck)
{
    struct TCase
    {
        const char* Name;
        QStringList Params;
        int ExitCode;
    };
    const QString missing = m_dir.filePath("missing.txt");
    const TCase cases[] = {
        {"all good", {"-src_list", m_list, "-log", "out.txt", "-db", "c.db"}, 0},
        {"mixed case", {"-SRC_LIST", m_list, "-Log", "out.txt", "-DB", "c.db"}, 0},
        {"missing source file", {"-src_list", missing, "-log", "out.txt", "-db", "c.db"}, 1},
        {"source is a folder", {"-src_list", m_dir.path(), "-log", "out.txt", "-db", "c.db"}, 1},
        {"no source switch", {"-log", "out.txt", "-db", "c.db"}, 1},
        {"source switch last", {"-log", "out.txt", "-db", "c.db", "-src_list"}, 1},
        {"no log", {"-src_list", m_list, "-db", "c.db"}, 3},
        {"blank log", {"-src_list", m_list, "-log", "   ", "-db", "c.db"}, 3},
        {"log beats source", {"-src_list", missing, "-log", "", "-db", "c.db"}, 3},
        {"no db", {"-src_list", m_list, "-log", "out.txt"}, 4},
        {"no db beats everything", {"-src_list", missing, "-x", "y"}, 4},
        {"db as last is present", {"-src_list", m_list, "-log", "out.txt", "-db"}, 0},
        {"p changes nothing", {"-p", "-src_list", m_list, "-log", "out.txt", "-db", "c.db"}, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadCommandLineSwitches(c.Params).ExitCode, c.ExitCode) << c.Name;
}

TEST_F(SwitchTable, ValuesReachTheRequest)
{
    const TCommandLineRequest request = ReadCommandLineSwitches(
        {"-src_list", m_list, "-target_list", "t.txt", "-log", "out.txt", "-db", "c.db", "-s", "80"});
    EXPECT_EQ(request.SourceListFile, m_list);
    EXPECT_EQ(request.TargetListFile, "t.txt");
    EXPECT_EQ(request.OutputFile, "out.txt");
    EXPECT_EQ(request.DbFile, "c.db");
    EXPECT_EQ(request.Similarity, 80);
}

// Anything but plain digits falls back to 95, as does a number too large for an int, such as
// 99999999999. There is no upper limit beyond that: 2147483647 comes through unchanged.
TEST(SimilaritySwitch, DigitsOnlyElseNinetyFive)
{
    struct TCase
    {
        QStringList Params;
        int Similarity;
    };
    const TCase cases[] = {
        {{"-s", "80"}, 80},          {{"-s", "0"}, 0},
        {{"-S", "70"}, 70},          {{"-s", "80.5"}, 95},
        {{"-s", "8a"}, 95},          {{"-x", "-s"}, 95},
        {{"-x", "y"}, 95},           {{"-s", ""}, 95},
        {{"-s", "99999999999"}, 95}, {{"-s", "2147483647"}, 2147483647},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ReadCommandLineSwitches(c.Params).Similarity, c.Similarity)
            << c.Params.join(' ').toStdString();
}
} // namespace

namespace {
TEST(RunProgram, NoneOrOneParameterRunsTheWindowedProgram)
{
    EXPECT_FALSE(IsCommandLineRun(0));
    EXPECT_FALSE(IsCommandLineRun(1));
    EXPECT_TRUE(IsCommandLineRun(2));
    // This test program runs with at most one parameter (a test filter), so the start-up takes
    // the windowed branch and ends with exit code 0 once the window has closed.
    ASSERT_FALSE(IsCommandLineRun(int(QCoreApplication::arguments().size()) - 1));
    // The counter shows that the callback ran exactly once, since the exit code 0 alone would not
    // prove it.
    int windowRuns = 0;
    EXPECT_EQ(RunProgram([&] { ++windowRuns; }), 0);
    EXPECT_EQ(windowRuns, 1);
    EXPECT_FALSE(CommandLineMode);
}
} // namespace
