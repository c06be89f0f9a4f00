/*
 * Checks the lookup of special folders inside the private test home. Folders that exist come back
 * with a trailing slash, while unknown numbers and missing folders give an empty string. The last
 * test changes the process environment and a configuration file and puts both back.
 */
#include "core/specialfolders.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {
TEST(SpecialFolders, ExistingFoldersEndWithDelimiter)
{
    EXPECT_EQ(MyDocumentsFolder(), TestHomeDir() + "Documents/");
    EXPECT_EQ(MyPicturesFolder(), TestHomeDir() + "Pictures/");
    EXPECT_EQ(DownloadsFolder(), TestHomeDir() + "Downloads/");
    EXPECT_EQ(SpecialFolder(CSIDL_PROFILE), TestHomeDir());
    EXPECT_EQ(LocalAppDataFolder(), TestHomeDir() + "data/");
}

TEST(SpecialFolders, UnknownNumberIsEmpty)
{
    EXPECT_EQ(SpecialFolder(9999), "");
}

// A folder that does not exist is reported empty, never as "/".
TEST(SpecialFolders, MissingFolderIsEmpty)
{
    const QString userDirs = TestHomeDir() + "config/user-dirs.dirs";
    {
        // The inner block closes the file, so its text is on disk before the lookups.
        QFile file(userDirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "XDG_PICTURES_DIR=\"$HOME/NoSuchPictures\"\nXDG_DOCUMENTS_DIR=\"$HOME/NoSuchDocuments\"\n");
    }
    const QByteArray oldPictures = qgetenv("XDG_PICTURES_DIR");
    const QByteArray oldDocuments = qgetenv("XDG_DOCUMENTS_DIR");
    qputenv("XDG_PICTURES_DIR", QByteArray(TestHomeDir().toUtf8() + "NoSuchPictures"));
    qputenv("XDG_DOCUMENTS_DIR", QByteArray(TestHomeDir().toUtf8() + "NoSuchDocuments"));
    // Results are kept in locals so that the environment is restored before they are checked.
    const QString pictures = MyPicturesFolder();
    const QString documents = MyDocumentsFolder();
    qputenv("XDG_PICTURES_DIR", oldPictures);
    qputenv("XDG_DOCUMENTS_DIR", oldDocuments);
    QFile::remove(userDirs);
    EXPECT_EQ(pictures, "");
    EXPECT_EQ(documents, "");
    EXPECT_EQ(MyPicturesFolder(), TestHomeDir() + "Pictures/");
}
} // namespace
