// The settings object: every user setting of the program, kept in the settings store.
#pragma once

#include "core/filter.h"
#include "core/types.h"
#include "platform/codecprobe.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class TPyxImage;

// Created, changed and saved on the UI thread (or created and read on the start-up thread of a
// command-line run). It has no lock: while a scan runs the scan thread and the workers read the
// fields that steer it, so those must not change until the scan has ended.
class TSettings
{
public:
    // Loads every value from the store; there is no reload.
    TSettings();

    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    void Load();
    // Writes every value; raises TSettingsStoreError when the store refuses a write (the
    // values written before it stay written).
    void Save();

    // Side length of the signature thumbnail for PrecisionLevel; any thread may call it.
    std::int32_t GetThumbSize() const;
    // Clears list and adds the "*.ext" masks of every type in ImageTypes.
    void FillMasks(QStringList& list) const;
    bool IsExcludedFromAutoCheck(const TPyxImage& image) const;
    bool MatchesQuickCheck(const TPyxImage& image) const;
    bool MatchesExcludeNameWords(const QString& fullName) const;
    bool MatchesQuickCheckNameWords(const QString& fullName) const;
    bool MatchesExcludeFolderWords(const QString& folder) const;

    void SetExcludeExt(const QString& text);
    void SetExcludeFileNameWords(const QString& text);
    void SetQuickCheckExt(const QString& text);
    void SetQuickCheckFileNameWords(const QString& text);
    void SetSidecarExts(const QString& text);
    QString SidecarExt(int index) const { return SidecarExtList.at(index); }

    // The after-scan action can be carried out here; when not, says why with ErrorBox unless
    // silent.
    bool CheckAfterScanAction(bool silent) const;

    // Decode the stored sample of the format; not cached, every call decodes again.
    bool IsWebPSupported() const;
    bool IsHEICSupported() const;
    bool IsAVIFSupported() const;
    static bool ProbeCodec(const QString& resourceName, TProbeFormat format, int expectedRed);
    // The probe's test on given bytes: they decode as the format to a non-empty image whose
    // top-left red is expectedRed.
    static bool ProbeCodecData(const QByteArray& data, TProbeFormat format, int expectedRed);
    // The HEIC probe's test on given bytes: a top-left red of 254 or 255.
    static bool ProbeHEICData(const QByteArray& data);

    TAutoCheckType AutoCheckType = acSmallerDimensionsOrSize;
    QString ExcludeExt;
    QString ExcludeFileNameWords;
    QStringList ExcludeExtList;
    QStringList ExcludeFileNameWordsList;
    QString QuickCheckExt;
    QString QuickCheckFileNameWords;
    QStringList QuickCheckExtList;
    QStringList QuickCheckFileNameWordsList;
    QString SidecarExts;
    QStringList SidecarExtList;
    TFilter Filter;
    TPerformAction PerformAction = paDeleteToRecycleBin;
    std::uint32_t Columns = 0x7FFFFFFF;
    std::uint32_t ColumnsAutoSize = 2;
    float Similarity = 95.0f;
    std::int32_t Duration = 1;
    bool MinimizeToTray = false;
    bool LoadLastProject = true;
    bool ShowUserCheckedColor = true;
    bool ShowUserCheckedBold = false;
    bool EnableLog = false;
    bool RemoveSingleFileGroups = false;
    std::uint8_t Priority = 2; // thread priority 0 idle .. 5 highest
    bool Recurse = true;
    QString MoveToFolder;
    bool Rotate90 = true;
    bool Rotate180 = true;
    bool Rotate270 = true;
    bool FlipHorizontal = false;
    bool FlipVertical = false;
    bool AutoSkew = false;
    bool AutoCrop = true;
    QString LastFolder;
    QString CacheName;
    bool EnableSidecars = false;
    std::uint32_t ImageTypes = 0; // bit n = TImageFileType n
    TPrecisionLevel PrecisionLevel = plNormal;
    TFindMode FindMode = fmVisualCompare;
    std::int32_t EXIFTagIndex = 0;
    bool DoNotMarkSmallerFileSize = false;
    std::int64_t SmallerFileSize = 0;
    std::uint8_t SmallerFileSizeType = 0; // 0 bytes, 1 KiB, 2 MiB
    bool DoNotMarkBiggerFileSize = false;
    std::int64_t BiggerFileSize = 0;
    std::uint8_t BiggerFileSizeType = 0;
    bool DoNotMarkOlderFiles = false;
    TDateTime OlderFilesDate64 = 0;
    bool DoNotMarkNewerFiles = false;
    TDateTime NewerFilesDate64 = 0;
    bool DoNotMarkFileNames = false;
    bool DoNotMarkFolders = false;
    TAfterScanAction AfterScan = asDisplayResults;
    QString CacheFolder; // ends with "/"
    QStringList QuickCheckFolders;
    bool QuickCheckSmallerFiles = false;
    std::int32_t QuickCheckSmallerFileSize = 0;
    std::uint8_t QuickCheckSmallerFileSizeType = 0;
    bool QuickCheckBiggerFiles = false;
    std::int32_t QuickCheckBiggerFileSize = 0;
    std::uint8_t QuickCheckBiggerFileSizeType = 0;
    bool QuickCheckOlderFiles = false;
    TDateTime QuickCheckOlderFilesDate64 = 0;
    bool QuickCheckNewerFiles = false;
    TDateTime QuickCheckNewerFilesDate64 = 0;
    bool QuickCheckFileNamesBool = false;
    bool DeleteEmptyFolders = false;
    bool QuickLoad = false;
    bool ShowMoveWarning = true;
    bool ShowLightroomWarning = true;
    bool ShowDelWholeGroupWarning = true;
    bool KeepFolderStructure = true;
    bool AdjustOrientation = true;
    bool PreserveGroupOrder = true;
    bool AutoShrink = true;
    bool AutoStretch = true;
    bool SmoothResize = true;
    bool AutoShrinkLarge = false;
    bool AutoStretchLarge = false;
    bool SmoothResizeLarge = false;
    QStringList LightroomCatalogs;

private:
    // Types the user chose whose codec probe failed at load: not offered, but saved as chosen.
    std::uint32_t m_unavailableChosenTypes = 0;
};

// The one settings object; created by the main window or the command-line run, which own it.
extern TSettings* Settings;
