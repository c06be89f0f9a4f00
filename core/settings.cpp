// The settings object: loading and saving every user setting through the settings store.
#include "core/settings.h"

#include "core/registryhelpers.h"
#include "core/settings_p.h"
#include "core/specialfolders.h"
#include "platform/settingsstore.h"

#include <array>

// Moves the user's settings between the TSettings members and the settings store. Two static
// tables drive it: SettingFields describes the ordinary values and TypeValues the image file
// types, and Load and Save walk the same tables, so a row added to one of them is both read and
// written. The constructor runs Load, which takes the scan filter first, then the file types, then
// the field table; Save keeps that order. File types end up in two bit masks, one for types that
// can be offered and one for chosen types whose codec failed its probe, and Save joins them again.
TSettings* Settings = nullptr;

using namespace settings_detail;

namespace {

// Holds the file-type flags and the single-valued rows of SettingFields. List rows don't use it:
// their own name is the section. With a different text here, values stored earlier would no longer
// be found and would load as their defaults.
const QString Section = QStringLiteral("Settings");

using TField = TStoredField<TSettings>;
using S = TSettings;

// The values of the settings section in the order in which Load reads them (the scan
// filter's values and the file types come first and are handled apart).
const TField SettingFields[] = {
    IntField("PerformAction", &S::PerformAction, paDeleteToRecycleBin, paDeleteToRecycleBin, paCopy),
    MaskField("Columns", &S::Columns, 0x7FFFFFFF),
    MaskField("ColumnsAutoSize", &S::ColumnsAutoSize, 2),
    FloatField("Similarity", &S::Similarity, 95.0, 0.0, 100.0),
    IntField("Duration", &S::Duration, 1, 0, 60),
    BoolField("MinimizeToTray", &S::MinimizeToTray, false),
    BoolField("LoadLastProject", &S::LoadLastProject, true),
    BoolField("ShowUserCheckedColor", &S::ShowUserCheckedColor, true),
    BoolField("ShowUserCheckedBold", &S::ShowUserCheckedBold, false),
    BoolField("EnableLog", &S::EnableLog, false),
    BoolField("RemoveSingleFileGroups", &S::RemoveSingleFileGroups, false),
    TextField("MoveToFolder", &S::MoveToFolder),
    IntField("Priority", &S::Priority, 2, 0, 5),
    BoolField("Recurse", &S::Recurse, true),
    BoolField("Rotate90", &S::Rotate90, true),
    BoolField("Rotate180", &S::Rotate180, true),
    BoolField("Rotate270", &S::Rotate270, true),
    BoolField("FlipHorizontal", &S::FlipHorizontal, false),
    BoolField("FlipVertical", &S::FlipVertical, false),
    BoolField("AutoSkew", &S::AutoSkew, false),
    BoolField("AutoCrop", &S::AutoCrop, true),
    ListField("QuickCheckFolders", &S::QuickCheckFolders, true),
    TextField("LastFolder", &S::LastFolder),
    IntField("PrecisionLevel", &S::PrecisionLevel, plNormal, plLow, plUltra),
    IntField("FindMode", &S::FindMode, fmVisualCompare, fmVisualCompare, fmExifTag),
    TextField("CacheName", &S::CacheName, "Default"),
    SetterField<S>(
        "ExcludeExt", &S::ExcludeExt, [](S& s, const QString& t) { s.SetExcludeExt(t); }, true),
    IntField("AfterScan", &S::AfterScan, asDisplayResults, asDisplayResults, asSaveAndShutDown),
    CacheFolderField("CacheFolder", &S::CacheFolder),
    BoolField("EnableSidecars", &S::EnableSidecars, false),
    SetterField<S>(
        "SidecarExts", &S::SidecarExts, [](S& s, const QString& t) { s.SetSidecarExts(t); }, false),
    BoolField("DoNotMarkSmallerFileSize", &S::DoNotMarkSmallerFileSize, false),
    Int64Field("SmallerFileSize", &S::SmallerFileSize),
    IntField("SmallerFileSizeType", &S::SmallerFileSizeType, 0, 0, 2),
    BoolField("DoNotMarkBiggerFileSize", &S::DoNotMarkBiggerFileSize, false),
    Int64Field("BiggerFileSize", &S::BiggerFileSize),
    IntField("BiggerFileSizeType", &S::BiggerFileSizeType, 0, 0, 2),
    BoolField("DoNotMarkOlderFiles", &S::DoNotMarkOlderFiles, false),
    DateField("OlderFilesDate64", &S::OlderFilesDate64, "OlderFilesDate"),
    BoolField("DoNotMarkNewerFiles", &S::DoNotMarkNewerFiles, false),
    DateField("NewerFilesDate64", &S::NewerFilesDate64, "NewerFilesDate"),
    BoolField("DoNotMarkFileNames", &S::DoNotMarkFileNames, false),
    BoolField("DoNotMarkFolders", &S::DoNotMarkFolders, false),
    SetterField<S>(
        "ExcludeFileNameWords", &S::ExcludeFileNameWords,
        [](S& s, const QString& t) { s.SetExcludeFileNameWords(t); }, true),
    SetterField<S>(
        "QuickCheckExt", &S::QuickCheckExt, [](S& s, const QString& t) { s.SetQuickCheckExt(t); }, true),
    BoolField("QuickCheckSmallerFiles", &S::QuickCheckSmallerFiles, false),
    IntField("QuickCheckFileSize", &S::QuickCheckSmallerFileSize, 0, 0, 2147483647.0),
    IntField("QuickCheckSmallerFileSizeType", &S::QuickCheckSmallerFileSizeType, 0, 0, 2),
    BoolField("QuickCheckBiggerFiles", &S::QuickCheckBiggerFiles, false),
    IntField("QuickCheckBiggerFileSize", &S::QuickCheckBiggerFileSize, 0, 0, 2147483647.0),
    IntField("QuickCheckBiggerFileSizeType", &S::QuickCheckBiggerFileSizeType, 0, 0, 2),
    BoolField("QuickCheckOlderFiles", &S::QuickCheckOlderFiles, false),
    DateField("QuickCheckOlderFilesDate64", &S::QuickCheckOlderFilesDate64, "QuickCheckOlderFilesDate"),
    BoolField("QuickCheckNewerFiles", &S::QuickCheckNewerFiles, false),
    DateField("QuickCheckNewerFilesDate64", &S::QuickCheckNewerFilesDate64, "QuickCheckNewerFilesDate"),
    BoolField("QuickCheckFileNamesBool", &S::QuickCheckFileNamesBool, false),
    SetterField<S>(
        "QuickCheckFileNameWords", &S::QuickCheckFileNameWords,
        [](S& s, const QString& t) { s.SetQuickCheckFileNameWords(t); }, true),
    BoolField("DeleteEmptyFolders", &S::DeleteEmptyFolders, false),
    BoolField("QuickLoad", &S::QuickLoad, false),
    InvertedTextField("HideMoveWarningMsg", &S::ShowMoveWarning),
    InvertedTextField("HideDelWholeGroupWarningMsg", &S::ShowDelWholeGroupWarning),
    BoolField("KeepFolderStructure", &S::KeepFolderStructure, true),
    IntField("EXIFTagIndex", &S::EXIFTagIndex, 0, 0, 71),
    IntField("AutoCheckType", &S::AutoCheckType, acSmallerDimensionsOrSize, acNone, acLongerPaths),
    BoolField("AdjustOrientation", &S::AdjustOrientation, true),
    BoolField("PreserveGroupOrder", &S::PreserveGroupOrder, true),
    ListField("LightroomCatalogs", &S::LightroomCatalogs, false),
    InvertedTextField("HideLightroomWarningMsg", &S::ShowLightroomWarning),
    BoolField("AutoShrink", &S::AutoShrink, true),
    BoolField("AutoStretch", &S::AutoStretch, true),
    BoolField("SmoothResize", &S::SmoothResize, true),
    BoolField("AutoShrinkLarge", &S::AutoShrinkLarge, false),
    BoolField("AutoStretchLarge", &S::AutoStretchLarge, false),
    BoolField("SmoothResizeLarge", &S::SmoothResizeLarge, false),
};

// Ties the name of a stored flag to the bit its type takes in the masks.
struct TTypeValue
{
    const char* Name;
    TImageFileType Type;
    // Null means the type is offered without a test.
    bool (TSettings::*Probe)() const; // the codec must pass it before the type is offered
};

// Each row touches only its own bit and its own stored flag, so row order does not affect the
// result. A type without a row is neither loaded nor saved.
const TTypeValue TypeValues[] = {
    {"itJPEG", itJPEG, nullptr},
    {"itGIF", itGIF, nullptr},
    {"itPNG", itPNG, nullptr},
    {"itTIF", itTIF, nullptr},
    {"itJP2", itJP2, nullptr},
    {"itTGA", itTGA, nullptr},
    {"itPCX", itPCX, nullptr},
    {"itBMP", itBMP, nullptr},
    {"itWMF", itWMF, nullptr},
    {"itEMF", itEMF, nullptr},
    {"itICO", itICO, nullptr},
    {"itCUR", itCUR, nullptr},
    {"itWBMP", itWBMP, nullptr},
    {"itPXM", itPXM, nullptr},
    {"itPSD", itPSD, nullptr},
    {"itRAW", itRAW, nullptr},
    {"itHDP", itHDP, nullptr},
    {"itWEBP", itWEBP, &TSettings::IsWebPSupported},
    {"itHEIC", itHEIC, &TSettings::IsHEICSupported},
    {"itAVIF", itAVIF, &TSettings::IsAVIFSupported},
    {"itDCM", itDCM, nullptr},
};

// Type number 3, for example, gives 1 << 3 = 8. The masks have 32 bits, so a type number must stay
// below 32.
constexpr std::uint32_t typeBit(TImageFileType type)
{
    return 1u << type;
}

} // namespace

