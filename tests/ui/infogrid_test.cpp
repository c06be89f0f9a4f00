// The "Image Information" grid: the fields of a real photo sorted by name, an image
// without EXIF data, and the text Copy puts on the clipboard.
#include "ui/infogrid.h"

#include "platform/exifreader.h"
#include "tests/testsupport.h"
#include "ui/exifgridmodel.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace {

// Fills the grid from EXIF headers, read from test pictures or built by hand, and reads the result
// back through its model. Empty fields get no row and rows are sorted by name, so a field's index
// says nothing about its row; RowOf looks the row up by name and gives -1 if it is absent. The
// Copy action's state is read after InfoGridContextPopup has run, and copied text is checked on
// the clipboard and directly from CopyText.
int RowOf(const TExifGridModel& model, const QString& name)
{
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.Name(row) == name)
            return row;
    return -1;
}

TEST(InfoGridTest, ARealPhotoListsItsFieldsSortedByName)
{
    TInfoGrid grid;
    QAbstractItemModelTester tester(grid.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::optional<TExifHeader> exif = ReadExifHeader(TestDataFile("exif_camera.jpg"));
    ASSERT_TRUE(exif && exif->HasExif);
    grid.FillExifGrid(&*exif);

    const TExifGridModel& model = *grid.Model();
    int filled = 0;
    // The header is the reference: each field with text must give one row, and the test picture
    // has to have at least four for the sorting check to mean something.
    for (int index = 0; index < ExifFieldCount; ++index)
        filled += exif->Fields[static_cast<std::size_t>(index)].isEmpty() ? 0 : 1;
    EXPECT_EQ(model.rowCount(), filled);
    EXPECT_GE(filled, 4);
    for (int row = 1; row < model.rowCount(); ++row)
        EXPECT_LE(model.Name(row - 1), model.Name(row));
    const int make = RowOf(model, QStringLiteral("Camera Make"));
    ASSERT_GE(make, 0);
    EXPECT_EQ(model.Value(make), QStringLiteral("Quorvane"));
    EXPECT_EQ(model.Value(RowOf(model, QStringLiteral("Camera Model"))), QStringLiteral("TestCam 5"));
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Tag Name"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    grid.InfoGridContextPopup();
    EXPECT_TRUE(grid.CopyAction()->isEnabled());
}

TEST(InfoGridTest, AnImageWithoutExifEmptiesTheGridAndDisablesCopy)
{
    TInfoGrid grid;
    QAbstractItemModelTester tester(grid.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const std::optional<TExifHeader> camera = ReadExifHeader(TestDataFile("exif_camera.jpg"));
    ASSERT_TRUE(camera);
    // Filled with a real photo first, so that the empty grid afterwards proves that old rows were
    // removed.
    grid.FillExifGrid(&*camera);
    const std::optional<TExifHeader> none = ReadExifHeader(TestDataFile("exif_none.jpg"));
    ASSERT_TRUE(none);
    // The picture was read successfully; a header without EXIF data is a different result from no
    // header at all.
    EXPECT_FALSE(none->HasExif);
    grid.FillExifGrid(&*none);
    EXPECT_EQ(grid.Model()->rowCount(), 0);
    grid.InfoGridContextPopup();
    EXPECT_FALSE(grid.CopyAction()->isEnabled());
    // Filled again so that the null header, too, has rows to clear.
    grid.FillExifGrid(&*camera);
    grid.FillExifGrid(nullptr);
    EXPECT_EQ(grid.Model()->rowCount(), 0);
}

TEST(InfoGridTest, CopyPadsEachNameTo35CharactersInRowOrder)
{
    TInfoGrid grid;
    TExifHeader exif;
    exif.HasExif = true;
    // The fields are set out of alphabetical order; in the grid they become Camera Make, Camera
    // Model, Description and Focal Length in 35mm Film, rows 0 to 3.
    exif.Fields[2] = QStringLiteral("Nikon");  // Camera Make
    exif.Fields[3] = QStringLiteral("D7");     // Camera Model
    exif.Fields[27] = QStringLiteral("50 mm"); // Focal Length in 35mm Film
    exif.Fields[0] = QStringLiteral("A description long enough to show it is whole"); // Description
    grid.FillExifGrid(&exif);
    ASSERT_EQ(grid.Model()->rowCount(), 4);

    const int make = RowOf(*grid.Model(), QStringLiteral("Camera Make"));
    grid.selectRow(make);
    grid.InfoGridCopyClick();
    const QString line = QGuiApplication::clipboard()->text();
    // The colon counts towards the padding: "Camera Make:" has 12 characters, and 23 spaces bring
    // the value to column 35.
    EXPECT_EQ(line,
              QStringLiteral("Camera Make:") + QString(23, QLatin1Char(' ')) + QStringLiteral("Nikon\r\n"));
    EXPECT_EQ(line.indexOf(QStringLiteral("Nikon")), 35);

    // A name of 35 characters or more is not cut; rows come in row order whatever the
    // order they were selected in.
    EXPECT_EQ(grid.Model()->CopyText({3, 0}), grid.Model()->CopyText({0, 3}));
    const QString longName = QStringLiteral("Focal Length in 35mm Film");
    const QString text = grid.Model()->CopyText({RowOf(*grid.Model(), longName)});
    // With its colon this name has 26 characters, so nine spaces follow before the value.
    EXPECT_EQ(text, (longName + QLatin1Char(':')).leftJustified(35) + QStringLiteral("50 mm\r\n"));
}

} // namespace
