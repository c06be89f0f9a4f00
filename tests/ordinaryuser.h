// Runs the test in hand once more as an ordinary user: a child process of this test program
// under setpriv as "nobody", without capabilities or supplementary groups. For root a mode or
// an owner refuses nothing, so a test that must see a real refusal (a folder without rights, a
// file of another user) shows it there.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <unistd.h>

#include <iostream>

inline constexpr uid_t OrdinaryUserId = 65534;  // nobody
inline constexpr gid_t OrdinaryGroupId = 65534; // nogroup

// As root: runs the current test in the child and expects it to pass there, not skipped; true
// when it ran. False, doing nothing, when the process is no root (it is then such a run itself)
// or when the child cannot be started as that user (no setpriv, or a test program the user may
// not reach); the reason is printed.
inline bool RunAgainAsAnOrdinaryUser()
{
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name =
        QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child makes its own private home in a folder every user may write to.
    environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=%1").arg(OrdinaryUserId),
                 QStringLiteral("--regid=%1").arg(OrdinaryGroupId), QStringLiteral("--clear-groups"),
                 QStringLiteral("--inh-caps=-all"), program, QStringLiteral("--gtest_filter=") + name,
                 QStringLiteral("--gtest_color=no")});
    if (!child.waitForStarted()) {
        std::cout << "[          ] not run again as an ordinary user: setpriv cannot be started\n";
        return false;
    }
    EXPECT_TRUE(child.waitForFinished(10 * 60 * 1000));
    const QByteArray output = child.readAll();
    if (!output.contains("[==========] Running")) {
        std::cout << "[          ] not run again as an ordinary user: " << output.trimmed().toStdString()
                  << '\n';
        return false;
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << output.toStdString();
    return true;
}
