/*
 * Exercises read-only SQLite access against a small database that the fixture writes through the
 * plain SQLite interface. Every test gets its own temporary folder and opens the file through
 * TSqliteDatabase. They check which values a query appends, and that errors and locks come back as
 * a status with the caller's list left alone.
 */
#include "platform/sqlitedatabase.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {
class SqliteDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath("t.db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_file.toUtf8().constData(), &db), SQLITE_OK);
        // Three rows: plain text, a NULL, and an accented letter in UTF-8 that must survive the
        // conversion to QString.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE t (name TEXT, n INTEGER);"
                               "INSERT INTO t VALUES ('b', 1), (NULL, 2), ('a\xC3\xA9', 3);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    QTemporaryDir m_dir;
    QString m_file;
};

TEST_F(SqliteDatabaseTest, ListsTheNamedColumnSkippingNull)
{
    TSqliteDatabase db;
    ASSERT_EQ(db.OpenReadOnly(m_file).Status, ssOk);
    // The existing element must stay in front, since results are appended. The column is found by
    // its label, though it is second in the query.
    QStringList values{"first"};
    const TSqliteQueryResult result =
        db.ListTextColumn("SELECT n, name AS label FROM t ORDER BY n", "label", values);
    EXPECT_EQ(result.Status, ssOk);
    EXPECT_EQ(values, (QStringList{"first", "b", QString::fromUtf16(u"a\u00e9")}));
}

TEST_F(SqliteDatabaseTest, ConnectionIsReadOnly)
{
    TSqliteDatabase db;
    ASSERT_EQ(db.OpenReadOnly(m_file).Status, ssOk);
    QStringList values;
    // RETURNING makes the insert yield rows like a SELECT, so the refusal has to come from the
    // read-only connection.
    const TSqliteQueryResult result =
        db.ListTextColumn("INSERT INTO t VALUES ('c', 4) RETURNING name", "name", values);
    EXPECT_EQ(result.Status, ssError);
    EXPECT_TRUE(values.isEmpty());
}

TEST_F(SqliteDatabaseTest, FailuresLeaveTheValuesAlone)
{
    TSqliteDatabase db;
    EXPECT_EQ(db.OpenReadOnly(m_dir.filePath("missing.db")).Status, ssError);
    ASSERT_EQ(db.OpenReadOnly(m_file).Status, ssOk);
    QStringList values{"kept"};
    EXPECT_EQ(db.ListTextColumn("SELECT name FROM t", "other", values).Status, ssError);
    const TSqliteQueryResult bad = db.ListTextColumn("SELECT name FROM nowhere", "name", values);
    EXPECT_EQ(bad.Status, ssError);
    EXPECT_TRUE(bad.ErrorText.contains("nowhere"));
    EXPECT_EQ(values, QStringList{"kept"});
}

TEST_F(SqliteDatabaseTest, AnotherWritersLockIsBusy)
{
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(m_file.toUtf8().constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    TSqliteDatabase db;
    TSqliteQueryResult result = db.OpenReadOnly(m_file);
    QStringList values;
    // SQLite may notice the lock at opening or not until the first read. Either step may report
    // it, and the first failure is the one kept.
    if (result.Status == ssOk)
        result = db.ListTextColumn("SELECT name FROM t", "name", values);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_EQ(result.Status, ssBusy) << result.ErrorText.toStdString();
}
} // namespace
