// The power and log-off calls run against a private message bus with stand-in services, so
// no test can ever reach the machine's own logind.
#include "platform/systemcontrol.h"

#include "core/settings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace {
// One row of the version table: the version handed to the gate, the verdict it must give and the
// exact text it must write. Name is streamed into each expectation, because the rows share one
// loop and a failure would otherwise not say which row broke.
struct TGateCase
{
    const char* Name;
    TSystemVersion Version;
    bool Unsupported;
    const char* Text;
};

// The rows agree with one rule: unsupported when the major is at least 10 and the build is above
// 26200. Thus 10.0.26200 passes and 10.0.26201 fails, while 9.0.30000 passes despite its high
// build and 11.0.0 passes despite its high major. The last row holds the largest 32-bit unsigned
// values, which a signed conversion would turn into -1, in both the comparison and the text.
constexpr TGateCase GateCases[] = {
    {"older major passes", {6, 1, 7601}, false, "6.1.7601"},
    {"limit build passes", {10, 0, 26200}, false, "10.0.26200"},
    {"next build fails", {10, 0, 26201}, true, "10.0.26201"},
    {"later build fails", {10, 0, 30000}, true, "10.0.30000"},
    {"build zero passes", {11, 0, 0}, false, "11.0.0"},
    {"major below ten passes", {9, 0, 30000}, false, "9.0.30000"},
    {"largest unsigned", {4294967295u, 0, 4294967295u}, true, "4294967295.0.4294967295"},
};

TEST(VersionGate, RuleOnTheReportedVersion)
{
    for (const TGateCase& c : GateCases) {
        // The text starts out non-empty so that a call which leaves it untouched fails, also for
        // the rows where the verdict is false.
        QString text = "stale";
        EXPECT_EQ(IsUnsupportedWindows(text, c.Version), c.Unsupported) << c.Name;
        EXPECT_EQ(text, QString::fromLatin1(c.Text)) << c.Name;
    }
}

// A version that could not be determined counts as unsupported, and the text is cleared instead of
// keeping its former content.
TEST(VersionGate, UnknownVersionIsUnsupportedWithEmptyText)
{
    QString text = "stale";
    EXPECT_TRUE(IsUnsupportedWindows(text, std::nullopt));
    EXPECT_EQ(text, "");
}

TEST(VersionGate, RunningKernelPasses)
{
    QString text;
    EXPECT_FALSE(IsUnsupportedWindows(text));
    EXPECT_FALSE(text.isEmpty());
}

// The suffix after the third number is dropped, and a missing third number reads as 0, so "5.10"
// gives build 0. Text without a leading number gives no version, and so does 99999999999, which
// exceeds the unsigned limit of 4294967295 and must not wrap round to a plausible major.
TEST(ParseSystemVersion, KernelReleaseTexts)
{
    const std::optional<TSystemVersion> debian = ParseSystemVersion("6.1.0-18-amd64");
    ASSERT_TRUE(debian);
    EXPECT_EQ(debian->Major, 6u);
    EXPECT_EQ(debian->Minor, 1u);
    EXPECT_EQ(debian->Build, 0u);
    const std::optional<TSystemVersion> shortRelease = ParseSystemVersion("5.10");
    ASSERT_TRUE(shortRelease);
    EXPECT_EQ(shortRelease->Minor, 10u);
    EXPECT_EQ(shortRelease->Build, 0u);
    EXPECT_FALSE(ParseSystemVersion(""));
    EXPECT_FALSE(ParseSystemVersion("linux"));
    EXPECT_FALSE(ParseSystemVersion("99999999999.1.1"));
}

TEST(Is32BitBuild, FollowsThePointerSize)
{
    EXPECT_EQ(Is32BitBuild(), sizeof(void*) == 4);
}

// --- A private bus with stand-ins for logind and a desktop session manager ---

class TFakeLogind : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // The slots raise these counters on the fixture's thread while the test body reads them on its
    // own, hence the atomics.
    std::atomic<int> Suspends = 0, Hibernates = 0, PowerOffs = 0;
    std::atomic<bool> PowerOffAllowed = true;
    // False: the caller runs in no login session (a service, a container).
    std::atomic<bool> HasSession = true;

