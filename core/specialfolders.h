// The user's standard folders. Each ends with "/"; a folder that cannot be found is
// empty, and callers must refuse to work with an empty folder.
#pragma once

#include <QString>

constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_MYMUSIC = 13;
constexpr int CSIDL_MYVIDEO = 14;
constexpr int CSIDL_DESKTOPDIRECTORY = 16;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_MYPICTURES = 39;
constexpr int CSIDL_PROFILE = 40;

// The existing folder for the number, or empty (unknown number, folder missing). The two
// application-data folders are made when missing, and are empty only when that fails.
QString SpecialFolder(int csidl);
QString LocalAppDataFolder();
QString MyDocumentsFolder();
QString MyPicturesFolder();
QString DownloadsFolder();
// The program's default cache folder below the data folder. Named whether or not it exists,
// so that a failure to make it can say which folder failed; empty only when no data folder can
// be named at all.
QString DefaultCacheFolder();