// The span views the static array without copying it, so it stays valid for the rest of the run.
// Its order is the load order.
std::span<const TStoredField<TSettings>> settings_detail::SettingsFieldTable()
{
    return SettingFields;
}

// Filter and the other members are already constructed with their in-class defaults when the body
// runs, so Load can use them and overwrite them.
TSettings::TSettings()
{
    Load();
}

void TSettings::Load()
{
    Filter.Load();

    // The loop only ORs bits in, so both masks must start from zero.
    ImageTypes = 0;
    m_unavailableChosenTypes = 0;
    for (const TTypeValue& value : TypeValues) {
        // A missing flag reads as true, so an empty store offers every type that passes its probe.
        // A type the user switched off enters neither mask, and its probe, which decodes a sample,
        // is not run.
        if (!ReadRegBool(Section, QString::fromLatin1(value.Name), true))
            continue;
        // A chosen type lands in exactly one mask. If itWEBP is chosen but its probe fails, scans
        // don't see it in ImageTypes, yet Save still stores it as chosen, and a later start where
        // the probe passes offers it again.
        if (value.Probe && !(this->*value.Probe)())
            m_unavailableChosenTypes |= typeBit(value.Type);
        else
            ImageTypes |= typeBit(value.Type);
    }
    // Reached when no type is chosen, or when each chosen one failed its probe. With only itHEIC
    // chosen and failing, ImageTypes becomes the JPEG bit while the HEIC choice stays in the other
    // mask. Load thus never leaves ImageTypes empty.
    if (ImageTypes == 0) {
        ImageTypes = typeBit(itJPEG);
        try {
            // Stored at once, so the store agrees with the fallback even if Save is never called.
            WriteRegBool(Section, QStringLiteral("itJPEG"), true);
        } catch (const TSettingsStoreError&) {
            // Loading goes on from a store that refuses writes; the next Save reports it.
        }
    }

    // A number outside its row's range loads as the default, not the nearest limit: a stored
    // Similarity of 150 becomes 95, not 100. The default cache folder is used only when the stored
    // folder text is blank. The template argument is spelled out because it cannot be deduced from
    // a plain array passed as a span.
    LoadFields<TSettings>(*this, Section, SettingFields, DefaultCacheFolder());
}

// Nothing is caught here, so an error from one step skips all the later ones.
void TSettings::Save()
{
    Filter.Save();
    // With ImageTypes 5 and m_unavailableChosenTypes 8 the union is 13, so types 0, 2 and 3 are
    // stored as true and the others as false. The false must be written out, since a missing flag
    // would load as true.
    for (const TTypeValue& value : TypeValues)
        WriteRegBool(Section, QString::fromLatin1(value.Name),
                     ((ImageTypes | m_unavailableChosenTypes) & typeBit(value.Type)) != 0);
    // Values are written as they stand, without a range check; that happens on loading. A Duration
    // of 75 would be stored as 75 and come back as 1.
    SaveFields<TSettings>(*this, Section, SettingFields);
}
