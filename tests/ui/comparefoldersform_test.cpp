// The compare-folders dialog over real folders: the targets it takes, the checks of OK with
// their messages, the folder list it leaves, and a real scan over it.
#include "ui/comparefoldersform.h"

#include "tests/scan_fixture.h"
#include "tests/ui/dialogtest.h"
#include "ui/ruleedits.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// A fresh dialog for each test, over real folders on disk. The folder picker answers from "picked"
// and message boxes go to a recorder, so a test runs without a user.
class CompareFoldersFormTest : public TScanFixture
{
protected:
    void SetUp() override
    {
        TScanFixture::SetUp();
        // "Photos" is a text prefix of "Photos2" but does not contain it, while "Photos/Old" does
        // lie inside. Paths compared without their closing "/" would mix the two up.
        for (const char* folder : {"Photos", "Photos2", "Photos/Old", "Other", "Other/Deep"})
            tree.Dir(QString::fromLatin1(folder));
        // A marker entry. While the list still holds just "/before/", OK has not replaced it; the
        // refusal tests rely on this.
        Finder->Folders = {{QStringLiteral("/before/"), 0}};
        form = std::make_unique<TCompareFoldersForm>();
        // Reads "picked" at the moment of the click, so AddTargets can change the answer without
        // setting the hook again.
        form->PickFolders = [this](const QString&) { return picked; };
        form->show();
    }

    // Sets the text exactly as given, without making a tree path of it, so that blanks and
    // relative paths can be typed too.
    void SetSource(const QString& text) { Control<QLineEdit>(*form, "SourceFolder")->setText(text); }
    QStringList Targets() { return ItemTexts(*Control<QListWidget>(*form, "TargetFolders")); }
    // Adds through the button, so the dialog checks the picks against the source typed at that
    // moment. Set the source before calling this. Names are relative to the tree.
    void AddTargets(const QStringList& relative)
    {
        // Without this the picks of an earlier call would be offered again.
        picked.clear();
        for (const QString& name : relative)
            picked.append(tree.Path(name));
        Control<QPushButton>(*form, "BrowseTarget")->click();
    }

    std::unique_ptr<TCompareFoldersForm> form;
    QStringList picked;
    TBoxRecorder boxes;
};

TEST_F(CompareFoldersFormTest, AddTakesTargetsOutsideTheSourceOnce)
{
    EXPECT_EQ(form->objectName(), QStringLiteral("CompareFoldersForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Compare Folders"));
    SetSource(tree.Path(QStringLiteral("missing")));
    AddTargets({QStringLiteral("Other")});
    EXPECT_EQ(boxes.Texts(), QStringList({"Select valid source folder first."}));
    EXPECT_TRUE(Targets().isEmpty());

    boxes.Clear();
    // Typed without its trailing "/": Photos2 does not lie in Photos, Photos/Old does.
    SetSource(tree.Path(QStringLiteral("Photos")));
    // Four picks leave two rows: "Photos2" and "Other/" are added with a closing "/", "Photos/Old"
    // is dropped because the source holds it, and "Photos2/" is the first pick again in another
    // spelling. Dropping a pick shows no message.
    AddTargets({QStringLiteral("Photos2"), QStringLiteral("Photos/Old"), QStringLiteral("Other/"),
                QStringLiteral("Photos2/")});
    EXPECT_EQ(Targets(),
              QStringList({tree.Path(QStringLiteral("Photos2/")), tree.Path(QStringLiteral("Other/"))}));
    EXPECT_TRUE(boxes.Boxes.empty());

    auto* list = Control<QListWidget>(*form, "TargetFolders");
    // Row 0 is Photos2, so removing the selection must leave Other alone in the list.
    list->item(0)->setSelected(true);
    Control<QPushButton>(*form, "RemoveButton")->click();
    EXPECT_EQ(Targets(), QStringList({tree.Path(QStringLiteral("Other/"))}));
    Control<QPushButton>(*form, "ClearButton")->click();
    EXPECT_TRUE(Targets().isEmpty());
}

