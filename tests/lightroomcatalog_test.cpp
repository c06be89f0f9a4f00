// Catalogs are built here with SQLite itself, with the tables the reader joins.
#include "core/lightroomcatalog.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {
// A full name is absolutePath, pathFromRoot, baseName, a dot and extension put together, reached
// from Adobe_images.rootFile through the file and its folder. For file 101 that is
// '/home/ann/Photos/' + '2020/Trip/' + 'a' + '.JPG'.
const char* const CatalogSchema = R"(
CREATE TABLE AgLibraryRootFolder (id_local INTEGER PRIMARY KEY, absolutePath TEXT);
CREATE TABLE AgLibraryFolder (id_local INTEGER PRIMARY KEY, rootFolder INTEGER, pathFromRoot TEXT);
CREATE TABLE AgLibraryFile (id_local INTEGER PRIMARY KEY, folder INTEGER, baseName TEXT, extension TEXT);
CREATE TABLE Adobe_images (id_local INTEGER PRIMARY KEY, rootFile INTEGER, touchCount INTEGER);
)";

// Six files give four names: file 104 has no row in Adobe_images and file 105 has no baseName.
// Folder 12 has an empty pathFromRoot, so top.png lies directly in its root, and image 2 is listed
// although its touchCount is 0.
const char* const CatalogRows = R"(
INSERT INTO AgLibraryRootFolder VALUES (1, '/home/ann/Photos/'), (2, 'C:/Photos/');
INSERT INTO AgLibraryFolder VALUES (10, 1, '2020/Trip/'), (11, 2, '2020/Trip/'), (12, 1, '');
INSERT INTO AgLibraryFile VALUES
    (100, 10, 'b', 'jpg'), (101, 10, 'a', 'JPG'), (102, 11, 'a', 'JPG'),
    (103, 12, 'top', 'png'), (104, 10, 'uncatalogued', 'jpg'), (105, 10, NULL, 'jpg');
INSERT INTO Adobe_images VALUES (1, 100, 3), (2, 101, 0), (3, 102, 1), (4, 103, 2), (5, 105, 1);
)";

bool execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

class LightroomCatalogTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // The connection is closed before the path is returned, so the reader meets no lock left from
    // building the catalog. ASSERT cannot be used in a function that returns a value, hence
    // EXPECT.
    QString makeCatalog(const char* name, bool withRows)
    {
        const QString file = m_dir.filePath(QString::fromLatin1(name));
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_TRUE(execute(db, CatalogSchema));
        if (withRows) {
            EXPECT_TRUE(execute(db, CatalogRows));
        }
        sqlite3_close(db);
        return file;
    }
    QTemporaryDir m_dir;
};

TEST_F(LightroomCatalogTest, ListsCataloguedFilesByFullName)
{
    const QString catalog = makeCatalog("photos.lrcat", true);
    // Both outputs start filled, to show that a successful read replaces the list and empties the
    // message.
    QStringList list{"left over"};
    QString error = "stale";
    ASSERT_TRUE(ReadLightroomCatalog(catalog, list, error)) << error.toStdString();
    EXPECT_EQ(error, "");
    // Ordered by name; the row without a name and the file no image names are left out.
    const QStringList expected{"/home/ann/Photos/2020/Trip/a.JPG", "/home/ann/Photos/2020/Trip/b.jpg",
                               "/home/ann/Photos/top.png", "C:/Photos/2020/Trip/a.JPG"};
    // File b was inserted before a, so the order comes from the reader; '/' sorts before 'C',
    // which puts the C: root last.
    EXPECT_EQ(list, expected);
}

TEST_F(LightroomCatalogTest, EmptyCatalogGivesEmptyList)
{
    const QString catalog = makeCatalog("empty.lrcat", false);
    QStringList list{"left over"};
    QString error;
    EXPECT_TRUE(ReadLightroomCatalog(catalog, list, error));
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(LightroomCatalogTest, MissingCatalogIsFalseWithoutMessage)
{
    QStringList list{"kept"};
    QString error = "stale";
    // The empty message is what tells a missing catalog from one that could not be read.
    EXPECT_FALSE(ReadLightroomCatalog(m_dir.filePath("none.lrcat"), list, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(list, QStringList{"kept"});
}

TEST_F(LightroomCatalogTest, LockedCatalogSaysLockedAndKeepsTheList)
{
    const QString catalog = makeCatalog("locked.lrcat", true);
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(catalog.toUtf8().constData(), &holder), SQLITE_OK);
    // SQLite locks count between connections, so this one shuts the reader out although both run
    // in one process.
    ASSERT_TRUE(execute(holder, "BEGIN EXCLUSIVE"));
    QStringList list{"kept"};
    QString error;
    // The result is kept so that the lock is released before the checks.
    const bool read = ReadLightroomCatalog(catalog, list, error);
    execute(holder, "ROLLBACK");
    sqlite3_close(holder);
    EXPECT_FALSE(read);
    EXPECT_EQ(error, "Error opening database.\r\nThe database is in use - locked. Stop Lightroom and retry.");
    EXPECT_EQ(list, QStringList{"kept"});
}

TEST_F(LightroomCatalogTest, MalformedCatalogGivesItsOwnMessage)
{
    const QString catalog = m_dir.filePath("garbage.lrcat");
    QFile file(catalog);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These bytes lack the SQLite header, so the file exists but cannot be read as a database.
    file.write(QByteArray(4096, 'x'));
    file.close();
    QStringList list{"kept"};
    QString error;
    EXPECT_FALSE(ReadLightroomCatalog(catalog, list, error));
    EXPECT_TRUE(error.startsWith("Error reading database.\r\n")) << error.toStdString();
    EXPECT_FALSE(error.contains("locked"));
    EXPECT_EQ(list, QStringList{"kept"});
}

TEST_F(LightroomCatalogTest, MissingTableGivesItsOwnMessage)
{
    const QString catalog = m_dir.filePath("other.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(catalog.toUtf8().constData(), &db), SQLITE_OK);
    // A valid database without the catalog's tables: SQLite's own text has to reach the message.
    ASSERT_TRUE(execute(db, "CREATE TABLE t (x)"));
    sqlite3_close(db);
    QStringList list;
    QString error;
    EXPECT_FALSE(ReadLightroomCatalog(catalog, list, error));
    EXPECT_TRUE(error.contains("no such table")) << error.toStdString();
}

TEST_F(LightroomCatalogTest, ReadingNeverChangesTheCatalog)
{
    const QString catalog = makeCatalog("ro.lrcat", true);
    QFile::setPermissions(catalog, QFile::ReadOwner);
    QStringList list;
    QString error;
    EXPECT_TRUE(ReadLightroomCatalog(catalog, list, error)) << error.toStdString();
    EXPECT_EQ(list.size(), 4);
}
} // namespace
