// The XDG base folders the program writes to, made on demand.
#include "platform/xdgfolders.h"

#include "platform/posixfiles.h"

#include <QDir>

namespace {

// Gives the cleaned path, or an empty string when no absolute path can be formed: HOME=/home/u
// with the fallback ".config" gives "/home/u/.config".
QString FromEnvironment(const char* variable, const char* fallbackBelowHome)
{
    // A relative value is invalid by the specification and is ignored.
    const QString value = qEnvironmentVariable(variable);
    // An unset variable reads as empty, so unset, empty and relative values all lead on to the
    // fallback.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    // A null fallback marks a folder without a default; HOME is then not looked at.
    if (fallbackBelowHome == nullptr)
        return {};
    const QString home = qEnvironmentVariable("HOME");
    // A relative HOME would make the result depend on the working folder.
    if (home.isEmpty() || !QDir::isAbsolutePath(home))
        return {};
    return QDir::cleanPath(home + QLatin1Char('/') + QLatin1String(fallbackBelowHome));
}

} // namespace

QString XdgFolderPath(TXdgFolder which)
{
    QString path;
    switch (which) {
    case TXdgFolder::Data:
        path = FromEnvironment("XDG_DATA_HOME", ".local/share");
        break;
    case TXdgFolder::Config:
        path = FromEnvironment("XDG_CONFIG_HOME", ".config");
        break;
    case TXdgFolder::Cache:
        path = FromEnvironment("XDG_CACHE_HOME", ".cache");
        break;
    case TXdgFolder::Runtime:
        path = FromEnvironment("XDG_RUNTIME_DIR", nullptr);
        break;
    }
    if (path.isEmpty())
        return {};
    // cleanPath has already removed a trailing slash, except for the root, which must not become
    // "//".
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString XdgFolder(TXdgFolder which, QString* error)
{
    const QString path = XdgFolderPath(which);
    if (path.isEmpty()) {
        if (error)
            *error = which == TXdgFolder::Runtime
                         ? QStringLiteral("XDG_RUNTIME_DIR is not set.")
                         : QStringLiteral("The home folder is not known (HOME is not set).");
        return {};
    }
    // The result is 0 on success, else the error number that SystemErrorText turns into words.
    const int result = MakeFolderPath(path, 0700);
    if (result != 0) {
        if (error)
            *error = QStringLiteral("Cannot create the folder %1: %2").arg(path, SystemErrorText(result));
        return {};
    }
    return path;
}
