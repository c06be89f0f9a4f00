// A read-only SQLite connection, enough to list one text column of a query.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

enum TSqliteStatus
{
    ssOk = 0,
    ssBusy,
    ssError
};

struct TSqliteQueryResult
{
    TSqliteStatus Status = ssOk;
    QString ErrorText; // SQLite's own message when Status is not ssOk
};

// Owns one connection; not shared between threads.
class TSqliteDatabase
{
public:
    TSqliteDatabase();
    ~TSqliteDatabase();
    TSqliteDatabase(const TSqliteDatabase&) = delete;
    TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

    // Opens an existing database file read-only.
    TSqliteQueryResult OpenReadOnly(const QString& fileName);
    // Runs the statement and appends the column's text of every row whose value is not
    // NULL. values is appended to only when the whole query succeeded.
    TSqliteQueryResult ListTextColumn(const QString& sql, const QString& column, QStringList& values);
    void Close();

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
};
