// The folders-to-scan table over the engine's list: adding once, the two flag columns,
// removing rows and taking dropped folders; checked by the model tester throughout.
#include "ui/folderlistmodel.h"

#include "core/pyxfinder.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Runs the model against a plain vector of folder entries and checks both sides after a change:
// what the model reports and what ends up in the vector. The fixture hands the vector over by
// pointer, so a row added or a flag set through the model is visible in folders straight away. The
// drop test stands apart, because the filter for dropped data is static and needs no model.
class FolderListModelTest : public ::testing::Test
{
protected:
    void SetUp() override { model.SetFolders(&folders); }

    // Declaration order matters: the tester is built on a finished model, and destruction runs the
    // other way, so the tester goes first and the vector outlives the model that points to it.
    std::vector<TFolderEntry> folders;
    TFolderListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(FolderListModelTest, FoldersAreAddedOnceWithTheirDelimiter)
{
    EXPECT_EQ(model.AddFolder("/photos"), 0);
    // The delimiter is added before the comparison, so this finds row 0 again instead of making a
    // second entry.
    EXPECT_EQ(model.AddFolder("/photos/"), 0);
    EXPECT_EQ(model.AddFolder("/Photos/"), 1); // another folder on Linux
    EXPECT_EQ(model.AddFolder("/photos2"), 2);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].Path, QStringLiteral("/photos/"));
    EXPECT_EQ(model.data(model.index(2, 2), Qt::DisplayRole).toString(), QStringLiteral("/photos2/"));
    EXPECT_EQ(model.FindFolder("/photos2/"), 2);
    EXPECT_EQ(model.FindFolder("/photo"), -1);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral(" Folder (Drag&Drop Folders Here)"));
}

TEST_F(FolderListModelTest, CheckBoxesAreTheFlagBits)
{
    model.AddFolder("/a");
    model.AddFolder("/b");
    EXPECT_TRUE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_FALSE(model.flags(model.index(0, 2)).testFlag(Qt::ItemIsUserCheckable));
    // Column 0 of row 0 and column 1 of row 1 are ticked, so a mix-up of rows or of flag bits
    // would show in the two entries.
    EXPECT_TRUE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(model.setData(model.index(1, 1), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(folders[0].Flags, FolderFlagExcludeFromAutoCheck);
    EXPECT_EQ(folders[1].Flags, FolderFlagDisableSelfScan);
    EXPECT_EQ(model.data(model.index(1, 1), Qt::CheckStateRole).toInt(), Qt::Checked);
    model.SetFlag(1, FolderFlagDisableSelfScan, false);
    EXPECT_EQ(folders[1].Flags, 0u);
    EXPECT_FALSE(model.setData(model.index(0, 2), "x", Qt::EditRole));
}

TEST_F(FolderListModelTest, RemovingRowsKeepsTheOthersInOrder)
{
    for (const char* folder : {"/0", "/1", "/2", "/3", "/4"})
        model.AddFolder(folder);
    // Row 4 is given twice and row 9 does not exist; rows 4 and 1 go once each, leaving /0/, /2/
    // and /3/.
    model.RemoveFolderRows({4, 1, 4, 9});
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].Path, QStringLiteral("/0/"));
    EXPECT_EQ(folders[1].Path, QStringLiteral("/2/"));
    EXPECT_EQ(folders[2].Path, QStringLiteral("/3/"));
    model.SetFolders(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.AddFolder("/x"), -1);
}

TEST(FolderListModelDrop, OnlyExistingLocalFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath("folder"));
    QFile file(dir.filePath("file.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QMimeData data;
    // Of the file, the folder, the missing path and the web address, just the folder passes, with
    // its delimiter added.
    data.setUrls({QUrl::fromLocalFile(file.fileName()), QUrl::fromLocalFile(dir.filePath("folder")),
                  QUrl::fromLocalFile(dir.filePath("missing")), QUrl("https://example.org/folder/")});
    EXPECT_EQ(TFolderListModel::DroppedFolders(&data), QStringList{dir.filePath("folder") + "/"});
    EXPECT_TRUE(TFolderListModel::DroppedFolders(nullptr).isEmpty());
}

} // namespace
