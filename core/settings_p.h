// The table machinery shared by the settings object and the scan filter: one row per stored
// value drives loading, saving and the range check of that value.
#pragma once

#include "core/filetimehelper.h"
#include "core/fileutils.h"
#include "core/registryhelpers.h"
#include "core/types.h"

#include <QDate>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <type_traits>
#include <variant>

class TSettings;
class TFilter;

namespace settings_detail {

enum TStoredKind : std::uint8_t
{
    skBool,         // 32-bit word 1/0
    skInteger,      // 32-bit word, range-checked, into any integral or enumeration member
    skInt64,        // 64-bit word, range-checked
    skFloat,        // eight-byte double into a 32-bit float member, range-checked
    skDateTime,     // eight-byte double; default now; an older DOS date-time may replace it
    skText,         // text as stored
    skSetterText,   // text handed to a setter, trimmed first when Trim is set
    skInvertedText, // a shown-warning flag kept as the text "0" (shown) or "-1" (hidden)
    skCacheFolder,  // folder text ending with "/"; default below the local data folder
    skFolderList,   // a section of numbered texts; items whose folder is gone are dropped
    skFileList,     // the same, dropping items whose file is gone
};

template <class T>
using TMember =
    std::variant<bool T::*, std::uint8_t T::*, std::int32_t T::*, std::uint32_t T::*, std::int64_t T::*,
                 float T::*, double T::*, QString T::*, QStringList T::*, TAutoCheckType T::*,
                 TPerformAction T::*, TPrecisionLevel T::*, TFindMode T::*, TAfterScanAction T::*>;

template <class T> struct TStoredField
{
    TStoredKind Kind;
    const char* Name; // value name, or the section of a list
    TMember<T> Member;
    double Default = 0;
    // Accepted range of numbers; a stored number outside it loads as the default.
    double Min = 0;
    double Max = 0;
    const char* TextDefault = "";
    const char* LegacyName = nullptr; // older DOS date-time value of a date
    void (*Setter)(T&, const QString&) = nullptr;
    bool Trim = false;
};

constexpr double NoLimit = std::numeric_limits<double>::max();

template <class T, class M> TStoredField<T> BoolField(const char* name, M T::*member, bool def)
{
    return {skBool, name, member, def ? 1.0 : 0.0};
}

template <class T, class M>
TStoredField<T> IntField(const char* name, M T::*member, double def, double min, double max)
{
    return {skInteger, name, member, def, min, max};
}

// A bit mask: every 32-bit word is valid.
template <class T> TStoredField<T> MaskField(const char* name, std::uint32_t T::*member, double def)
{
    return {skInteger, name, member, def, 1, 0};
}

template <class T> TStoredField<T> Int64Field(const char* name, std::int64_t T::*member)
{
    return {skInt64, name, member, 0, 0, NoLimit};
}

template <class T>
TStoredField<T> FloatField(const char* name, float T::*member, double def, double min, double max)
{
    return {skFloat, name, member, def, min, max};
}

template <class T> TStoredField<T> DateField(const char* name, double T::*member, const char* legacyName)
{
    TStoredField<T> field{skDateTime, name, member};
    field.LegacyName = legacyName;
    return field;
}

template <class T> TStoredField<T> TextField(const char* name, QString T::*member, const char* def = "")
{
    TStoredField<T> field{skText, name, member};
    field.TextDefault = def;
    return field;
}

template <class T>
TStoredField<T> SetterField(const char* name, QString T::*member, void (*setter)(T&, const QString&),
                            bool trim)
{
    TStoredField<T> field{skSetterText, name, member};
    field.Setter = setter;
    field.Trim = trim;
    return field;
}

template <class T> TStoredField<T> InvertedTextField(const char* name, bool T::*member)
{
    return {skInvertedText, name, member, 1.0};
}

template <class T> TStoredField<T> CacheFolderField(const char* name, QString T::*member)
{
    return {skCacheFolder, name, member};
}

template <class T> TStoredField<T> ListField(const char* section, QStringList T::*member, bool folders)
{
    return {folders ? skFolderList : skFileList, section, member};
}

// The tables TSettings and TFilter load and save through, in their order.
std::span<const TStoredField<TSettings>> SettingsFieldTable();
std::span<const TStoredField<TFilter>> FilterFieldTable();

// The dates of the range check: 1 January 100 .. 31 December 9999.
constexpr double MinDateTime = -657434.0;
constexpr double MaxDateTime = 2958465.0;

// A packed FAT date-time (date in the high 16 bits, time in the low 16) as a date-time
// value; nullopt when its fields name no valid date and time.
inline std::optional<TDateTime> DosDateTimeToDateTime(std::uint32_t dos)
{
    const int day = dos >> 16 & 0x1F;
    const int month = dos >> 21 & 0x0F;
    const int year = int(dos >> 25 & 0x7F) + 1980;
    const int second = int(dos & 0x1F) * 2;
    const int minute = dos >> 5 & 0x3F;
    const int hour = dos >> 11 & 0x1F;
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(date));
    return days + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// Millisecond count of a date-time value; two values in the same millisecond compare equal.
inline std::int64_t DateTimeMilliseconds(TDateTime value)
{
    return std::llround(value * 86400000.0);
}

// Milliseconds of a file time in local time; nullopt for no date. A file time of 0 (a file
// system that keeps no birth time, a file that is gone) is neither older nor newer than any
// limit.
inline std::optional<std::int64_t> LocalMilliseconds(TFileTime time)
{
    if (time == 0)
        return std::nullopt;
    const TDateTime local = TFileTimeHelper::ToDateTime(time);
    if (local == 0)
        return std::nullopt;
    return DateTimeMilliseconds(local);
}

inline QStringList readNumberedList(const QString& section, bool folders)
{
    QStringList items;
    for (int i = 0;; ++i) {
        const QString item = ReadRegString(section, QString::number(i), QString());
        if (item.isEmpty())
            break;
        const QFileInfo info(item);
        if (folders ? info.isDir() : info.isFile())
            items.append(item);
    }
    return items;
}

inline void writeNumberedList(const QString& section, const QStringList& items)
{
    DeleteRegSectionValues(section);
    for (qsizetype i = 0; i < items.size(); ++i)
        WriteRegString(section, QString::number(i), items[i]);
}

template <class V> constexpr bool IsIntegerMember = std::is_integral_v<V> || std::is_enum_v<V>;

template <class T>
void LoadField(T& object, const QString& section, const TStoredField<T>& field,
               const QString& cacheFolderDefault)
{
    const QString name = QString::fromLatin1(field.Name);
    const auto inRange = [&field](double value) { return value >= field.Min && value <= field.Max; };
    std::visit(
        [&](auto member) {
            using V = std::remove_cvref_t<decltype(object.*member)>;
            V& target = object.*member;
            if constexpr (std::is_same_v<V, bool>) {
                if (field.Kind == skInvertedText)
                    target = ReadRegString(section, name, QStringLiteral("0")) == QLatin1String("0");
                else
                    target = ReadRegBool(section, name, field.Default != 0);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                const std::int64_t value = ReadRegInt64(section, name, std::int64_t(field.Default));
                target = inRange(double(value)) ? value : std::int64_t(field.Default);
            } else if constexpr (IsIntegerMember<V>) {
                const std::int32_t value = ReadRegInteger(section, name, std::int32_t(field.Default));
                if (field.Min > field.Max)
                    target = static_cast<V>(static_cast<std::uint32_t>(value));
                else
                    target = static_cast<V>(inRange(value) ? value : std::int32_t(field.Default));
            } else if constexpr (std::is_same_v<V, float>) {
                const double value = ReadRegFloat(section, name, field.Default);
                target = static_cast<float>(inRange(value) ? value : field.Default);
            } else if constexpr (std::is_same_v<V, double>) {
                const TDateTime now = CurrentDateTime();
                const TDateTime value = ReadRegDateTime(section, name, now);
                target = value >= MinDateTime && value <= MaxDateTime ? value : now;
                if (field.LegacyName) {
                    const QString legacy = QString::fromLatin1(field.LegacyName);
                    const std::int32_t dos = ReadRegInteger(section, legacy, 0);
                    if (dos != 0)
                        if (const std::optional<TDateTime> converted =
                                DosDateTimeToDateTime(static_cast<std::uint32_t>(dos)))
                            target = *converted;
                    DeleteRegValue(section, legacy);
                }
            } else if constexpr (std::is_same_v<V, QString>) {
                if (field.Kind == skSetterText) {
                    QString text = ReadRegString(section, name, QString());
                    if (field.Trim)
                        text = text.trimmed();
                    field.Setter(object, text);
                } else if (field.Kind == skCacheFolder) {
                    const QString text = ReadRegString(section, name, QString()).trimmed();
                    target = text.isEmpty() ? cacheFolderDefault : IncludeTrailingPathDelimiter(text);
                } else {
                    target = ReadRegString(section, name, QString::fromUtf8(field.TextDefault));
                }
            } else if constexpr (std::is_same_v<V, QStringList>) {
                target = readNumberedList(name, field.Kind == skFolderList);
            }
        },
        field.Member);
}

template <class T> void SaveField(const T& object, const QString& section, const TStoredField<T>& field)
{
    const QString name = QString::fromLatin1(field.Name);
    std::visit(
        [&](auto member) {
            using V = std::remove_cvref_t<decltype(object.*member)>;
            const V& value = object.*member;
            if constexpr (std::is_same_v<V, bool>) {
                if (field.Kind == skInvertedText)
                    WriteRegString(section, name, value ? QStringLiteral("0") : QStringLiteral("-1"));
                else
                    WriteRegBool(section, name, value);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                WriteRegInt64(section, name, value);
            } else if constexpr (IsIntegerMember<V>) {
                WriteRegInteger(section, name, static_cast<std::int32_t>(value));
            } else if constexpr (std::is_same_v<V, float>) {
                WriteRegFloat(section, name, static_cast<double>(value));
            } else if constexpr (std::is_same_v<V, double>) {
                WriteRegDateTime(section, name, value);
            } else if constexpr (std::is_same_v<V, QString>) {
                WriteRegString(section, name, value);
            } else if constexpr (std::is_same_v<V, QStringList>) {
                writeNumberedList(name, value);
            }
        },
        field.Member);
}

template <class T>
void LoadFields(T& object, const QString& section, std::span<const TStoredField<T>> fields,
                const QString& cacheFolderDefault = QString())
{
    for (const TStoredField<T>& field : fields)
        LoadField(object, section, field, cacheFolderDefault);
}

template <class T>
void SaveFields(const T& object, const QString& section, std::span<const TStoredField<T>> fields)
{
    for (const TStoredField<T>& field : fields)
        SaveField(object, section, field);
}

// Limit of a size rule in bytes: unit 0 bytes, 1 KiB, 2 MiB; nullopt for any other unit.
inline std::optional<std::int64_t> SizeLimitBytes(std::int64_t limit, std::uint8_t unit)
{
    std::int64_t factor = 0;
    switch (unit) {
    case 0:
        factor = 1;
        break;
    case 1:
        factor = 1024;
        break;
    case 2:
        factor = 1048576;
        break;
    default:
        return std::nullopt;
    }
    // Saturate rather than overflow: a limit beyond any file size stays beyond it.
    constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();
    if (limit > Largest / factor)
        return Largest;
    if (limit < -(Largest / factor))
        return -Largest;
    return limit * factor;
}

} // namespace settings_detail
