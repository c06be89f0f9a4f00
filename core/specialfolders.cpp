// The user's standard folders.
#include "core/specialfolders.h"

#include "platform/xdgfolders.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {
// An existing folder ending with "/", else empty: a missing folder is never "/".
QString existingFolder(QStandardPaths::StandardLocation location)
{
    // Qt only names the location here and does not promise that it exists, hence the folder test
    // below.
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    // Callers append file names directly, so the slash is added once: "/home/u/Music" becomes
    // "/home/u/Music/", and a path that already ends with one stays as it is.
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
} // namespace

QString SpecialFolder(int csidl)
{
    switch (csidl) {
    case CSIDL_PERSONAL:
        return existingFolder(QStandardPaths::DocumentsLocation);
    case CSIDL_MYMUSIC:
        return existingFolder(QStandardPaths::MusicLocation);
    case CSIDL_MYVIDEO:
        return existingFolder(QStandardPaths::MoviesLocation);
    case CSIDL_DESKTOPDIRECTORY:
        return existingFolder(QStandardPaths::DesktopLocation);
    // The program writes below these two, so they are made when missing.
    case CSIDL_APPDATA:
        return XdgFolder(TXdgFolder::Config);
    case CSIDL_LOCAL_APPDATA:
        return XdgFolder(TXdgFolder::Data);
    case CSIDL_MYPICTURES:
        return existingFolder(QStandardPaths::PicturesLocation);
    case CSIDL_PROFILE:
        return existingFolder(QStandardPaths::HomeLocation);
    default:
        return {};
    }
}

QString LocalAppDataFolder()
{
    return SpecialFolder(CSIDL_LOCAL_APPDATA);
}

QString MyDocumentsFolder()
{
    return SpecialFolder(CSIDL_PERSONAL);
}

QString MyPicturesFolder()
{
    return SpecialFolder(CSIDL_MYPICTURES);
}

QString DownloadsFolder()
{
    // This folder has no number in SpecialFolder, so it is looked up directly.
    return existingFolder(QStandardPaths::DownloadLocation);
}

QString DefaultCacheFolder()
{
    // XdgFolderPath is used here instead of XdgFolder because the folder is only to be named, not
    // made.
    const QString data = XdgFolderPath(TXdgFolder::Data);
    // An empty data path must stay empty; appending to it would give a path relative to the
    // working directory.
    return data.isEmpty() ? QString() : data + QStringLiteral("Quorvane/KELDA/");
}
