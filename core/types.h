// Enumerations and plain value types shared by the scan core and the window.
#pragma once

#include <cstdint>

// Raw FILETIME: signed 100-ns ticks since 1601-01-01 UTC.
using TFileTime = std::int64_t;

// Days since 30 December 1899, the fraction being the time of day, local time.
using TDateTime = double;

enum TImageVariant : std::uint8_t
{
    ivNormal = 0,
    ivRotate90 = 1,
    ivRotate180 = 2,
    ivRotate270 = 3,
    ivFlipHorizontal = 4,
    ivFlipVertical = 5,
    ivAutoCrop = 8,
};

// Ordinals are bit numbers of TSettings.ImageTypes; never reorder.
enum TImageFileType : std::uint8_t
{
    itJPEG = 0,
    itGIF,
    itPNG,
    itTIF,
    itJP2,
    itTGA,
    itPCX,
    itBMP,
    itWMF,
    itEMF,
    itICO,
    itCUR,
    itWBMP,
    itPXM,
    itPSD,
    itRAW,
    itDCM,
    itHDP,
    itWEBP,
    itHEIC,
    itAVIF,
};
constexpr int ImageFileTypeCount = 21;

enum TFindMode : std::uint8_t
{
    fmVisualCompare = 0,
    fmIdenticalFiles = 1,
    fmEqualFileSize = 2,
    fmExifDateTime = 3,
    fmExifTag = 4,
};

enum TPrecisionLevel : std::uint8_t
{
    plLow = 0,
    plNormal = 1,
    plHigh = 2,
    plUltra = 3,
};

enum TAutoCheckType : std::uint8_t
{
    acNone = 0,
    acSmallerDimensions,
    acSmallerSizeSameDimensions,
    acSmallerDimensionsOrSize,
    acSmallerFileSize,
    acLargerFileSize,
    acOlderDates,
    acNewerDates,
    acLongerFileNames,
    acShorterFileNames,
    acShorterPaths,
    acLongerPaths,
};

enum TAfterScanAction : std::uint8_t
{
    asDisplayResults = 0,
    asSaveAndDisplay,
    asSaveAndClose,
    asSaveAndLogOff,
    asSaveAndStandBy,
    asSaveAndHibernate,
    asSaveAndShutDown,
};

enum TPerformAction : std::uint8_t
{
    paDeleteToRecycleBin = 0,
    paDelete,
    paMove,
    paCopy,
};

enum TScanPhase : std::int32_t
{
    spNotStarted = -1,
    spBuildingFileList = 0,
    spPreprocessing = 1,
    spComparing = 2,
    spPreparingResults = 3,
    spDone = 4,
};

enum TImageCheckState : std::uint8_t
{
    icsUnchecked = 0,
    icsAutoChecked = 1,
    icsUserChecked = 2,
};
