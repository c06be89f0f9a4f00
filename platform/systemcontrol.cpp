// The operating system as a whole: the version gate and systemd-logind over D-Bus.
#include "platform/systemcontrol.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QFile>
#include <QStringList>

#include <climits>
#include <cstdlib>

#include <sys/utsname.h>
#include <unistd.h>

namespace {
// Asks systemd-logind on the system bus and the desktop's session manager on the session bus to
// suspend, hibernate, power off or log out, and parses the kernel release for a version check.
// InitSystemControl looks for logind once and sets the suspend pointers and logindPresent; until
// it has run, power requests are refused and a log-out can go only through the desktop. Each
// request blocks until a reply, an error or a timeout. Success means that the call was answered
// without an error, not that the action has finished.
const QString LogindService = QStringLiteral("org.freedesktop.login1");
const QString LogindPath = QStringLiteral("/org/freedesktop/login1");
const QString LogindManager = QStringLiteral("org.freedesktop.login1.Manager");
// A power request may wait for an authorisation prompt; a query never should.
constexpr int QueryTimeoutMs = 5000;
constexpr int RequestTimeoutMs = 30000;

// A missing bus, a refusal and a timeout do not throw: they come back as a message whose type is
// not ReplyMessage, which the callers test.
QDBusMessage callLogind(const QString& method, const QVariantList& arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(LogindService, LogindPath, LogindManager, method);
    call.setArguments(arguments);
    return QDBusConnection::systemBus().call(call, QDBus::Block, timeoutMs);
}

bool logindSucceeded(const QString& method, const QVariantList& arguments)
{
    return callLogind(method, arguments, RequestTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// logind answers "yes", "no", "challenge" (allowed after authorisation) or "na".
bool logindAllows(const QString& method)
{
    // An error or an empty reply counts as "no". "challenge" counts as "yes", so a later request
    // may still be refused at the prompt.
    const QDBusMessage reply = callLogind(method, {}, QueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QString answer = reply.arguments().constFirst().toString();
    return answer == QLatin1String("yes") || answer == QLatin1String("challenge");
}

bool logindAvailable()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(LogindService);
    if (registered.isValid() && registered.value())
        return true;
    // logind may be installed but not running yet. The bus starts such a service on the first call
    // to it, so an activatable name is enough.
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(LogindService);
}

// The two unnamed flags only fit the signature of SetSuspendStateProc and have no effect here.
bool logindSetSuspendState(bool hibernate, bool, bool)
{
    // interactive = true: the desktop may ask for authorisation where the policy wants it.
    return logindSucceeded(hibernate ? QStringLiteral("Hibernate") : QStringLiteral("Suspend"), {true});
}

bool logindCanHibernate()
{
    return logindAllows(QStringLiteral("CanHibernate"));
}

bool logindCanSuspend()
{
    return logindAllows(QStringLiteral("CanSuspend"));
}

QString canonicalPath(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // With a null buffer, realpath allocates the result itself, so it has to be freed here. It
    // fails when a part of the path does not exist, and the caller then gets an empty string.
    char* resolved = ::realpath(name.constData(), nullptr);
    if (resolved == nullptr)
        return {};
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

// The desktop session managers that can log the session out, each with its log-out call.
struct TDesktopLogOut
{
    const char* Service;
    const char* Path;
    const char* Interface;
    const char* Method;
    // Builds the arguments for each call. The C++ type of a literal decides its D-Bus type: 1u is
    // sent as an unsigned integer, whereas a plain 1 would go out as a signed one and not match a
    // method that takes unsigned.
    QVariantList (*Arguments)();
};

const TDesktopLogOut DesktopLogOuts[] = {
    // GNOME: mode 1 logs out without a confirmation dialog.
    {"org.gnome.SessionManager", "/org/gnome/SessionManager", "org.gnome.SessionManager", "Logout",
     [] { return QVariantList{1u}; }},
    {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", [] { return QVariantList{}; }},
    {"org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface", "logout",
     [] {
         return QVariantList{0, 0, 0};
     }},
    {"org.xfce.SessionManager", "/org/xfce/SessionManager", "org.xfce.Session.Manager", "Logout",
     [] {
         return QVariantList{false, true};
     }},
};

bool callSessionBus(const TDesktopLogOut& target)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(target.Service), QLatin1String(target.Path),
                                       QLatin1String(target.Interface), QLatin1String(target.Method));
    call.setArguments(target.Arguments());
    // A session manager that is not there answers with an error, which sends askDesktopToLogOut on
    // to the next table entry.
    return bus.call(call, QDBus::Block, RequestTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

// Asks the desktop session to log out, so that other programs can save their work.
bool askDesktopToLogOut()
{
    // The order of the table is the order of the attempts, and the first entry that answers ends
    // the search, so no second log-out call follows a successful one.
    for (const TDesktopLogOut& target : DesktopLogOuts) {
        if (callSessionBus(target))
            return true;
    }
    return false;
}

bool desktopCanLogOut()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    // Only looks up whether a name is registered. Calling the targets, as askDesktopToLogOut does,
    // would log the user out during a mere query.
    for (const TDesktopLogOut& target : DesktopLogOuts) {
        const QDBusReply<bool> registered =
            bus.interface()->isServiceRegistered(QLatin1String(target.Service));
        if (registered.isValid() && registered.value())
            return true;
    }
    return false;
}

// The object path of this process's login session, empty when logind knows none.
QString ownSessionPath()
{
    // The cast makes the process ID an unsigned D-Bus integer, the type GetSessionByPID takes.
    const QDBusMessage reply =
        callLogind(QStringLiteral("GetSessionByPID"), {static_cast<uint>(::getpid())}, QueryTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
}

// Ends this process's login session outright; only when no desktop session answered.
bool terminateLoginSession()
{
    const QString sessionPath = ownSessionPath();
    if (!sessionPath.isEmpty()) {
        const QDBusMessage call = QDBusMessage::createMethodCall(
            LogindService, sessionPath, QStringLiteral("org.freedesktop.login1.Session"),
            QStringLiteral("Terminate"));
        if (QDBusConnection::systemBus().call(call, QDBus::Block, RequestTimeoutMs).type() ==
            QDBusMessage::ReplyMessage)
            return true;
    }
    // Second way, used when logind finds no session for this process or the Terminate call failed:
    // the session ID from the environment goes to the manager object instead.
    const QString sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    return !sessionId.isEmpty() && logindSucceeded(QStringLiteral("TerminateSession"), {sessionId});
}

// Set by InitSystemControl and not refreshed afterwards, so a logind that appears later goes
// unnoticed until that function runs again.
bool logindPresent = false;
} // namespace

// These three are null before InitSystemControl and whenever logind is not available, so a caller
// has to test them before calling.
TSetSuspendStateProc SetSuspendStateProc = nullptr;
TIsPwrAllowedProc IsPwrHibernateAllowedProc = nullptr;
TIsPwrAllowedProc IsPwrSuspendAllowedProc = nullptr;
// realpath is always there; a constant initialiser keeps it usable before start-up runs.
TGetFinalPathNameProc GetFinalPathNameByHandleProc = &canonicalPath;

// Reads up to three dot-separated numbers and ignores what follows them; missing parts stay 0.
// "6.8.0-45-generic" gives 6, 8, 0 and "6.8-rc1" also gives 6, 8, 0, while text that does not
// start with a digit gives nullopt.
std::optional<TSystemVersion> ParseSystemVersion(const QString& release)
{
    std::uint32_t parts[3] = {0, 0, 0};
    int count = 0;
    qsizetype i = 0;
    while (count < 3) {
        const qsizetype start = i;
        std::uint64_t value = 0;
        // isDigit also accepts digits of other scripts, for which subtracting u'0' would give
        // nonsense; the limit of 128 leaves only 0 to 9.
        while (i < release.size() && release.at(i).isDigit() && release.at(i).unicode() < 128) {
            value = value * 10 + static_cast<std::uint64_t>(release.at(i).unicode() - u'0');
            // Tested after each digit, so value is at most UINT_MAX before the next multiplication
            // and the 64-bit sum cannot overflow. 4294967296 gives nullopt.
            if (value > UINT_MAX)
                return std::nullopt;
            ++i;
        }
        // No digit at this place, as after the dot in "6.": the numbers read so far stand, giving
        // 6, 0, 0.
        if (i == start)
            break;
        parts[count++] = static_cast<std::uint32_t>(value);
        if (i >= release.size() || release.at(i) != QLatin1Char('.'))
            break;
        ++i;
    }
    if (count == 0)
        return std::nullopt;
    return TSystemVersion{parts[0], parts[1], parts[2]};
}

std::optional<TSystemVersion> ReportedSystemVersion()
{
    struct utsname name
    {};
    if (::uname(&name) != 0)
        return std::nullopt;
    return ParseSystemVersion(QString::fromLocal8Bit(name.release));
}

bool IsUnsupportedWindows(QString& versionText, const std::optional<TSystemVersion>& reported)
{
    versionText.clear();
    // An unknown version counts as unsupported, and versionText stays empty to show that there was
    // none to report.
    if (!reported)
        return true;
    versionText = QString::number(reported->Major) + QLatin1Char('.') + QString::number(reported->Minor) +
                  QLatin1Char('.') + QString::number(reported->Build);
    // Both conditions must hold and Minor plays no part: 10.0.26200 passes, 10.0.26201 is
    // unsupported, and 6.8.30000 passes because its major number is below 10.
    return reported->Major >= 10 && reported->Build > 26200;
}

bool IsUnsupportedWindows(QString& versionText)
{
    return IsUnsupportedWindows(versionText, ReportedSystemVersion());
}

void InitSystemControl()
{
    logindPresent = logindAvailable();
    if (logindPresent) {
        SetSuspendStateProc = &logindSetSuspendState;
        IsPwrHibernateAllowedProc = &logindCanHibernate;
        IsPwrSuspendAllowedProc = &logindCanSuspend;
    } else {
        // Cleared explicitly, so that a repeated call after logind has gone leaves no pointers
        // from the earlier run.
        SetSuspendStateProc = nullptr;
        IsPwrHibernateAllowedProc = nullptr;
        IsPwrSuspendAllowedProc = nullptr;
    }
}

// Compares the whole value rather than single bits, as DoExitWindows does, so a combination of
// flags matches neither case and gives false. It only asks; nothing is ended here.
bool CanExitWindows(std::uint32_t flags)
{
    if (flags == EWX_LOGOFF) {
        // Ending one's own session needs no power right: logind lets a session's owner end
        // it from any seat, remote and inactive sessions included.
        return desktopCanLogOut() || (logindPresent && (!ownSessionPath().isEmpty() ||
                                                        !qEnvironmentVariableIsEmpty("XDG_SESSION_ID")));
    }
    if (flags == EWX_POWEROFF)
        return logindPresent && logindAllows(QStringLiteral("CanPowerOff"));
    return false;
}

// Switches nothing on or off. Enabling reports whether logind would accept a power-off, and
// disabling succeeds without asking.
bool EnableShutdownPrivilege(bool enable)
{
    if (!enable)
        return true;
    return CanExitWindows(EWX_POWEROFF);
}

bool DoExitWindows(std::uint32_t flags)
{
    // No privilege to switch on first: logind and the desktop decide on each request.
    if (flags == EWX_LOGOFF)
        return askDesktopToLogOut() || (logindPresent && terminateLoginSession());
    // The argument is logind's interactive flag, as for suspend, so this call may wait for an
    // authorisation prompt until the request timeout.
    if (flags == EWX_POWEROFF)
        return logindPresent && logindSucceeded(QStringLiteral("PowerOff"), {true});
    return false;
}