public slots:
    QString CanSuspend() { return QStringLiteral("yes"); }
    QString CanHibernate() { return QStringLiteral("na"); }
    // The tests expect "challenge" to count as permission, as "yes" does, whereas "no" and the
    // "na" of CanHibernate count as refusal.
    QString CanPowerOff() { return PowerOffAllowed ? QStringLiteral("challenge") : QStringLiteral("no"); }
    void Suspend(bool) { ++Suspends; }
    void Hibernate(bool) { ++Hibernates; }
    void PowerOff(bool) { ++PowerOffs; }
    QDBusObjectPath GetSessionByPID(uint)
    {
        if (!HasSession) {
            // sendErrorReply takes over the answer to the current call, so the empty path returned
            // below is not sent to the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                           QStringLiteral("no session"));
            return {};
        }
        // This must equal the path under which startLogind registers the session object, or a
        // Terminate call sent to it would find nothing.
        return QDBusObjectPath("/org/freedesktop/login1/session/test");
    }
};

class TFakeSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
public:
    std::atomic<int> Terminates = 0;
public slots:
    void Terminate() { ++Terminates; }
};

class TFakeDesktopSession : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.SessionManager")
public:
    std::atomic<int> Logouts = 0;
public slots:
    void Logout(uint) { ++Logouts; }
};

