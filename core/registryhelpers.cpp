// Typed reads and writes of single values in the sections of the program's settings store.
#include "core/registryhelpers.h"

#include "core/apptexts.h"
#include "platform/settingsstore.h"

#include <QtEndian>

#include <cstring>

namespace {

// Plain joining of the two texts; no separator is put between them.
QString keyOf(const QString& section)
{
    return RegistryPath + section;
}

// Shared by the float and date-time reads. A missing value and one of the wrong length both give
// nullopt, so each caller can put its own default in place.
std::optional<double> readDouble(const QString& section, const QString& name)
{
    const std::optional<QByteArray> bytes = TSettingsStore(keyOf(section)).ReadBinary(name);
    if (!bytes || bytes->size() != 8)
        return std::nullopt;
    // Read as little-endian whatever the processor, so the stored form is the same everywhere: 1.0
    // is kept as six zero bytes, then F0 3F. Any eight bytes are accepted, NaN and infinity
    // included.
    const quint64 bits = qFromLittleEndian<quint64>(bytes->constData());
    double value = 0;
    // Copies the bit pattern; a cast from the integer would convert its numeric value instead.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Mirror of readDouble. An error raised by the store passes through to the caller.
void writeDouble(const QString& section, const QString& name, double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Must be eight bytes long beforehand, since the conversion writes into the array and does not
    // grow it.
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint64>(bits, bytes.data());
    TSettingsStore(keyOf(section)).WriteBinary(name, bytes);
}

} // namespace

bool ReadRegBool(const QString& section, const QString& name, bool defaultValue)
{
    const std::optional<std::uint32_t> word = TSettingsStore(keyOf(section)).ReadDWord(name);
    // The test is on the optional, not on the number, so a stored 0 reads as false even when the
    // default is true.
    return word ? *word != 0 : defaultValue;
}

std::int32_t ReadRegInteger(const QString& section, const QString& name, std::int32_t defaultValue)
{
    const std::optional<std::uint32_t> word = TSettingsStore(keyOf(section)).ReadDWord(name);
    // The bits are kept: a stored 0xFFFFFFFF reads as -1.
    return word ? static_cast<std::int32_t>(*word) : defaultValue;
}

std::int64_t ReadRegInt64(const QString& section, const QString& name, std::int64_t defaultValue)
{
    const TSettingsStore store(keyOf(section));
    // The 64-bit form is tried first; the 32-bit one counts only when that read gives nothing.
    if (const std::optional<std::uint64_t> word = store.ReadQWord(name))
        return static_cast<std::int64_t>(*word);
    if (const std::optional<std::uint32_t> word = store.ReadDWord(name))
        return static_cast<std::int32_t>(*word);
    return defaultValue;
}

double ReadRegFloat(const QString& section, const QString& name, double defaultValue)
{
    return readDouble(section, name).value_or(defaultValue);
}

TDateTime ReadRegDateTime(const QString& section, const QString& name, TDateTime defaultValue)
{
    // Same stored form as ReadRegFloat; only the meaning of the number differs.
    return readDouble(section, name).value_or(defaultValue);
}

QString ReadRegString(const QString& section, const QString& name, const QString& defaultValue)
{
    return TSettingsStore(keyOf(section)).ReadString(name).value_or(defaultValue);
}

void WriteRegBool(const QString& section, const QString& name, bool value)
{
    TSettingsStore(keyOf(section)).WriteDWord(name, value ? 1u : 0u);
}

void WriteRegInteger(const QString& section, const QString& name, std::int32_t value)
{
    // Reverses the cast in ReadRegInteger: -1 goes out as 0xFFFFFFFF and comes back as -1.
    TSettingsStore(keyOf(section)).WriteDWord(name, static_cast<std::uint32_t>(value));
}

void WriteRegInt64(const QString& section, const QString& name, std::int64_t value)
{
    // Written as a 64-bit word, the form ReadRegInt64 looks for first.
    TSettingsStore(keyOf(section)).WriteQWord(name, static_cast<std::uint64_t>(value));
}

void WriteRegFloat(const QString& section, const QString& name, double value)
{
    writeDouble(section, name, value);
}

void WriteRegDateTime(const QString& section, const QString& name, TDateTime value)
{
    writeDouble(section, name, value);
}

void WriteRegString(const QString& section, const QString& name, const QString& value)
{
    TSettingsStore(keyOf(section)).WriteString(name, value);
}

void DeleteRegValue(const QString& section, const QString& name)
{
    try {
        // Opening the store is inside the try as well, so its refusal is also swallowed;
        // exceptions of other types still get out.
        TSettingsStore(keyOf(section)).DeleteValue(name);
    } catch (const TSettingsStoreError&) {
        // A value that stays is read again at the next load; deleting reports nothing.
    }
}

void DeleteRegSectionValues(const QString& section)
{
    // One store object serves the whole loop instead of being opened anew for each value.
    TSettingsStore store(keyOf(section));
    for (const QString& name : store.ValueNames()) {
        // The try sits inside the loop, so one value that refuses does not keep the rest from
        // being deleted.
        try {
            store.DeleteValue(name);
        } catch (const TSettingsStoreError&) {
            // Passed over: the list's own rewrite raises if the store stays refusing.
        }
    }
}
