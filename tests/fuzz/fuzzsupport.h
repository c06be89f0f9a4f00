// Shared set-up of the fuzz targets: a private home (nothing touches a user's settings or
// caches), a Qt application object and loaded settings, once per process.
#pragma once

#include "core/settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <pthread.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace fuzz {

inline QTemporaryDir& Home()
{
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/nimbrel-fuzz-XXXXXX"));
    return home;
}

inline void SetEnv(const char* name, const QString& value)
{
    ::setenv(name, value.toLocal8Bit().constData(), 1);
}

// Called from LLVMFuzzerInitialize, before the first input.
inline void Init(bool withSettings)
{
    if (!Home().isValid())
        std::abort();
    const QString home = Home().path() + QLatin1Char('/');
    for (const char* sub : {"config", "data", "cache", "state", "runtime", "work"})
        QDir().mkpath(home + QLatin1String(sub));
    SetEnv("HOME", home);
    SetEnv("XDG_CONFIG_HOME", home + QStringLiteral("config"));
    SetEnv("XDG_DATA_HOME", home + QStringLiteral("data"));
    SetEnv("XDG_CACHE_HOME", home + QStringLiteral("cache"));
    SetEnv("XDG_STATE_HOME", home + QStringLiteral("state"));
    SetEnv("XDG_RUNTIME_DIR", home + QStringLiteral("runtime"));
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "nimbrel-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (withSettings && Settings == nullptr)
        Settings = new TSettings();
}

// A decoder that runs a fragile library in a child process takes the child's crash as a
// damaged file. The fuzzer's and the sanitizer's crash handlers would report that crash as
// ours: children die of the signal as they would outside the fuzzer. Faults that the
// sanitizer finds in our own code in the child are still reported.
inline void PlainCrashesInChildren()
{
    pthread_atfork(nullptr, nullptr, [] {
        for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            std::signal(signal, SIG_DFL);
    });
}

// Folder for files a target writes per input, ending with "/".
inline QString WorkDir()
{
    return Home().path() + QStringLiteral("/work/");
}

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline std::span<const std::byte> Span(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const std::byte*>(data), size};
}

} // namespace fuzz
