// The recent-files list: loading and storing its places, the order rules of Add, the menu it
// builds among other items, and clicks on present and missing files.
#include "ui/mostrecentfiles.h"

#include "core/apptexts.h"
#include "core/messageboxes.h"
#include "platform/settingsstore.h"
#include "tests/testsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

const QString ListKey = QStringLiteral("\\Software\\Quorvane\\Orvalis\\");

class MostRecentFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearUserSettings();
        SetMessageBoxHook([this](TMessageBoxKind kind, const QString&, const QString& text, QObject*) {
            boxes.push_back({kind, text});
            return true;
        });
    }
    void TearDown() override { SetMessageBoxHook({}); }

    // A list as the main window sets it up: five full names under "Reopen".
    std::unique_ptr<TMostRecentFiles> MakeList()
    {
        auto list = std::make_unique<TMostRecentFiles>();
        list->SetMaxFiles(5);
        list->SetShowFullPath(true);
        list->SetOwnerMenuItem(&menu);
        return list;
    }

    QString File(const char* name, bool create = true)
    {
        const QString path = dir.path() + QLatin1Char('/') + QString::fromUtf8(name);
        if (create) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        return path;
    }

    QStringList Captions(const QMenu& m) const
    {
        QStringList captions;
        for (const QAction* action : m.actions())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return captions;
    }

    static void Store(const std::vector<std::pair<const char*, QString>>& values)
    {
        TSettingsStore store(ListKey);
        for (const auto& [name, text] : values)
            store.WriteString(QString::fromLatin1(name), text);
    }

    struct TBox
    {
        TMessageBoxKind Kind;
        QString Text;
    };
    std::vector<TBox> boxes;
    QTemporaryDir dir;
    QMenu menu;
};

TEST_F(MostRecentFilesTest, CapacityIsOneToEight)
{
    TMostRecentFiles list;
    EXPECT_EQ(list.MaxFiles(), 4);
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {1, 1}, {8, 8}, {9, 8}, {100, 8}, {5, 5}};
    for (const auto& [given, kept] : cases) {
        list.SetMaxFiles(given);
        EXPECT_EQ(list.MaxFiles(), kept) << given;
    }
}

TEST_F(MostRecentFilesTest, LoadingStopsAtAGapAndSkipsBlankValues)
{
    struct TCase
    {
        const char* Name;
        std::vector<std::pair<const char*, QString>> Values;
        QStringList Loaded;
    };
    const TCase cases[] = {
        {"gap", {{"MRU1", "/p/one.kelda"}, {"MRU3", "/p/three.kelda"}}, {"/p/one.kelda"}},
        {"blank",
         {{"MRU1", "/p/one.kelda"}, {"MRU2", "  "}, {"MRU3", "/p/three.kelda"}},
         {"/p/one.kelda", "/p/three.kelda"}},
        {"untrimmed", {{"MRU1", " /p/one.kelda"}}, {" /p/one.kelda"}},
        {"beyondCapacity",
         {{"MRU1", "/a"}, {"MRU2", "/b"}, {"MRU3", "/c"}, {"MRU4", "/d"}, {"MRU5", "/e"}, {"MRU6", "/f"}},
         {"/a", "/b", "/c", "/d", "/e"}},
        {"noneStored", {}, {}},
    };
    for (const TCase& c : cases) {
        ClearUserSettings();
        Store(c.Values);
        auto list = MakeList();
        list->SetRegPath(ListKey);
        EXPECT_EQ(list->FileList(), c.Loaded) << c.Name;
        list->SetRegPath(QString()); // stores nothing back
    }
    // A value of another type counts as blank; loading goes on after it.
    ClearUserSettings();
    Store({{"MRU1", "/p/one.kelda"}, {"MRU3", "/p/three.kelda"}});
    TSettingsStore(ListKey).WriteDWord(QStringLiteral("MRU2"), 7);
    auto list = MakeList();
    list->SetRegPath(ListKey);
    EXPECT_EQ(list->FileList(), (QStringList{"/p/one.kelda", "/p/three.kelda"}));
}

TEST_F(MostRecentFilesTest, MissingFilesAreSkippedOnlyWhenAsked)
{
    Store({{"MRU1", File("gone.kelda", false)}, {"MRU2", File("here.kelda")}});
    auto list = MakeList();
    list->SetRegPath(ListKey);
    EXPECT_EQ(list->FileList().size(), 2);
    list->RemoveMissingFiles = true;
    list->LoadFromRegistry();
    EXPECT_EQ(list->FileList(), QStringList{File("here.kelda", false)});
    list->SetRegPath(QString());
}

TEST_F(MostRecentFilesTest, AddKeepsTheNewestFirstAndAtMostTheCapacity)
{
    auto list = MakeList();
    for (const char* name : {"/e", "/d", "/c", "/b", "/a"})
        list->Add(QString::fromLatin1(name));
    EXPECT_EQ(list->FileList(), (QStringList{"/a", "/b", "/c", "/d", "/e"}));
    // The first again: nothing changes.
    list->Add(QStringLiteral("/a"));
    EXPECT_EQ(list->FileList(), (QStringList{"/a", "/b", "/c", "/d", "/e"}));
    // The third moves to the top, the others keep their order.
    list->Add(QStringLiteral("/c"));
    EXPECT_EQ(list->FileList(), (QStringList{"/c", "/a", "/b", "/d", "/e"}));
    // A sixth drops the oldest.
    list->Add(QStringLiteral("/f"));
    EXPECT_EQ(list->FileList(), (QStringList{"/f", "/c", "/a", "/b", "/d"}));
    // Names differing only in case are different files.
    list->Add(QStringLiteral("/F"));
    EXPECT_EQ(list->FileList(), (QStringList{"/F", "/f", "/c", "/a", "/b"}));

    // Without a menu to show it in, the list does not change.
    TMostRecentFiles unshown;
    unshown.Add(QStringLiteral("/a"));
    EXPECT_TRUE(unshown.FileList().isEmpty());
}

