// The scan filter: criteria that decide which of the files the walk finds enter a scan.
#pragma once

#include "core/types.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct TSearchRec;

// Owned by the settings object as its Filter. Loaded, saved and edited on the UI thread; the
// scan thread calls Matches without a lock while a scan runs, so nothing may change the filter
// until the scan has ended.
class TFilter
{
public:
    TFilter();

    // Reads the values from the settings store; values that cannot be read take defaults.
    void Load();
    // Writes every value; raises TSettingsStoreError when the store refuses a write.
    void Save() const;

    void SetExcludeExt(const QString& text);

    // folder: the file's folder with its trailing "/". In mode 0 ("Exclude matches") true when
    // any enabled criterion holds; in any other mode true when every enabled criterion holds
    // (also when none is enabled). The walk keeps a file when (mode 0 and not Matches) or
    // (mode 1 and Matches).
    bool Matches(const QString& folder, const TSearchRec& rec) const;
    // An item of FileNameWordsList occurs in, or matches as a mask, the file name without
    // folder and extension.
    bool MatchesFileNameWords(const QString& fileName) const;

    QString FiltExcludeExt;
    QString FiltExcludeFileNameWords;
    QString FiltExcludeFolderNameWords;
    bool Enabled = false;
    QStringList ExcludeExtList;
    QStringList FileNameWordsList;
    QStringList FolderNameWordsList;
    QStringList Folders; // each with a trailing "/"
    bool FiltDoNotMarkSmallerFileSize = false;
    std::int64_t FiltSmallerFileSize = 0;
    std::uint8_t FiltSmallerFileSizeType = 0; // 0 bytes, 1 KiB, 2 MiB
    bool FiltDoNotMarkBiggerFileSize = false;
    std::int64_t FiltBiggerFileSize = 0;
    std::uint8_t FiltBiggerFileSizeType = 0;
    bool FiltDoNotMarkOlderFiles = false;
    TDateTime FiltOlderFilesDate64 = 0;
    bool FiltDoNotMarkNewerFiles = false;
    TDateTime FiltNewerFilesDate64 = 0;
    bool FiltDoNotMarkFileNames = false;
    bool FiltDoNotMarkFolderNames = false;
    std::uint8_t FilterDateOlderType = 0; // 0 creation, 1 last write, 2 last access
    std::uint8_t FilterDateNewerType = 0;
    std::uint8_t FilterMode = 0; // 0 "Exclude matches", 1 "Include only matches"
};