TEST_F(CompareFoldersFormTest, BrowseReplacesTheSource)
{
    QString caption;
    form->BrowseFolder = [&](const QString& c, const QString&) {
        caption = c;
        return tree.Path(QStringLiteral("Other/"));
    };
    Control<QPushButton>(*form, "BrowseSource")->click();
    EXPECT_EQ(caption, QStringLiteral("Select source folder"));
    EXPECT_EQ(Control<QLineEdit>(*form, "SourceFolder")->text(), tree.Path(QStringLiteral("Other/")));
    // A choice that returns no folder must not wipe the source, so the path from the first click
    // is expected again.
    form->BrowseFolder = [](const QString&, const QString&) { return QString(); };
    Control<QPushButton>(*form, "BrowseSource")->click();
    EXPECT_EQ(Control<QLineEdit>(*form, "SourceFolder")->text(), tree.Path(QStringLiteral("Other/")));
}

// One OK that must be refused. Message is a function of the tree because a text can hold a path,
// and the tree's paths are not known yet when the table is built.
struct TRefusalCase
{
    const char* Name;
    const char* Source;               // relative to the tree; a blank-only text as it is
    std::vector<const char*> Targets; // added while the source was "Other"
    const char* Removed;              // a folder deleted afterwards, or null
    std::function<QString(const TScanTree&)> Message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; otherwise it
// would print the bytes of the struct.
void PrintTo(const TRefusalCase& c, std::ostream* os)
{
    *os << c.Name;
}

QString Fixed(const char* text)
{
    return QString::fromUtf8(text);
}

const QString Subfolders = QStringLiteral("Source and target folders cannot be subfolders of each other.");

// The subfolder rule is tried in both directions and for equal folders: "Photos/" as source and
// "Photos" as target name one folder, which counts as a clash.
const TRefusalCase RefusalCases[] = {
    {"BlankSource",
     "   ",
     {"Photos2"},
     nullptr,
     [](const TScanTree&) { return Fixed("Please select source and target folders."); }},
    {"NoTargets",
     "Photos",
     {},
     nullptr,
     [](const TScanTree&) { return Fixed("Please select source and target folders."); }},
    {"MissingSource",
     "Gone",
     {"Photos2"},
     nullptr,
     [](const TScanTree&) { return Fixed("Source folder doesn't exist."); }},
    {"TargetDeletedSinceAdded",
     "Photos",
     {"Photos2", "Photos/Old"},
     "Photos/Old",
     [](const TScanTree& t) {
         // Photos/Old also lies in the source Photos, so this case fixes the order of the checks
         // as well: a missing target is reported before the subfolder rule. The path appears with
         // its closing "/".
         return QStringLiteral("Target folder ") + t.Path("Photos/Old/") + " doesn't exist.";
     }},
    {"TargetInSource", "Photos", {"Photos/Old"}, nullptr, [](const TScanTree&) { return Subfolders; }},
    {"SourceInTarget", "Photos/Old", {"Photos"}, nullptr, [](const TScanTree&) { return Subfolders; }},
    {"TargetIsSource", "Photos/", {"Photos"}, nullptr, [](const TScanTree&) { return Subfolders; }},
};

class CompareFoldersRefusalTest : public CompareFoldersFormTest,
                                  public ::testing::WithParamInterface<TRefusalCase>
{};

TEST_P(CompareFoldersRefusalTest, RefusesWithItsMessageAndChangesNothing)
{
    const TRefusalCase& c = GetParam();
    // Adding drops targets that lie in the source, so "Photos/Old" could not be listed under
    // "Photos". With "Other" as source all targets of the table get in, and the case's own source
    // is typed only afterwards.
    SetSource(tree.Path(QStringLiteral("Other")));
    QStringList targets;
    for (const char* target : c.Targets)
        targets.append(QString::fromLatin1(target));
    AddTargets(targets);
    // If a target had been dropped here, the OK below would be refused for another reason than the
    // case means.
    ASSERT_EQ(Targets().size(), targets.size());
    if (c.Removed) {
        ASSERT_TRUE(QDir(tree.Path(QString::fromLatin1(c.Removed))).removeRecursively());
    }
    const QString source = QString::fromLatin1(c.Source);
    // A blank text must reach the dialog as blanks; tree.Path would turn it into a real path and
    // the case would test something else.
    SetSource(source.trimmed().isEmpty() ? source : tree.Path(source));
    Control<QPushButton>(*form, "OKButton")->click();
    // Comparing the whole list also proves that OK stops at the first problem and shows one
    // message.
    EXPECT_EQ(boxes.Texts(), QStringList({c.Message(tree)}));
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(Finder->Folders.size(), 1u);
    EXPECT_EQ(Finder->Folders[0].Path, QStringLiteral("/before/"));
    EXPECT_EQ(Targets().size(), targets.size());
}

// The case name becomes the end of the test's name, so it has to be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(CompareFolders, CompareFoldersRefusalTest, ::testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CompareFoldersFormTest, OKReplacesTheFolderListAndTheDialogKeepsItsContents)
{
    // The blanks around the path must be gone from the folder list below, and the closing "/"
    // added.
    SetSource(QStringLiteral("  ") + tree.Path(QStringLiteral("Photos")) + QStringLiteral(" "));
    AddTargets({QStringLiteral("Photos2"), QStringLiteral("Other")});
    Control<QPushButton>(*form, "OKButton")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(" / ").toStdString();
    ASSERT_EQ(Finder->Folders.size(), 3u);
    EXPECT_EQ(Finder->Folders[0].Path, tree.Path(QStringLiteral("Photos/")));
    // The source comes first and carries both flags; the targets follow in their listed order with
    // none.
    EXPECT_EQ(Finder->Folders[0].Flags, FolderFlagExcludeFromAutoCheck | FolderFlagDisableSelfScan);
    EXPECT_EQ(Finder->Folders[1].Path, tree.Path(QStringLiteral("Photos2/")));
    EXPECT_EQ(Finder->Folders[1].Flags, 0u);
    EXPECT_EQ(Finder->Folders[2].Path, tree.Path(QStringLiteral("Other/")));

    // Shown again, it has what the user left; Cancel keeps it.
    form->show();
    EXPECT_EQ(Targets().size(), 2);
    // Escape rejects the dialog. The three folders from the earlier OK must stay in the Finder.
    QTest::keyClick(Control<QListWidget>(*form, "TargetFolders"), Qt::Key_Escape);
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(Targets().size(), 2);
    EXPECT_EQ(Finder->Folders.size(), 3u);
}

TEST_F(CompareFoldersFormTest, TheScanItSetsUpFindsTheCopiesInTheTargets)
{
    // Two pictures have a copy in a target at another size, one of them also in another format.
    // Granite and the gradient have no partner, so they must not turn up in a group.
    tree.Image(QStringLiteral("Photos/rose.png"), {"rose:", "-resize", "200%"});
    tree.Image(QStringLiteral("Photos/wizard.png"), {"wizard:", "-resize", "25%"});
    tree.Image(QStringLiteral("Photos/granite.png"), {"granite:"});
    tree.Image(QStringLiteral("Photos2/rose_copy.jpg"), {"rose:", "-resize", "150%", "-quality", "92"});
    tree.Image(QStringLiteral("Other/wizard_copy.png"), {"wizard:", "-resize", "30%"});
    tree.Image(QStringLiteral("Other/gradient.png"), {"-size", "80x60", "gradient:red-blue"});
    SetSource(tree.Path(QStringLiteral("Photos")));
    AddTargets({QStringLiteral("Photos2"), QStringLiteral("Other")});
    Control<QPushButton>(*form, "OKButton")->click();
    ASSERT_EQ(form->result(), QDialog::Accepted);

    ASSERT_TRUE(RunScan());
    EXPECT_EQ(Groups(), QList<QStringList>({{"Other/wizard_copy.png", "Photos/wizard.png"},
                                            {"Photos/rose.png", "Photos2/rose_copy.jpg"}}))
        << Show(Groups());
    // The source's images are kept from the auto-check, so the copies offered are the targets'.
    for (const auto& group : Finder->Groups)
        for (const TPyxImage* image : *group)
            EXPECT_EQ(Finder->IsInFlaggedFolder(image->Path, 0),
                      image->Path == tree.Path(QStringLiteral("Photos/")))
                << image->FullName().toStdString();
}

// A source typed relative to the working folder, or with "." and ".." in it, still holds its
// subfolders: "Add..." skips them and OK refuses them.
TEST_F(CompareFoldersFormTest, ASourceTypedWithDotsStillHoldsItsSubfolders)
{
    // The working folder belongs to the whole process, so the old one is kept for the last line to
    // restore.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(tree.Path(QStringLiteral("Other"))));
    // Four spellings of the one folder Photos. The first two depend on the working folder: from
    // Other, "../Photos" leads to it.
    const QString sources[] = {QStringLiteral("../Photos"), QStringLiteral("./../Photos/"),
                               tree.Path(QStringLiteral("Other/../Photos")),
                               tree.Path(QStringLiteral("Photos/."))};
    for (const QString& source : sources) {
        SCOPED_TRACE(source.toStdString());
        // All rounds share one dialog, so the rows and messages of the round before are cleared
        // first.
        Control<QPushButton>(*form, "ClearButton")->click();
        boxes.Clear();
        SetSource(source);
        AddTargets({QStringLiteral("Photos/Old"), QStringLiteral("Photos2")});
        EXPECT_EQ(Targets(), QStringList({tree.Path(QStringLiteral("Photos2/"))}));

        // The second half aims at OK's own check: Photos/Old is added while Other is the source,
        // then the dotted source is put back over it.
        SetSource(tree.Path(QStringLiteral("Other")));
        AddTargets({QStringLiteral("Photos/Old")});
        SetSource(source);
        Control<QPushButton>(*form, "OKButton")->click();
        EXPECT_EQ(boxes.Texts(), QStringList({Subfolders}));
        // Each round must end in a refusal, so the marker entry is still there for the next one.
        ASSERT_EQ(Finder->Folders.size(), 1u);
        EXPECT_EQ(Finder->Folders[0].Path, QStringLiteral("/before/"));
    }
    // A source below its target, typed with dots, is refused as well.
    Control<QPushButton>(*form, "ClearButton")->click();
    boxes.Clear();
    SetSource(tree.Path(QStringLiteral("Other")));
    AddTargets({QStringLiteral("Photos")});
    // Seen from Other this is Photos/Old, which lies in the listed target Photos.
    SetSource(QStringLiteral("../Photos/./Old"));
    Control<QPushButton>(*form, "OKButton")->click();
    EXPECT_EQ(boxes.Texts(), QStringList({Subfolders}));
    ASSERT_TRUE(QDir::setCurrent(previous));
}

TEST_F(CompareFoldersFormTest, ATargetNamedTwiceIsListedOnceAndReported)
{
    SetSource(tree.Path(QStringLiteral("Photos")));
    // "Photos2/../Other" is Other again under a different text. Adding lists all three, and OK
    // finds the double: the source and two targets make three folders.
    AddTargets({QStringLiteral("Other"), QStringLiteral("Photos2"), QStringLiteral("Photos2/../Other")});
    ASSERT_EQ(Targets().size(), 3);
    Control<QPushButton>(*form, "OKButton")->click();
    ASSERT_EQ(form->result(), QDialog::Accepted);
    ASSERT_EQ(Finder->Folders.size(), 3u);
    EXPECT_EQ(Finder->Folders[1].Path, tree.Path(QStringLiteral("Other/")));
    EXPECT_EQ(Finder->Folders[2].Path, tree.Path(QStringLiteral("Photos2/")));
    // The doubled folder is reported by the path that stays in the list.
    EXPECT_EQ(form->ListedTarget(), tree.Path(QStringLiteral("Other/")));
}

} // namespace