TEST_F(MostRecentFilesTest, StoringWritesEveryPlaceUpToTheCapacity)
{
    {
        auto list = MakeList();
        list->SetRegPath(ListKey);
        list->Add(QStringLiteral("/p/old.kelda"));
        list->Add(QStringLiteral("/p/new.kelda"));
    }
    const TSettingsStore store(ListKey);
    const QString expected[] = {"/p/new.kelda", "/p/old.kelda", "", "", ""};
    for (int place = 1; place <= 5; ++place) {
        const std::optional<QString> value = store.ReadString(QStringLiteral("MRU%1").arg(place));
        ASSERT_TRUE(value) << place;
        EXPECT_EQ(*value, expected[place - 1]) << place;
    }
    EXPECT_FALSE(store.ValueExists(QStringLiteral("MRU6")));

    // Loaded back: the same two.
    auto again = MakeList();
    again->SetRegPath(ListKey);
    EXPECT_EQ(again->FileList(), (QStringList{"/p/new.kelda", "/p/old.kelda"}));
    again->SetRegPath(QString());
}

TEST_F(MostRecentFilesTest, MenuItemsAreNumberedAndFramedBySeparators)
{
    // An empty list shows nothing, not even a separator.
    auto list = MakeList();
    EXPECT_TRUE(menu.actions().isEmpty());

    list->Add(QStringLiteral("/p/b&w.kelda"));
    list->Add(QStringLiteral("/p/one.kelda"));
    EXPECT_EQ(Captions(menu), (QStringList{"&1  /p/one.kelda", "&2  /p/b&&w.kelda"}));
    for (const QAction* action : menu.actions())
        EXPECT_EQ(action->data().toInt(), TMostRecentFiles::MenuItemTag);

    // Among other items: a separator before the entries and one after them; the other items
    // stay where they are when the list is rebuilt.
    QMenu other;
    QAction* before = other.addAction(QStringLiteral("Before"));
    QAction* after = other.addAction(QStringLiteral("After"));
    list->SetMenuPosition(1);
    list->SetOwnerMenuItem(&other);
    EXPECT_EQ(Captions(other),
              (QStringList{"Before", "-", "&1  /p/one.kelda", "&2  /p/b&&w.kelda", "-", "After"}));
    list->SetShowFullPath(false);
    EXPECT_EQ(Captions(other), (QStringList{"Before", "-", "&1  one.kelda", "&2  b&&w.kelda", "-", "After"}));
    EXPECT_EQ(other.actions().first(), before);
    EXPECT_EQ(other.actions().last(), after);

    // A position beyond the items puts the entries at the end.
    list->SetMenuPosition(10);
    list->UpdateMenu();
    EXPECT_EQ(Captions(other), (QStringList{"Before", "After", "-", "&1  one.kelda", "&2  b&&w.kelda"}));

    // A second menu gets copies of the same items.
    QMenu copy;
    list->SetOwnerMenu(&copy);
    EXPECT_EQ(Captions(copy), (QStringList{"-", "&1  one.kelda", "&2  b&&w.kelda"}));

    // A menu destroyed elsewhere is forgotten.
    {
        auto gone = std::make_unique<QMenu>();
        list->SetOwnerMenuItem(gone.get());
    }
    EXPECT_EQ(list->OwnerMenuItem(), nullptr);
    list->UpdateMenu();
}

TEST_F(MostRecentFilesTest, ClickingAnEntryOpensItOrDropsAMissingFile)
{
    auto list = MakeList();
    QMenu other;
    other.addAction(QStringLiteral("Before"));
    list->SetMenuPosition(1);
    list->SetOwnerMenuItem(&other);
    const QString gone = File("gone.kelda");
    const QString second = File("second.kelda");
    const QString first = File("first.kelda");
    for (const QString& name : {gone, second, first})
        list->Add(name);
    const auto entry = [&](int place) {
        return other.actions().at(2 + place);
    }; // past "Before" and the separator

    // Without a click handler nothing happens.
    entry(1)->trigger();
    EXPECT_EQ(list->FileList(), (QStringList{first, second, gone}));

    std::vector<QString> opened;
    list->OnMenuClick = [&](QAction*, const QString& name) { opened.push_back(name); };
    entry(1)->trigger();
    EXPECT_EQ(opened, std::vector<QString>{second});
    EXPECT_EQ(list->FileList(), (QStringList{second, first, gone}));
    EXPECT_EQ(entry(0)->text(), QStringLiteral("&1  ") + second);

    // A file that is gone: the box, and the entry leaves the list and the menu.
    QFile::remove(gone);
    entry(2)->trigger();
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text,
              QStringLiteral("The file ...\n\"") + gone + QStringLiteral("\"\nno longer exists."));
    EXPECT_EQ(list->FileList(), (QStringList{second, first}));
    EXPECT_EQ(other.actions().size(), 1 + 1 + 2);

    // With its own handler, that handler tells the user instead.
    std::vector<QString> missing;
    list->OnFileNotExist = [&](QAction*, const QString& name) { missing.push_back(name); };
    QFile::remove(first);
    entry(1)->trigger();
    EXPECT_EQ(missing, std::vector<QString>{first});
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(list->FileList(), QStringList{second});

    // Dropped items go once the events are served.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(other.actions().size(), 1 + 1 + 1);
}

} // namespace
