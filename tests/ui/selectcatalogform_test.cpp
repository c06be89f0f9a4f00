// The Lightroom catalog dialog with catalogs built here by SQLite over real image files: the
// remembered catalog, the browse start, the checks with their messages, and a real scan of
// the catalog's files.
#include "ui/selectcatalogform.h"

#include "core/specialfolders.h"
#include "tests/scan_fixture.h"
#include "tests/ui/dialogtest.h"
#include "tests/ui/waitfor.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <sqlite3.h>

#include <functional>

namespace {

// A file's path is split over three tables: absolutePath of the root, pathFromRoot of the folder,
// then baseName and extension. MakeCatalog inserts without naming columns, so their number and
// order here must match its VALUES lists.
const char* const CatalogSchema = R"(
CREATE TABLE AgLibraryRootFolder (id_local INTEGER PRIMARY KEY, absolutePath TEXT);
CREATE TABLE AgLibraryFolder (id_local INTEGER PRIMARY KEY, rootFolder INTEGER, pathFromRoot TEXT);
CREATE TABLE AgLibraryFile (id_local INTEGER PRIMARY KEY, folder INTEGER, baseName TEXT, extension TEXT);
CREATE TABLE Adobe_images (id_local INTEGER PRIMARY KEY, rootFile INTEGER, touchCount INTEGER);
)";