// Starts the private bus before any test touches D-Bus and points both buses at it.
class TPrivateBus : public testing::Environment
{
public:
    // The environment variables must be set before the first use of QDBusConnection::systemBus()
    // or sessionBus(), since Qt keeps those connections once they are made. A global environment's
    // SetUp runs ahead of every test, which gives that order.
    void SetUp() override
    {
        Daemon = std::make_unique<QProcess>();
        // Without forking, the daemon stays the direct child of this QProcess, so TearDown can
        // terminate it. It prints its address to standard output, where the single readLine below
        // picks it up.
        Daemon->start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QByteArray address;
        if (Daemon->waitForStarted(5000) && Daemon->waitForReadyRead(5000))
            address = Daemon->readLine().trimmed();
        // Without a daemon the buses point nowhere: still never at the machine's own.
        if (address.isEmpty())
            address = "unix:path=/nonexistent/nimbrel-test-bus";
        Address = QString::fromUtf8(address);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.constData(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    }
    void TearDown() override
    {
        if (Daemon && Daemon->state() != QProcess::NotRunning) {
            Daemon->terminate();
            Daemon->waitForFinished(5000);
        }
    }
    std::unique_ptr<QProcess> Daemon;
    QString Address;
};

// GoogleTest owns and deletes the environment; this pointer only lets the fixture reach the daemon
// and its address. Registration happens during static initialization, before the tests run.
TPrivateBus* privateBus = static_cast<TPrivateBus*>(testing::AddGlobalTestEnvironment(new TPrivateBus));

// The stand-ins answer on a thread of their own, as another process would.
class PowerTest : public testing::Test
{
protected:
    // A skip or a failed assertion here leaves the fixture half built, and TearDown still runs.
    // That is why TearDown tests m_bus first; quit and wait do no harm to a thread that was not
    // started.
    void SetUp() override
    {
        if (privateBus->Daemon->state() != QProcess::Running)
            GTEST_SKIP() << "dbus-daemon is not available";
        m_thread.start();
        m_bus =
            std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(privateBus->Address, "fakes"));
        ASSERT_TRUE(m_bus->isConnected());
        // After the move, incoming calls run in the event loop of m_thread. If the objects stayed
        // on the test thread, a blocking call made there would wait for a reply that the same
        // thread had to produce.
        for (QObject* fake : std::initializer_list<QObject*>{&m_logind, &m_session, &m_desktop})
            fake->moveToThread(&m_thread);
    }
    // The names go first, so later tests start without either service. The connection closes only
    // when no QDBusConnection object refers to it, hence the reset before disconnectFromBus. The
    // thread must have finished before the members are destroyed.
    void TearDown() override
    {
        if (m_bus) {
            m_bus->unregisterService("org.freedesktop.login1");
            m_bus->unregisterService("org.gnome.SessionManager");
            m_bus->unregisterObject("/org/freedesktop/login1");
            m_bus->unregisterObject("/org/freedesktop/login1/session/test");
            m_bus->unregisterObject("/org/gnome/SessionManager");
            m_bus.reset();
            QDBusConnection::disconnectFromBus("fakes");
        }
        m_thread.quit();
        m_thread.wait();
    }
    // The objects are registered before the service name, so whoever sees the name can already
    // call them. A failed assertion leaves only this helper; the calling test carries on.
    void startLogind()
    {
        ASSERT_TRUE(
            m_bus->registerObject("/org/freedesktop/login1", &m_logind, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus->registerObject("/org/freedesktop/login1/session/test", &m_session,
                                          QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus->registerService("org.freedesktop.login1"));
    }
    void startDesktopSession()
    {
        ASSERT_TRUE(
            m_bus->registerObject("/org/gnome/SessionManager", &m_desktop, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus->registerService("org.gnome.SessionManager"));
    }

    QThread m_thread;
    std::unique_ptr<QDBusConnection> m_bus;
    TFakeLogind m_logind;
    TFakeSession m_session;
    TFakeDesktopSession m_desktop;
};

TEST_F(PowerTest, WithoutLogindThePowerFunctionsAreAbsent)
{
    InitSystemControl();
    // Null pointers are how callers learn that suspend and hibernate are missing, so they must be
    // tested before use. GetFinalPathNameByHandleProc is set regardless of logind.
    EXPECT_EQ(SetSuspendStateProc, nullptr);
    EXPECT_EQ(IsPwrSuspendAllowedProc, nullptr);
    EXPECT_EQ(IsPwrHibernateAllowedProc, nullptr);
    EXPECT_NE(GetFinalPathNameByHandleProc, nullptr);
    EXPECT_TRUE(EnableShutdownPrivilege(false));
    EXPECT_FALSE(EnableShutdownPrivilege(true));
    EXPECT_FALSE(DoExitWindows(EWX_POWEROFF));
    EXPECT_FALSE(DoExitWindows(EWX_LOGOFF));
}

TEST_F(PowerTest, LogindAnswersThePowerQuestionsAndRequests)
{
    startLogind();
    InitSystemControl();
    ASSERT_NE(SetSuspendStateProc, nullptr);
    ASSERT_NE(IsPwrSuspendAllowedProc, nullptr);
    ASSERT_NE(IsPwrHibernateAllowedProc, nullptr);
    EXPECT_TRUE(IsPwrSuspendAllowedProc());
    EXPECT_FALSE(IsPwrHibernateAllowedProc());
    // The first argument picks the action: false reaches Suspend and true reaches Hibernate, so
    // each counter ends at 1.
    EXPECT_TRUE(SetSuspendStateProc(false, false, false));
    EXPECT_TRUE(SetSuspendStateProc(true, false, false));
    EXPECT_EQ(m_logind.Suspends, 1);
    EXPECT_EQ(m_logind.Hibernates, 1);
    EXPECT_TRUE(EnableShutdownPrivilege(true));
    EXPECT_TRUE(DoExitWindows(EWX_POWEROFF));
    EXPECT_EQ(m_logind.PowerOffs, 1);
    // InitSystemControl is not run again, so the refusal shows that the permission is asked for at
    // each call and not remembered.
    m_logind.PowerOffAllowed = false;
    EXPECT_FALSE(EnableShutdownPrivilege(true));
}

// The after-scan check of the settings asks about log-off and power-off each on its own.
bool AfterScanAccepted(TAfterScanAction action)
{
    TSettings settings;
    settings.AfterScan = action;
    return settings.CheckAfterScanAction(true);
}

// Clears XDG_SESSION_ID for one test, so that only logind's answer names the session.
class TNoSessionVariable
{
public:
    // The old value is saved in the initializers, before the body clears it. The separate flag is
    // needed because qgetenv gives an empty array both for an unset variable and for one set to
    // nothing.
    TNoSessionVariable()
        : m_saved(qgetenv("XDG_SESSION_ID")), m_set(qEnvironmentVariableIsSet("XDG_SESSION_ID"))
    {
        qunsetenv("XDG_SESSION_ID");
    }
    ~TNoSessionVariable()
    {
        if (m_set)
            qputenv("XDG_SESSION_ID", m_saved);
    }
    // A copy would restore the variable a second time, possibly while another guard still needs it
    // cleared.
    TNoSessionVariable(const TNoSessionVariable&) = delete;
    TNoSessionVariable& operator=(const TNoSessionVariable&) = delete;

private:
    QByteArray m_saved;
    bool m_set;
};

TEST_F(PowerTest, LogOffNeedsNoPowerOffRight)
{
    const TNoSessionVariable noVariable;
    // A remote or inactive session: logind refuses power-off, yet the session is one's own.
    m_logind.PowerOffAllowed = false;
    startLogind();
    InitSystemControl();
    EXPECT_TRUE(CanExitWindows(EWX_LOGOFF));
    EXPECT_FALSE(CanExitWindows(EWX_POWEROFF));
    EXPECT_TRUE(AfterScanAccepted(asSaveAndLogOff));
    EXPECT_FALSE(AfterScanAccepted(asSaveAndShutDown));
    EXPECT_TRUE(DoExitWindows(EWX_LOGOFF));
    EXPECT_EQ(m_session.Terminates, 1);

    // Outside any login session only a desktop session manager can log out.
    m_logind.HasSession = false;
    // The same process now has no session to end, although logind is still running, so the check
    // must depend on the GetSessionByPID answer and not just on logind being present.
    EXPECT_FALSE(CanExitWindows(EWX_LOGOFF));
    EXPECT_FALSE(AfterScanAccepted(asSaveAndLogOff));
    // The desktop service appears after InitSystemControl, and log-off becomes possible at once,
    // so its presence is looked up when asked.
    startDesktopSession();
    EXPECT_TRUE(CanExitWindows(EWX_LOGOFF));
    EXPECT_TRUE(AfterScanAccepted(asSaveAndLogOff));

    m_logind.PowerOffAllowed = true;
    EXPECT_TRUE(CanExitWindows(EWX_POWEROFF));
    EXPECT_TRUE(AfterScanAccepted(asSaveAndShutDown));
}

// The two actions rest on different services: the desktop session manager suffices for log-off,
// but power-off stays refused without logind, both when asked and when tried.
TEST_F(PowerTest, WithoutLogindADesktopSessionStillLogsOut)
{
    const TNoSessionVariable noVariable;
    startDesktopSession();
    InitSystemControl();
    EXPECT_TRUE(CanExitWindows(EWX_LOGOFF));
    EXPECT_FALSE(CanExitWindows(EWX_POWEROFF));
    EXPECT_TRUE(AfterScanAccepted(asSaveAndLogOff));
    EXPECT_FALSE(AfterScanAccepted(asSaveAndShutDown));
    EXPECT_TRUE(DoExitWindows(EWX_LOGOFF));
    EXPECT_EQ(m_desktop.Logouts, 1);
    EXPECT_FALSE(DoExitWindows(EWX_POWEROFF));
}

// With both services present the desktop manager takes precedence. The first log-off finds only
// logind and raises Terminates to 1; the second goes to Logout, and Terminates must stay at 1, or
// the session would be ended as well as logged out.
TEST_F(PowerTest, LogOffEndsTheSessionOnlyWhenNoDesktopAnswers)
{
    startLogind();
    InitSystemControl();
    EXPECT_TRUE(DoExitWindows(EWX_LOGOFF));
    EXPECT_EQ(m_session.Terminates, 1);
    startDesktopSession();
    EXPECT_TRUE(DoExitWindows(EWX_LOGOFF));
    EXPECT_EQ(m_desktop.Logouts, 1);
    EXPECT_EQ(m_session.Terminates, 1);
}
} // namespace

#include "systemcontrol_test.moc"
