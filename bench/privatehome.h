// A private home for the tools that drive the window: every XDG folder below it, as a first start
// on a new account sees it, so that no run reads or writes the user's own settings.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdlib>

inline void UsePrivateHome(const QString& home)
{
    for (const char* sub : {"config", "data", "cache", "state", "runtime", "Documents", "Pictures"})
        QDir().mkpath(home + sub);
    QFile::setPermissions(home + "runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto set = [](const char* name, const QString& value) {
        ::setenv(name, QFile::encodeName(value).constData(), 1);
    };
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + "config");
    set("XDG_DATA_HOME", home + "data");
    set("XDG_CACHE_HOME", home + "cache");
    set("XDG_STATE_HOME", home + "state");
    set("XDG_RUNTIME_DIR", home + "runtime");
    set("XDG_DOCUMENTS_DIR", home + "Documents");
    set("XDG_PICTURES_DIR", home + "Pictures");
}
