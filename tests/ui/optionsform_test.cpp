// The options dialog on a private settings store: what it shows, what OK takes over and
// refuses, the codec notice, and that Cancel writes nothing.
#include "ui/optionsform.h"

#include "core/fileutils.h"
#include "core/specialfolders.h"
#include "tests/ui/dialogtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <functional>

namespace {

// Opens TOptionsForm, works its child controls by object name and compares the outcome in three
// places: the controls, the shared Settings object in memory, and Stored(), which gives the values
// that reached the store. The difference between the last two matters, because OK copies values
// into Settings step by step and saves at the end, so a refusal halfway leaves Settings changed
// and the store as it was. Message boxes are collected in boxes. The parameterized part runs one
// sequence over a table of refusals, where each case spoils the form in its own way before OK is
// pressed.
class OptionsFormTest : public TDialogTest
{
protected:
    void SetUp() override
    {
        TDialogTest::SetUp();
        // The trailing "/" is the form in which OK stores a folder, so later comparisons with
        // Stored()->CacheFolder can match the whole string.
        cacheFolder = TestHomeDir() + QStringLiteral("cache-folder/");
        QDir().mkpath(cacheFolder);
        Settings->CacheFolder = cacheFolder;
        // Saved and not just set, because the refusal test expects to find this folder in Stored()
        // after OK has been refused.
        Settings->Save();
    }

    // A dialog shown the way the main window shows it, with the probes answering available.
    std::unique_ptr<TOptionsForm> Open(std::function<bool(int)> codec = [](int) { return true; })
    {
        auto form = std::make_unique<TOptionsForm>();
        // Set before the form is shown, so that the outcome does not hang on the codecs installed
        // on the computer running the test.
        form->CodecAvailable = std::move(codec);
        form->show();
        QApplication::setActiveWindow(form.get());
        return form;
    }

    // The rows follow the order of the it... constants, so a constant such as itPNG serves
    // directly as the row number. The list keeps ownership of the item, which therefore lives no
    // longer than the form.
    QListWidgetItem* TypeItem(TOptionsForm& form, int i)
    {
        return Control<QListWidget>(form, "FileTypesListBox")->item(i);
    }

    QString cacheFolder;
};

// Gives the settings values that can be told apart in the controls, sends them through the store
// and then opens the dialog on what came back.
TEST_F(OptionsFormTest, ShowsTheStoredValues)
{
    Settings->Priority = 4;
    Settings->PrecisionLevel = plHigh;
    Settings->MinimizeToTray = true;
    Settings->ShowDelWholeGroupWarning = false;
    Settings->Rotate180 = false;
    Settings->FlipVertical = true;
    Settings->SetSidecarExts(QStringLiteral("xmp|exf"));
    // One bit per file type, numbered like the list rows. The loop below goes through every row,
    // so a type checked by mistake fails the test just as a missing one does.
    Settings->ImageTypes = (1u << itPNG) | (1u << itHDP);
    // Clearing bits 2 and 7 leaves 0x7FFFFF7B. Bit 2 belongs to ColFolder and bit 7 to ColGroup,
    // the two boxes expected to be unchecked below, while ColFileName on bit 1 stays checked.
    Settings->Columns = 0x7FFFFFFF & ~(1u << 2) & ~(1u << 7);
    Settings->ColumnsAutoSize = 1u << 1;
    Settings->Save();
    // The old object is thrown away so that the new one can get these values only from the store.
    // This has to happen before Open(), since the form would otherwise show the object that was
    // filled by hand.
    delete Settings;
    Settings = new TSettings;

    auto form = Open();
    EXPECT_EQ(form->objectName(), QStringLiteral("OptionsForm"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Options"));
    EXPECT_EQ(Control<QTabWidget>(*form, "PageControl")->currentIndex(), 0);
    EXPECT_EQ(Control<QComboBox>(*form, "PriorityComboBox")->currentIndex(), 4);
    EXPECT_EQ(Control<QComboBox>(*form, "PrecisionLevel")->currentText(), QStringLiteral("High"));
    EXPECT_EQ(Control<QLineEdit>(*form, "CacheFolder")->text(), cacheFolder);
    EXPECT_EQ(Control<QLineEdit>(*form, "SidecarExts")->text(), QStringLiteral("xmp|exf"));
    EXPECT_TRUE(Control<QCheckBox>(*form, "MinimizeToTray")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*form, "DelWholeGroupWarning")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*form, "Rotate180")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*form, "FlipVertical")->isChecked());
    EXPECT_EQ(Control<QCheckBox>(*form, "Rotate90")->text(), QStringLiteral("Rotated 90°"));
    for (int i = 0; i < ImageFileTypeCount; ++i)
        EXPECT_EQ(TypeItem(*form, i)->checkState() == Qt::Checked, i == itPNG || i == itHDP) << i;
    EXPECT_TRUE(Control<QCheckBox>(*form, "ColFileName")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*form, "ColFolder")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*form, "ColGroup")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(*form, "aColFileName")->isChecked());
    EXPECT_FALSE(Control<QCheckBox>(*form, "aColFleSize")->isChecked());
}