// Runs all statements in sql, separated by semicolons, and stops at the first that fails. The
// error text is not asked for, so a caller learns only that something failed.
bool Execute(sqlite3* db, const QString& sql)
{
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

class SelectCatalogFormTest : public TScanFixture
{
protected:
    void SetUp() override
    {
        TScanFixture::SetUp();
        ClearUserSettings();
        Settings->LightroomCatalogs.clear();
        // A marker path that belongs to no test picture: while it is still in the list, the dialog
        // has not replaced the list.
        Finder->LightroomFiles = {QStringLiteral("/kept/before.jpg")};
        // Both rose files show the same picture at different sizes and granite another one, so a
        // scan has exactly one pair to find.
        tree.Image(QStringLiteral("shots/rose.png"), {"rose:", "-resize", "200%"});
        tree.Image(QStringLiteral("shots/2021/rose_copy.jpg"),
                   {"rose:", "-resize", "150%", "-quality", "92"});
        tree.Image(QStringLiteral("shots/granite.png"), {"granite:"});
    }

    // A catalog whose root is the tree's "shots/" folder, listing the given files of it.
    QString MakeCatalog(const QString& relative, const QStringList& files)
    {
        // sqlite3_open creates a missing file but not its folder, so the folder is made first. For
        // a bare name such as "one.lrcat" the path is ".".
        tree.Dir(QFileInfo(relative).path());
        const QString name = tree.Path(relative);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(name.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_TRUE(Execute(db, QString::fromLatin1(CatalogSchema)));
        // The root keeps its trailing slash, so root, folder and file name joined as they stand
        // give the full path.
        EXPECT_TRUE(Execute(db, QStringLiteral("INSERT INTO AgLibraryRootFolder VALUES (1, '%1')")
                                    .arg(tree.Path(QStringLiteral("shots/")))));
        // Each file takes one id for its folder row, plus 100 for the file row and plus 200 for
        // the image row: the first gets 10, 110 and 210, the second 11, 111 and 211. The ranges
        // stay apart below 100 files, so rows joined by the wrong column don't match by chance.
        // Two files of one folder still get a folder row each.
        int id = 10;
        for (const QString& file : files) {
            const QFileInfo info(file);
            // QFileInfo gives "." as the path of a bare name, which is stored as an empty folder.
            // "2021/rose_copy.jpg" is stored under "2021/", again with its trailing slash.
            const QString folder =
                info.path() == QStringLiteral(".") ? QString() : info.path() + QLatin1Char('/');
            // Each arg() call fills the lowest place number still left, at all its occurrences, so
            // the calls must follow the numbers. For rose.png, %1 becomes 10 in both the folder
            // row and the file's folder column, and %3 becomes 110 in both the file row and the
            // image's rootFile.
            EXPECT_TRUE(Execute(db, QStringLiteral("INSERT INTO AgLibraryFolder VALUES (%1, 1, '%2');"
                                                   "INSERT INTO AgLibraryFile VALUES (%3, %1, '%4', '%5');"
                                                   "INSERT INTO Adobe_images VALUES (%6, %3, 1);")
                                        .arg(id)
                                        .arg(folder)
                                        .arg(id + 100)
                                        .arg(info.completeBaseName(), info.suffix())
                                        .arg(id + 200)));
            ++id;
        }
        sqlite3_close(db);
        return name;
    }

    QString MakeGoodCatalog()
    {
        return MakeCatalog(QStringLiteral("lr/photos.lrcat"),
                           {QStringLiteral("rose.png"), QStringLiteral("2021/rose_copy.jpg"),
                            QStringLiteral("granite.png")});
    }

    std::unique_ptr<TSelectCatalogForm> Open()
    {
        auto form = std::make_unique<TSelectCatalogForm>();
        // Stands in for the file dialog: it notes what it was asked with and answers with chosen
        // as it is at the click, so a test may set chosen after Open(). An empty answer means
        // cancelled.
        form->PickCatalog = [this](const QString& start, const QString& suggested) {
            starts.append(start);
            suggestions.append(suggested);
            return chosen;
        };
        // Shown without a modal loop, so the test goes on at once and serves the events itself.
        form->show();
        return form;
    }

    QLineEdit* FileNameEdit(TSelectCatalogForm& form) { return Control<QLineEdit>(form, "CatalogFileName"); }

public:
    // Public, as are the members below, because the Prepare functions of RefusalCases stand
    // outside the class and can't reach the protected ones.
    QString Catalog(const QString& relative, const QStringList& files)
    {
        return MakeCatalog(relative, files);
    }
    QString GoodCatalog() { return MakeGoodCatalog(); }
    // The connection that keeps the catalog locked in the "Locked" case, null in the others. The
    // test body must roll back and close it.
    sqlite3* holder = nullptr;

    QString chosen;
    QStringList starts;
    QStringList suggestions;
    TBoxRecorder boxes;
};

TEST_F(SelectCatalogFormTest, FirstUseStartsEmptyAndBrowsesThePicturesLightroomFolder)
{
    auto form = Open();
    EXPECT_EQ(form->objectName(), QStringLiteral("SelectCatalogForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Scan Lightroom Catalog"));
    EXPECT_EQ(FileNameEdit(*form)->text(), QString());
    Control<QPushButton>(*form, "BrowseSource")->click();
    EXPECT_EQ(starts, QStringList({MyPicturesFolder() + QStringLiteral("Lightroom/")}));
    EXPECT_EQ(suggestions, QStringList({QString()}));
    EXPECT_TRUE(Settings->LightroomCatalogs.isEmpty()); // cancelled: nothing changes

    chosen = MakeGoodCatalog();
    Control<QPushButton>(*form, "BrowseSource")->click();
    EXPECT_EQ(FileNameEdit(*form)->text(), chosen);
    // Choosing a catalog is enough to remember it; no scan has been started.
    EXPECT_EQ(Settings->LightroomCatalogs, QStringList({chosen}));
}

TEST_F(SelectCatalogFormTest, BrowseStartsAtTheTypedOrTheRememberedCatalog)
{
    const QString catalog = MakeGoodCatalog();
    Settings->LightroomCatalogs = {catalog};
    auto form = Open();
    EXPECT_EQ(FileNameEdit(*form)->text(), catalog);
    // This file doesn't exist but its folder does, so the first browse starts there and suggests
    // the typed name.
    FileNameEdit(*form)->setText(tree.Path(QStringLiteral("shots/other.lrcat")));
    Control<QPushButton>(*form, "BrowseSource")->click();
    // Here the folder is missing too, so the second browse falls back to the remembered catalog,
    // "lr" with photos.lrcat. chosen stays empty, so the first click was a cancel and left that
    // catalog remembered.
    FileNameEdit(*form)->setText(tree.Path(QStringLiteral("nowhere/x.lrcat")));
    Control<QPushButton>(*form, "BrowseSource")->click();
    EXPECT_EQ(starts, QStringList({tree.Path(QStringLiteral("shots")), tree.Path(QStringLiteral("lr"))}));
    EXPECT_EQ(suggestions, QStringList({"other.lrcat", "photos.lrcat"}));
}

struct TRefusalCase
{
    const char* Name;
    // Returns the text to type; may build a catalog or lock one.
    std::function<QString(SelectCatalogFormTest&, const TScanTree&)> Prepare;
    const char* Message; // the whole text, or its beginning when Prefix
    bool Prefix;
};

// GoogleTest finds this by the argument's type and prints the case name instead of the raw bytes
// of the struct.
void PrintTo(const TRefusalCase& c, std::ostream* os)
{
    *os << c.Name;
}

class SelectCatalogRefusalTest : public SelectCatalogFormTest,
                                 public ::testing::WithParamInterface<TRefusalCase>
{};

TEST_P(SelectCatalogRefusalTest, RefusesWithItsMessageAndKeepsTheFileList)
{
    auto form = Open();
    FileNameEdit(*form)->setText(GetParam().Prepare(*this, tree));
    Control<QPushButton>(*form, "ScanButton")->click();
    // WaitFor tests its condition before serving events, so a case refused without any reading
    // passes straight through.
    ASSERT_TRUE(WaitFor([&] { return !form->Reading(); }));
    EXPECT_TRUE(Control<QPushButton>(*form, "ScanButton")->isEnabled());
    // The lock has to last until the dialog has given its answer, and is released before the
    // ASSERT below, which could leave the test early.
    if (holder) {
        Execute(holder, QStringLiteral("ROLLBACK"));
        sqlite3_close(holder);
    }
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, mbkError);
    if (GetParam().Prefix) {
        EXPECT_TRUE(boxes.Boxes[0].Text.startsWith(QString::fromUtf8(GetParam().Message)))
            << boxes.Boxes[0].Text.toStdString();
    } else {
        EXPECT_EQ(boxes.Boxes[0].Text, QString::fromUtf8(GetParam().Message));
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Finder->LightroomFiles, QStringList({"/kept/before.jpg"}));
}

const TRefusalCase RefusalCases[] = {
    {"Empty", [](SelectCatalogFormTest&, const TScanTree&) { return QString(); },
     "Please select Lightroom catalog file name.", false},
    {"BlanksOnly", [](SelectCatalogFormTest&, const TScanTree&) { return QStringLiteral("   "); },
     "Please select Lightroom catalog file name.", false},
    {"Missing",
     [](SelectCatalogFormTest&, const TScanTree& t) { return t.Path(QStringLiteral("none.lrcat")); },
     "Lightroom catalog file doesn't exist.", false},
    {"AFolder", [](SelectCatalogFormTest&, const TScanTree& t) { return t.Path(QStringLiteral("shots")); },
     "Lightroom catalog file doesn't exist.", false},
    {"Damaged",
     [](SelectCatalogFormTest&, const TScanTree& t) {
         // The file exists but has no SQLite header. SQLite notices that only when it first reads
         // the file, not when it opens it, hence the message about reading.
         t.File(QStringLiteral("bad.lrcat"), QByteArray(4096, 'x'));
         return t.Path(QStringLiteral("bad.lrcat"));
     },
     "Error reading database.\r\n", true},
    {"Locked",
     [](SelectCatalogFormTest& test, const TScanTree&) {
         const QString catalog = test.GoodCatalog();
         EXPECT_EQ(sqlite3_open(catalog.toUtf8().constData(), &test.holder), SQLITE_OK);
         // The exclusive transaction stays open after Prepare returns, since holder is a member of
         // the test, so the dialog meets the lock when it is clicked afterwards.
         EXPECT_TRUE(Execute(test.holder, QStringLiteral("BEGIN EXCLUSIVE")));
         return catalog;
     },
     "Error opening database.\r\nThe database is in use - locked. Stop Lightroom and retry.", false},
    {"OneFile",
     [](SelectCatalogFormTest& test, const TScanTree&) {
         return test.Catalog(QStringLiteral("one.lrcat"), {QStringLiteral("rose.png")});
     },
     "The catalog contains less than 2 files.", false},
};

// The case name becomes the end of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(SelectCatalog, SelectCatalogRefusalTest, ::testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SelectCatalogFormTest, CancelWhileTheCatalogIsReadDropsItsResult)
{
    auto form = Open();
    FileNameEdit(*form)->setText(MakeGoodCatalog());
    // Connected before the click, so the end of the read can't be missed.
    QSignalSpy ended(form.get(), &TSelectCatalogForm::CatalogReadEnded);
    Control<QPushButton>(*form, "ScanButton")->click();
    ASSERT_TRUE(form->Reading());
    Control<QPushButton>(*form, "CancelButton")->click();
    // Cancel ends the reading state at once, without waiting for the worker.
    EXPECT_FALSE(form->Reading());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // The worker ends later; what it read goes nowhere.
    ASSERT_TRUE(WaitFor([&] { return ended.count() == 1; }));
    // Checked again now that the worker has ended, because only a late result could still change
    // the outcome, raise a message or replace the list.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(" / ").toStdString();
    EXPECT_EQ(Finder->LightroomFiles, QStringList({"/kept/before.jpg"}));
}

TEST_F(SelectCatalogFormTest, EscClosesWithoutResult)
{
    auto form = Open();
    FileNameEdit(*form)->setText(MakeGoodCatalog());
    QTest::keyClick(FileNameEdit(*form), Qt::Key_Escape);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    // A name that was only typed is not remembered; that takes a scan or a browse.
    EXPECT_TRUE(Settings->LightroomCatalogs.isEmpty());
    EXPECT_EQ(Finder->LightroomFiles, QStringList({"/kept/before.jpg"}));
}

TEST_F(SelectCatalogFormTest, ATypedCatalogIsRememberedReadAndScanned)
{
    const QString catalog = MakeGoodCatalog();
    {
        auto form = Open();
        // The blanks around the name must be gone from what is remembered below.
        FileNameEdit(*form)->setText(QStringLiteral(" ") + catalog + QStringLiteral(" "));
        QSignalSpy reading(form.get(), &TSelectCatalogForm::ReadingCatalog);
        Control<QPushButton>(*form, "ScanButton")->click();
        // Back from the click with the catalog still to be read on its worker: the dialog
        // answers, with only Cancel to press meanwhile.
        ASSERT_TRUE(form->Reading());
        // Rejected is also the result of a dialog not yet finished, so only together with
        // isVisible() does this show that it is still open.
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_TRUE(form->isVisible());
        EXPECT_FALSE(Control<QPushButton>(*form, "ScanButton")->isEnabled());
        EXPECT_FALSE(Control<QPushButton>(*form, "BrowseSource")->isEnabled());
        EXPECT_FALSE(FileNameEdit(*form)->isEnabled());
        EXPECT_TRUE(Control<QPushButton>(*form, "CancelButton")->isEnabled());
        EXPECT_EQ(Finder->LightroomFiles, QStringList({"/kept/before.jpg"}));
        ASSERT_TRUE(WaitFor([&] { return !form->Reading(); }));
        EXPECT_EQ(form->result(), QDialog::Accepted);
        ASSERT_EQ(reading.count(), 2);
        EXPECT_TRUE(reading.at(0).at(0).toBool());
        EXPECT_FALSE(reading.at(1).at(0).toBool());
        EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(" / ").toStdString();
    }
    EXPECT_EQ(Settings->LightroomCatalogs, QStringList({catalog}));
    // Expected in path order, though the catalog lists rose.png first.
    EXPECT_EQ(Relative(Finder->LightroomFiles),
              QStringList({"shots/2021/rose_copy.jpg", "shots/granite.png", "shots/rose.png"}));
    // Remembered: shown the next time, also after the settings went through the store.
    Settings->Save();
    // With a new settings object the catalog can only come from what Save() stored. The values the
    // scan needs are then set again.
    delete Settings;
    Settings = new TSettings;
    Settings->ImageTypes = ScanTestImageTypes;
    Settings->Similarity = 90.0f;
    Settings->CacheFolder = TestHomeDir() + QStringLiteral("signature-cache/");
    {
        auto again = Open();
        EXPECT_EQ(FileNameEdit(*again)->text(), catalog);
    }

    // What the main window does on Accepted: a Lightroom scan, with no folder in the list.
    Finder->LightroomMode = true;
    ASSERT_TRUE(RunScan());
    // granite.png resembles neither rose, so it is in no group.
    EXPECT_EQ(Groups(), QList<QStringList>({{"shots/2021/rose_copy.jpg", "shots/rose.png"}}))
        << Show(Groups());
}

} // namespace
