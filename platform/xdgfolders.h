// The XDG base folders the program writes to, made on demand as the base-directory
// specification asks (mode 0700).
#pragma once

#include <QString>

enum class TXdgFolder
{
    Data,    // $XDG_DATA_HOME, else ~/.local/share
    Config,  // $XDG_CONFIG_HOME, else ~/.config
    Cache,   // $XDG_CACHE_HOME, else ~/.cache
    Runtime, // $XDG_RUNTIME_DIR; no default
};

// The folder's path with a trailing "/", whether or not it exists yet; empty when no absolute
// path can be named (no home, or no runtime folder set).
QString XdgFolderPath(TXdgFolder which);

// The folder with a trailing "/", made with its missing parents when it is not there yet;
// empty when it cannot be named or made, and then error (when given) says which folder and
// why.
QString XdgFolder(TXdgFolder which, QString* error = nullptr);