TEST_F(OptionsFormTest, TheMemoShowsTheExtensionsOfTheFocusedType)
{
    auto form = Open();
    auto* list = Control<QListWidget>(*form, "FileTypesListBox");
    ASSERT_EQ(list->count(), ImageFileTypeCount);
    EXPECT_EQ(list->item(itHDP)->text(), QStringLiteral("HDPhoto Files (*.hdp; *.wdp; *.jxr)"));
    list->setCurrentRow(itTGA);
    EXPECT_EQ(Control<QPlainTextEdit>(*form, "ExtMemo")->toPlainText(),
              QStringLiteral("*.tga; *.targa; *.vda; *.icb; *.vst; *.pix"));
    list->setCurrentRow(itRAW);
    // Each pattern starts with one asterisk, so counting them gives the number of extensions
    // without listing them. The TGA text above would count 6.
    EXPECT_EQ(Control<QPlainTextEdit>(*form, "ExtMemo")->toPlainText().count(QLatin1Char('*')), 41);
}

// Changes controls on several pages, presses OK once and checks the result in Stored(). Looking at
// Settings instead would also pass if the values were taken over but not saved.
TEST_F(OptionsFormTest, OKTakesTheControlsOverAndSavesThem)
{
    auto form = Open();
    Control<QComboBox>(*form, "PriorityComboBox")->setCurrentIndex(0);
    // The combo box entries stand in the order of the precision constants, so the constant is used
    // as the index.
    Control<QComboBox>(*form, "PrecisionLevel")->setCurrentIndex(plUltra);
    Control<QCheckBox>(*form, "AutoSkew")->setChecked(true);
    Control<QCheckBox>(*form, "EnableLog")->setChecked(true);
    Control<QCheckBox>(*form, "EnableSidecars")->setChecked(true);
    Control<QCheckBox>(*form, "AdjustOrientation")->setChecked(false);
    Control<QCheckBox>(*form, "PreserveGroupOrder")->setChecked(false);
    Control<QLineEdit>(*form, "SidecarExts")->setText(QStringLiteral("xmp|thm"));
    // No level of this path is made here, so OK has to create the parents as well as the last
    // folder.
    const QString typed = TestHomeDir() + QStringLiteral("typed/new/cache");
    Control<QLineEdit>(*form, "CacheFolder")->setText(typed);
    // Everything is unchecked first, which makes the expected mask exactly the single GIF bit,
    // whatever types were checked when the dialog opened.
    Control<QPushButton>(*form, "DeselectAll")->click();
    TypeItem(*form, itGIF)->setCheckState(Qt::Checked);
    for (const char* name : {"ColFileName", "ColFolder", "ColDimensions", "ColFileSize", "ColDateTime",
                             "ColSimilarity", "ColGroup"})
        Control<QCheckBox>(*form, name)->setChecked(false);
    Control<QCheckBox>(*form, "aColGroup")->setChecked(true);
    bool applied = false;
    // The hook runs inside click(), before it returns, so the flag can be read straight after the
    // press.
    form->ApplyToMainWindow = [&applied] { applied = true; };

    Control<QPushButton>(*form, "OKButton")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_TRUE(applied);
    EXPECT_TRUE(boxes.Boxes.empty()) << boxes.Texts().join(" / ").toStdString();

    const auto stored = Stored();
    EXPECT_EQ(stored->Priority, 0);
    EXPECT_EQ(stored->PrecisionLevel, plUltra);
    EXPECT_TRUE(stored->AutoSkew);
    EXPECT_TRUE(stored->EnableLog);
    EXPECT_TRUE(stored->EnableSidecars);
    EXPECT_FALSE(stored->AdjustOrientation);
    EXPECT_FALSE(stored->PreserveGroupOrder);
    // The bar separates the extensions: "xmp|thm" becomes two entries.
    EXPECT_EQ(stored->SidecarExtList.size(), 2);
    // Typed without the trailing "/", stored with it, and made.
    EXPECT_EQ(stored->CacheFolder, typed + QLatin1Char('/'));
    EXPECT_TRUE(QFileInfo(typed).isDir());
    EXPECT_EQ(stored->ImageTypes, 1u << itGIF);
    // Bits 1..7 cleared; bit 0 (the check-box column) and the bits above stay.
    EXPECT_EQ(stored->Columns, 0x7FFFFFFFu & ~0xFEu);
    // Bit 1 was set before the dialog opened and is kept; aColGroup adds bit 7, which gives 2 +
    // 128 = 130.
    EXPECT_EQ(stored->ColumnsAutoSize, (1u << 1) | (1u << 7));
}

