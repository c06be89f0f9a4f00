// Typed per-user settings store, standing in for the registry of the current user.
//
// Keys are registry-style paths below the user's root, such as
// "\Software\Quorvane\Orvalis\Settings". The store holds the keys at and below StoreBaseKey
// in one INI file ($XDG_CONFIG_HOME/Quorvane/Orvalis.ini): each key below the base is an INI
// group, values of the base key itself live in the general group. Every value carries its
// type, so a value read as another type counts as missing, as in the registry.
//
// Each TSettingsStore object opens the file for its own lifetime and keeps no state beyond
// it; objects on different threads may be used at the same time.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class QSettings;

// Raised when the store refuses a write or a delete; the message names the value and is
// ready to be shown to the user.
class TSettingsStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum TStoreValueType : std::uint8_t
{
    svtNone = 0, // missing, or stored in a form the store does not know
    svtDWord,
    svtQWord,
    svtString,
    svtBinary,
};

// The registry key that the store's file holds, with leading and trailing backslash.
extern const char* const StoreBaseKey;

class TSettingsStore
{
public:
    // key: a path at or below StoreBaseKey, compared without regard to case, with or without
    // leading and trailing backslashes. A key outside the base reads as empty and refuses
    // every write.
    explicit TSettingsStore(const QString& key);
    ~TSettingsStore();

    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    // The key holds at least one value or sub-key. Nothing is ever created by a read.
    bool KeyExists() const;
    TStoreValueType ValueType(const QString& name) const;
    bool ValueExists(const QString& name) const { return ValueType(name) != svtNone; }
    // Names of the values of this key (not those of its sub-keys), sorted.
    QStringList ValueNames() const;
    QStringList SubKeyNames() const;

    // nullopt when the value is missing or of another type.
    std::optional<std::uint32_t> ReadDWord(const QString& name) const;
    std::optional<std::uint64_t> ReadQWord(const QString& name) const;
    std::optional<QString> ReadString(const QString& name) const;
    std::optional<QByteArray> ReadBinary(const QString& name) const;

    // Each write replaces a value of that name whatever its former type, reaches the file
    // before it returns, and raises TSettingsStoreError when the file cannot take it.
    void WriteDWord(const QString& name, std::uint32_t value);
    void WriteQWord(const QString& name, std::uint64_t value);
    void WriteString(const QString& name, const QString& value);
    void WriteBinary(const QString& name, const QByteArray& value);

    // Deletes one value; false when there was none. Raises when the file refuses the change.
    bool DeleteValue(const QString& name);

private:
    void Write(const QString& name, const QString& tagged);
    std::optional<QString> ReadTagged(const QString& name) const;

    bool m_valid = false;
    QString m_group;
    std::unique_ptr<QSettings> m_settings;
};
