// A read-only SQLite connection, enough to list one text column of a query.
#include "platform/sqlitedatabase.h"

#include <QFile>

#include <sqlite3.h>

// Wraps one SQLite connection whose handle is null while nothing is open. OpenReadOnly drops any
// earlier connection before it opens the new one, ListTextColumn runs one statement on it, and
// Close may be called repeatedly. Errors from SQLite pass through one helper, which copies the
// message out while the connection still exists.
struct TSqliteDatabase::TImpl
{
    sqlite3* Db = nullptr;
};

namespace {
// RAII owner of one prepared statement.
struct TStatement
{
    // Stays null when preparing fails or the text holds no statement; sqlite3_finalize accepts
    // null.
    sqlite3_stmt* Handle = nullptr;
    ~TStatement() { sqlite3_finalize(Handle); }
};

TSqliteQueryResult failure(sqlite3* db, int code)
{
    // Extended result codes keep the primary code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) &
    // 0xFF is 5, SQLITE_BUSY, so it is reported as ssBusy.
    const int primary = code & 0xFF;
    TSqliteQueryResult result;
    result.Status = (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) ? ssBusy : ssError;
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    result.ErrorText = QString::fromUtf8(message != nullptr ? message : sqlite3_errstr(code));
    return result;
}
} // namespace

TSqliteDatabase::TSqliteDatabase() : m_impl(std::make_unique<TImpl>()) {}

TSqliteDatabase::~TSqliteDatabase()
{
    Close();
}

TSqliteQueryResult TSqliteDatabase::OpenReadOnly(const QString& fileName)
{
    Close();
    // SQLite hands the name to the file system as bytes: use the file system's encoding.
    const QByteArray name = QFile::encodeName(fileName);
    const int code = sqlite3_open_v2(name.constData(), &m_impl->Db, SQLITE_OPEN_READONLY, nullptr);
    if (code != SQLITE_OK) {
        // A failed open usually still leaves a handle. The message is read from it first, since
        // Close releases it.
        TSqliteQueryResult result = failure(m_impl->Db, code);
        Close();
        return result;
    }
    return {};
}

TSqliteQueryResult TSqliteDatabase::ListTextColumn(const QString& sql, const QString& column,
                                                   QStringList& values)
{
    sqlite3* db = m_impl->Db;
    if (db == nullptr)
        return {ssError, QStringLiteral("The database is not open.")};
    TStatement statement;
    const QByteArray text = sql.toUtf8();
    int code =
        sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &statement.Handle, nullptr);
    if (code != SQLITE_OK)
        return failure(db, code);
    // Text of only blanks or comments prepares without an error but yields no statement.
    if (statement.Handle == nullptr)
        return {ssError, QStringLiteral("The statement is empty.")};
    // The name must match exactly, including case. A statement without result columns leaves index
    // at -1 and returns before the first step, so it is never run.
    int index = -1;
    const int columns = sqlite3_column_count(statement.Handle);
    for (int i = 0; i < columns; ++i)
        if (QString::fromUtf8(sqlite3_column_name(statement.Handle, i)) == column)
            index = i;
    if (index < 0)
        return {ssError, QStringLiteral("no such column: ") + column};
    QStringList rows;
    while ((code = sqlite3_step(statement.Handle)) == SQLITE_ROW) {
        // The type is asked before the text, because it is undefined once a conversion has taken
        // place.
        if (sqlite3_column_type(statement.Handle, index) == SQLITE_NULL)
            continue;
        const void* value = sqlite3_column_text16(statement.Handle, index);
        // The byte count must follow the text16 call, which may convert the value to UTF-16. "abc"
        // then gives 6 bytes, hence 3 code units.
        const int bytes = sqlite3_column_bytes16(statement.Handle, index);
        if (value == nullptr)
            continue;
        rows << QString::fromUtf16(static_cast<const char16_t*>(value), bytes / 2);
    }
    if (code != SQLITE_DONE)
        return failure(db, code);
    values << rows;
    return {};
}

void TSqliteDatabase::Close()
{
    if (m_impl->Db != nullptr) {
        sqlite3_close_v2(m_impl->Db);
        m_impl->Db = nullptr;
    }
}