// Both ways out run in one test with a new form for each round. The second round also shows that
// the first left nothing behind, since it expects the same untouched values.
TEST_F(OptionsFormTest, CancelAndEscTakeNothingOver)
{
    for (const bool escape : {false, true}) {
        auto form = Open();
        Control<QComboBox>(*form, "PriorityComboBox")->setCurrentIndex(5);
        Control<QCheckBox>(*form, "QuickLoad")->setChecked(true);
        Control<QPushButton>(*form, "DeselectAll")->click();
        // Esc goes to the combo box and not to the form, so this also shows that a focused control
        // lets the key through to the dialog.
        if (escape)
            QTest::keyClick(Control<QComboBox>(*form, "PriorityComboBox"), Qt::Key_Escape);
        else
            Control<QPushButton>(*form, "CancelButton")->click();
        EXPECT_EQ(form->result(), QDialog::Rejected);
        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(Settings->Priority, 2);
        EXPECT_FALSE(Settings->QuickLoad);
        // DeselectAll would have made the mask 0 if Cancel had taken the list over.
        EXPECT_NE(Settings->ImageTypes, 0u);
        EXPECT_EQ(Stored()->Priority, 2);
    }
}

TEST_F(OptionsFormTest, DefaultPutsTheLocalDataFolderAndOKCreatesIt)
{
    auto form = Open();
    Control<QPushButton>(*form, "DefaultButton")->click();
    const QString expected = LocalAppDataFolder() + QStringLiteral("Quorvane/KELDA/");
    EXPECT_EQ(Control<QLineEdit>(*form, "CacheFolder")->text(), expected);
    EXPECT_EQ(Settings->CacheFolder, cacheFolder); // nothing stored before OK
    // Removed beforehand so that the isDir check below can succeed only if OK made the folder.
    QDir(expected).removeRecursively();
    Control<QPushButton>(*form, "OKButton")->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(Stored()->CacheFolder, expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
}

// The handler is called directly and BrowseFolder is replaced, so no folder dialog opens and the
// start folder passed to it can be recorded.
TEST_F(OptionsFormTest, TheBrowseButtonStartsInTheTypedFolder)
{
    auto form = Open();
    QString seenCaption, seenStart;
    form->BrowseFolder = [&](const QString& caption, const QString& start) {
        seenCaption = caption;
        seenStart = start;
        return TestHomeDir() + QStringLiteral("chosen/");
    };
    form->CacheFolderButtonClick();
    EXPECT_EQ(seenCaption, QStringLiteral("Select cache folder"));
    EXPECT_EQ(seenStart, cacheFolder);
    EXPECT_EQ(Control<QLineEdit>(*form, "CacheFolder")->text(), TestHomeDir() + QStringLiteral("chosen/"));
    Control<QLineEdit>(*form, "CacheFolder")->setText(QStringLiteral("/no/such/folder"));
    // An empty result stands for a cancelled choice, after which the edit must keep its text. The
    // typed folder does not exist this time, so the start folder handed over is empty.
    form->BrowseFolder = [&](const QString&, const QString& start) {
        seenStart = start;
        return QString();
    };
    form->CacheFolderButtonClick();
    EXPECT_EQ(seenStart, QString());
    EXPECT_EQ(Control<QLineEdit>(*form, "CacheFolder")->text(), QStringLiteral("/no/such/folder"));
}

struct TRefusalCase
{
    const char* Name;
    // Runs on the open form just before OK is pressed, and makes the one change that has to be
    // refused.
    std::function<void(TOptionsForm&)> Change;
    QString Message; // the whole text, or its beginning when Prefix
    bool Prefix;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// TRefusalCase. Without it a failing case would be printed as raw bytes instead of its name.
void PrintTo(const TRefusalCase& refusal, std::ostream* os)
{
    *os << refusal.Name;
}

// Must stay above RefusalCases, which copies it: objects with dynamic initialization in one source
// file are initialized in the order of their definitions. The \n and \r are real control
// characters here, and the space at the end is part of the compared text.
const QString ForbiddenText =
    QStringLiteral("A folder name can't contain any of the following characters: \n\r * ? \" < > | ");

// A free function, because the lambdas in the table are not members of the fixture and cannot call
// Control. The edit must exist, as the pointer is used unchecked.
void SetFolder(TOptionsForm& form, const QString& text)
{
    form.findChild<QLineEdit*>(QStringLiteral("CacheFolder"))->setText(text);
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one OptionsFormTest already has.
class OptionsRefusalTest : public OptionsFormTest, public ::testing::WithParamInterface<TRefusalCase>
{};

TEST_P(OptionsRefusalTest, RefusesWithItsMessageAndWritesNothing)
{
    auto form = Open();
    // A valid change made along with the refused one. Priority still being 2 in the store shows
    // that OK does not save part of the form.
    Control<QComboBox>(*form, "PriorityComboBox")->setCurrentIndex(5);
    GetParam().Change(*form);
    Control<QPushButton>(*form, "OKButton")->click();
    // Stops the test here if there is no box, since the next lines read the first one.
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, mbkError);
    if (GetParam().Prefix) {
        EXPECT_TRUE(boxes.Boxes[0].Text.startsWith(GetParam().Message)) << boxes.Boxes[0].Text.toStdString();
    } else {
        EXPECT_EQ(boxes.Boxes[0].Text, GetParam().Message);
    }
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(Stored()->Priority, 2);
    EXPECT_EQ(Stored()->CacheFolder, cacheFolder);
}

// A text with two forbidden characters, as in Quote and Angles, still gives a single box. Tab is
// refused with the same message although that message does not list it. The last two cases compare
// just the beginning, because what follows it is left open.
const TRefusalCase RefusalCases[] = {
    {"NoFileType", [](TOptionsForm& f) { f.DeselectAllClick(); },
     QStringLiteral(
         "At least one file type should be selected.\r\nJPG format is now automatically selected."),
     false},
    {"Asterisk", [](TOptionsForm& f) { SetFolder(f, QStringLiteral("/tmp/a*b")); }, ForbiddenText, false},
    {"QuestionMark", [](TOptionsForm& f) { SetFolder(f, QStringLiteral("/tmp/a?")); }, ForbiddenText, false},
    {"Quote", [](TOptionsForm& f) { SetFolder(f, QStringLiteral("/tmp/\"a\"")); }, ForbiddenText, false},
    {"Angles", [](TOptionsForm& f) { SetFolder(f, QStringLiteral("/tmp/<a>")); }, ForbiddenText, false},
    {"Bar", [](TOptionsForm& f) { SetFolder(f, QStringLiteral("/tmp/a|b")); }, ForbiddenText, false},
    {"Tab", [](TOptionsForm& f) { SetFolder(f, QStringLiteral("/tmp/a\tb")); }, ForbiddenText, false},
    {"Empty", [](TOptionsForm& f) { SetFolder(f, QStringLiteral("   ")); },
     QStringLiteral("Cannot create cache folder: "), true},
    {"BelowAFile",
     [](TOptionsForm& f) {
         // A plain file stands where a parent folder is needed, so creating the folder fails
         // whatever rights the user running the test has.
         QFile file(TestHomeDir() + QStringLiteral("plain-file"));
         // ASSERT_TRUE returns from this lambda alone; the calling test would carry on with the
         // folder unchanged.
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         SetFolder(f, TestHomeDir() + QStringLiteral("plain-file/cache/"));
     },
     QStringLiteral("Cannot create cache folder: /"), true},
};

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Options, OptionsRefusalTest, ::testing::ValuesIn(RefusalCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// With no type checked, the first OK checks JPEG, already puts its bit into Settings and leaves
// the dialog open. The second OK then finds a valid selection and goes through.
TEST_F(OptionsFormTest, NoTypeChecksJpegAndKeepsTheEarlierStepsOut)
{
    auto form = Open();
    form->DeselectAllClick();
    form->OKButtonClick();
    EXPECT_EQ(TypeItem(*form, itJPEG)->checkState(), Qt::Checked);
    EXPECT_EQ(Settings->ImageTypes, 1u << itJPEG);
    // Pressed again, JPEG alone passes.
    boxes.Clear();
    form->OKButtonClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(Stored()->ImageTypes, 1u << itJPEG);
}

// Pins the order of steps inside OK: priority and columns are taken over before the folder is
// checked, sidecars after it, and saving comes last.
TEST_F(OptionsFormTest, AFailedFolderCheckLeavesTheEarlierValuesInTheSettingsOnly)
{
    auto form = Open();
    Control<QComboBox>(*form, "PriorityComboBox")->setCurrentIndex(1);
    Control<QCheckBox>(*form, "ColFolder")->setChecked(false);
    Control<QCheckBox>(*form, "EnableSidecars")->setChecked(true);
    // Leaves the first page, so that the index 0 expected below shows the form going back there
    // after refusing the folder.
    Control<QTabWidget>(*form, "PageControl")->setCurrentIndex(2);
    SetFolder(*form, QStringLiteral("/tmp/x|y"));
    form->OKButtonClick();
    EXPECT_EQ(Control<QTabWidget>(*form, "PageControl")->currentIndex(), 0);
    EXPECT_EQ(Settings->Priority, 1);
    EXPECT_FALSE(IsBitSet(Settings->Columns, 2));
    EXPECT_FALSE(Settings->EnableSidecars); // taken over only after the folder passes
    EXPECT_EQ(Stored()->Priority, 2);
}

TEST_F(OptionsFormTest, AMissingCodecUnchecksItsTypeWithTheNotice)
{
    std::vector<int> probed;
    auto form = Open([&probed](int item) {
        probed.push_back(item);
        return item != itHEIC;
    });
    // Unchecked first because setting a check state the item already has is no change and would
    // trigger nothing. Whatever this produced is cleared before the real steps.
    TypeItem(*form, itHEIC)->setCheckState(Qt::Unchecked);
    TypeItem(*form, itWEBP)->setCheckState(Qt::Unchecked);
    probed.clear();
    boxes.Clear();

    TypeItem(*form, itHEIC)->setCheckState(Qt::Checked);
    // The form takes the check mark back while handling the change, and doing so must not raise a
    // second box.
    EXPECT_EQ(TypeItem(*form, itHEIC)->checkState(), Qt::Unchecked);
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(boxes.Boxes[0].Kind, mbkWarning);
    EXPECT_EQ(boxes.Boxes[0].Text, TOptionsForm::CodecNotice(itHEIC));
    EXPECT_TRUE(boxes.Boxes[0].Text.startsWith(QStringLiteral(
        "To enable support for the following image formats:\r\n\r\n(*.heic; *.heif)\r\n\r\n")));
    EXPECT_TRUE(boxes.Boxes[0].Text.contains(QStringLiteral("libheif1")));
    // No row was selected in this test; checking an item is enough to make the memo show its
    // extensions.
    EXPECT_EQ(Control<QPlainTextEdit>(*form, "ExtMemo")->toPlainText(), QStringLiteral("*.heic; *.heif"));

    // A type whose codec is there, a type without a probe, and unchecking: no message.
    TypeItem(*form, itWEBP)->setCheckState(Qt::Checked);
    TypeItem(*form, itTGA)->setCheckState(Qt::Unchecked);
    TypeItem(*form, itTGA)->setCheckState(Qt::Checked);
    TypeItem(*form, itWEBP)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(boxes.Boxes.size(), 1u);
    EXPECT_EQ(probed, std::vector<int>({itHEIC, itWEBP}));

    // Select All checks every type without probing; OK stores them all.
    probed.clear();
    // The probe would still answer no for HEIC, yet its row must end up checked.
    Control<QPushButton>(*form, "SelectAllButton")->click();
    EXPECT_TRUE(probed.empty());
    for (int i = 0; i < ImageFileTypeCount; ++i)
        EXPECT_EQ(TypeItem(*form, i)->checkState(), Qt::Checked);
    form->OKButtonClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // One less than the next power of two sets every bit below it: with three types it would be 8
    // - 1 = 7.
    EXPECT_EQ(Settings->ImageTypes, (1u << ImageFileTypeCount) - 1);
}

// Builds the form without Open(), which would replace the built-in probe. Both expectations follow
// IsWebPSupported(), so the test holds on either kind of computer: checked with no box, or
// unchecked with one.
TEST_F(OptionsFormTest, TheCodecProbesOfThisComputerDecideByDefault)
{
    auto form = std::make_unique<TOptionsForm>();
    form->show();
    TypeItem(*form, itWEBP)->setCheckState(Qt::Unchecked);
    boxes.Clear();
    TypeItem(*form, itWEBP)->setCheckState(Qt::Checked);
    EXPECT_EQ(TypeItem(*form, itWEBP)->checkState() == Qt::Checked, Settings->IsWebPSupported());
    EXPECT_EQ(boxes.Boxes.size(), Settings->IsWebPSupported() ? 0u : 1u);
}

} // namespace
