// The multi-preview's model: thumbnails made off the UI thread and kept in a cache, a file
// that cannot be read, results of a group no longer shown, and the check boxes.
#include "ui/thumbnailmodel.h"

#include "tests/testsupport.h"
#include "tests/ui/waitfor.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Drives the thumbnail model without a view: SetMembers names the group and its files, asking for
// the decoration role starts a load, and the result arrives later through the event loop. The
// tests therefore request first and then wait. They also check that results of a replaced group
// are dropped and that only a tick made through setData is signalled.
QVector<TThumbnailItem> Items(std::initializer_list<const char*> files)
{
    QVector<TThumbnailItem> items;
    for (const char* file : files)
        items.push_back({TestDataFile(file), QString::fromLatin1(file), false});
    return items;
}

class ThumbnailModelTest : public ::testing::Test
{
protected:
    TThumbnailModel m_model;
    // Declared after the model because it takes its address and must be destroyed before it. Fatal
    // mode aborts the run as soon as the model breaks the item model rules.
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ThumbnailModelTest, ThumbnailsAreMadeOnTheLoaderAndCached)
{
    m_model.SetMembers(7, Items({"img_rose.jpg", "exif_camera.jpg", "img_truncated.jpg"}));
    EXPECT_EQ(m_model.rowCount(), 3);
    EXPECT_EQ(m_model.GroupId(), 7);
    EXPECT_EQ(m_model.data(m_model.index(0)).toString(), QStringLiteral("img_rose.jpg"));
    EXPECT_FALSE(m_model.HasThumbnail(0));
    for (int row = 0; row < 3; ++row)
        m_model.data(m_model.index(row), Qt::DecorationRole); // a view asks for what it paints
    ASSERT_TRUE(WaitFor(
        [&] { return m_model.HasThumbnail(0) && m_model.HasThumbnail(1) && m_model.ThumbnailFailed(2); }));
    const QPixmap thumbnail = m_model.data(m_model.index(1), Qt::DecorationRole).value<QPixmap>();
    // Stretched into the thumbnail box and turned upright (stored 70 x 46, orientation 6).
    EXPECT_EQ(thumbnail.height(), TThumbnailModel::ThumbnailHeight);
    EXPECT_LT(thumbnail.width(), thumbnail.height());
    ASSERT_NE(m_model.Exif(1), nullptr);
    EXPECT_EQ(m_model.Exif(1)->Fields[2], QStringLiteral("Quorvane"));
    EXPECT_EQ(m_model.Exif(0), nullptr);
    EXPECT_FALSE(m_model.data(m_model.index(2), Qt::ToolTipRole).toString().isEmpty());

    // Going back to the same files shows them at once.
    m_model.SetMembers(8, Items({"exif_camera.jpg"}));
    // Neither a request nor a wait comes before this, so the thumbnail can only come from the
    // cache. The row is now 0, where the file was row 1 before, so the cache does not go by row.
    EXPECT_TRUE(m_model.HasThumbnail(0));
}

TEST_F(ThumbnailModelTest, ResultsForAGroupNoLongerShownAreDropped)
{
    m_model.SetMembers(1, Items({"img_rose.png"}));
    m_model.data(m_model.index(0), Qt::DecorationRole);
    m_model.SetMembers(2, Items({"img_rose.gif"}));
    // Attached after the switch to group 2, so it counts just what is announced from here on.
    QSignalSpy ready(&m_model, &TThumbnailModel::ThumbnailReady);
    m_model.data(m_model.index(0), Qt::DecorationRole);
    // Waiting for the idle loader as well gives the first group's load time to end; the events
    // served next deliver anything still queued before the count is taken.
    ASSERT_TRUE(WaitFor([&] { return m_model.HasThumbnail(0) && m_model.Loader().Idle(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.count(), 1);
    m_model.SetMembers(1, Items({"img_rose.png"}));
    // The dropped result was not cached either, so the first file has to be loaded again.
    EXPECT_FALSE(m_model.HasThumbnail(0));
}

TEST_F(ThumbnailModelTest, OnlyTheUserTickingABoxIsReported)
{
    m_model.SetMembers(3, Items({"img_rose.png", "img_rose.gif"}));
    QSignalSpy toggled(&m_model, &TThumbnailModel::CheckToggled);
    EXPECT_TRUE(m_model.flags(m_model.index(0)) & Qt::ItemIsUserCheckable);
    EXPECT_TRUE(m_model.setData(m_model.index(1), Qt::Checked, Qt::CheckStateRole));
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(toggled.at(0).at(1).toBool());
    EXPECT_EQ(m_model.data(m_model.index(1), Qt::CheckStateRole).toInt(), Qt::Checked);

    // Setting a box from code changes its state but sends no signal, so the count stays at 1.
    m_model.SetChecked(0, true);
    EXPECT_TRUE(m_model.Checked(0));
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_TRUE(m_model.SameMembers(3, {TestDataFile("img_rose.png"), TestDataFile("img_rose.gif")}));
    EXPECT_FALSE(m_model.SameMembers(4, {TestDataFile("img_rose.png"), TestDataFile("img_rose.gif")}));
    EXPECT_FALSE(m_model.SameMembers(3, {TestDataFile("img_rose.png")}));
}

TEST_F(ThumbnailModelTest, NewOptionsMakeTheShownRowsAnew)
{
    // exif_camera.jpg stores 70 x 46 pixels with orientation 6: upright it is taller than wide.
    const auto shown = [&] { return m_model.data(m_model.index(0), Qt::DecorationRole).value<QPixmap>(); };
    m_model.SetOptions(false, true);
    m_model.SetMembers(5, Items({"exif_camera.jpg"}));
    m_model.data(m_model.index(0), Qt::DecorationRole);
    ASSERT_TRUE(WaitFor([&] { return m_model.HasThumbnail(0); }));
    EXPECT_LT(shown().width(), shown().height());

    // The kept thumbnail goes, and the row is shown anew.
    QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
    m_model.SetOptions(false, false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(m_model.HasThumbnail(0));

    // One asked for the old way and still on its way is not shown either.
    m_model.SetOptions(false, true);
    m_model.data(m_model.index(0), Qt::DecorationRole);
    m_model.SetOptions(false, false);
    m_model.data(m_model.index(0), Qt::DecorationRole);
    ASSERT_TRUE(WaitFor([&] { return m_model.HasThumbnail(0) && m_model.Loader().Idle(); }));
    QCoreApplication::processEvents();
    EXPECT_GT(shown().width(), shown().height());

    // The same options again change nothing.
    changed.clear();
    m_model.SetOptions(false, false);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(m_model.HasThumbnail(0));
}

} // namespace
