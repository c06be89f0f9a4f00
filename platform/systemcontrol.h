// The operating system as a whole: the version gate, the build's word size, and the
// power and log-off requests, which go to systemd-logind over D-Bus.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The system's version as the gate sees it: the kernel's release as major.minor.build.
struct TSystemVersion
{
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::uint32_t Build = 0;
};

// The running kernel's release (uname), nullopt when it cannot be read or parsed.
std::optional<TSystemVersion> ReportedSystemVersion();
// Parses a release text such as "6.1.0-18-amd64": the first three numbers; missing
// trailing numbers count as 0.
std::optional<TSystemVersion> ParseSystemVersion(const QString& release);

// True when this system must not run the program; versionText gets "major.minor.build",
// empty when the version is unknown (which also counts as unsupported).
bool IsUnsupportedWindows(QString& versionText);
// The same rule applied to a given version, so that it can be tested.
bool IsUnsupportedWindows(QString& versionText, const std::optional<TSystemVersion>& reported);

constexpr bool Is32BitBuild()
{
    return sizeof(void*) == 4;
}

// Power functions, each null where the system lacks it (no logind on the system bus).
// Set once by InitSystemControl before any other thread exists, never changed after.
using TSetSuspendStateProc = bool (*)(bool hibernate, bool force, bool wakeEventsDisabled);
using TIsPwrAllowedProc = bool (*)();
// Resolves a path to its canonical target; empty when it cannot be resolved.
using TGetFinalPathNameProc = QString (*)(const QString& path);

extern TSetSuspendStateProc SetSuspendStateProc;
extern TIsPwrAllowedProc IsPwrHibernateAllowedProc;
extern TIsPwrAllowedProc IsPwrSuspendAllowedProc;
extern TGetFinalPathNameProc GetFinalPathNameByHandleProc;

// Looks the optional functions up. Call once at start-up, on the start-up thread.
void InitSystemControl();

constexpr std::uint32_t EWX_LOGOFF = 0;
constexpr std::uint32_t EWX_POWEROFF = 8;

// Whether DoExitWindows(flags) may be accepted, each request on its own grounds: log-off
// needs a desktop session manager on the session bus or a login session of this process
// that logind knows; power-off needs logind's consent (yes or after authorisation). False
// for any other flags.
bool CanExitWindows(std::uint32_t flags);

// With enable, true when the machine may be powered off (the right that shutting down
// needs; logging off needs none, see CanExitWindows); true at once without. Nothing is
// switched on: it only asks.
bool EnableShutdownPrivilege(bool enable);

// EWX_LOGOFF asks the desktop session to log out, ending the login session only when no
// desktop session answers; EWX_POWEROFF powers the machine off. True when accepted.
bool DoExitWindows(std::uint32_t flags);
