// The rename dialog on real files: the fields it starts with, OK renaming on disk, refused
// names kept open with a message, Cancel changing nothing, and the record following.
#include "core/messageboxes.h"
#include "core/pyximage.h"
#include "tests/testsupport.h"
#include "ui/renamefileform.h"
#include "uitestutils.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Gives each test a temporary folder of real files and a message hook that records texts instead
// of showing boxes. RenameImage runs a modal dialog and blocks, so the tests first arm a timer
// with a callback that fills in and closes the dialog from inside that call.
class RenameFileFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>(TestHomeDir() + "renameform-XXXXXX");
        // Ends in a slash because file names are appended to it directly, and the dialog's
        // FilePath is compared with it as it stands.
        m_folder = m_dir->path() + "/";
        SetMessageBoxHook([this](TMessageBoxKind, const QString&, const QString& text, QObject*) {
            m_messages << text;
            return false;
        });
    }
    // The hook captures this fixture and is set globally, so it must be cleared before the fixture
    // is destroyed.
    void TearDown() override { SetMessageBoxHook({}); }

    // Writes the file's own name as its content, so a test can later tell which file lies at a
    // path. The length of the name is therefore the size: 6 bytes for "a.jpeg".
    QString Make(const QString& name)
    {
        QFile file(m_folder + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        return m_folder + name;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QStringList m_messages;
};

TEST_F(RenameFileFormTest, FieldsStartWithTheOldNameAndExtension)
{
    TRenameFileForm form;
    // The name is split at the last dot: "holiday.photo.JPEG" gives "holiday.photo" and ".JPEG",
    // with the dot in the extension and the case kept.
    form.SetFile(m_folder + "holiday.photo.JPEG");
    EXPECT_EQ(form.FilePath, m_folder);
    EXPECT_EQ(form.OldFileName->text(), "holiday.photo");
    EXPECT_EQ(form.OldExt->text(), ".JPEG");
    EXPECT_EQ(form.NewFileName->text(), "holiday.photo");
    EXPECT_EQ(form.NewExt->text(), ".JPEG");
    EXPECT_FALSE(form.OldFileName->isEnabled());
    EXPECT_TRUE(form.OldExt->isReadOnly());
    // The same form is filled a second time, so the old extension must be cleared. Without an
    // extension the full name gets no trailing dot.
    form.SetFile(m_folder + "noext");
    EXPECT_EQ(form.OldExt->text(), "");
    EXPECT_EQ(form.NewFullName(), m_folder + "noext");
}

TEST_F(RenameFileFormTest, OkRenamesAndTheRecordFollows)
{
    const QString old = Make("a.jpeg");
    TPyxImage image(old, 6, 1);
    QTimer timer;
    // Armed before RenameImage, which does not return until the dialog closes. The callback
    // returns false while the rename dialog is not the modal widget, and true once it has done its
    // work.
    WhenModal(timer, [](QWidget* modal) {
        auto* form = qobject_cast<TRenameFileForm*>(modal);
        if (form == nullptr)
            return false;
        form->NewFileName->setText("b");
        form->NewExt->setText(".jpg");
        QTest::mouseClick(form->OKButton, Qt::LeftButton);
        return true;
    });
    EXPECT_TRUE(TRenameFileForm::RenameImage(image, nullptr));
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(m_folder + "b.jpg"));
    EXPECT_EQ(image.FullName(), m_folder + "b.jpg");
    // The extension is held apart from the path in the record, so it has to follow the rename as
    // well.
    EXPECT_EQ(image.Ext, ".jpg");
    EXPECT_TRUE(m_messages.isEmpty());
}

// One refused input: Name labels the test instance, and the other two go into the name and
// extension fields.
struct TFormCase
{
    const char* Name;
    const char* NewName;
    const char* NewExt;
};

// The two fields count as one joined name: "." with "." makes "..", and "taken" with ".jpg" meets
// a file that is already there.
constexpr TFormCase RefusedCases[] = {
    {"Empty", "", ""},
    {"Dot", ".", ""},
    {"DotDot", ".", "."},
    {"Slash", "x/y", ".jpg"},
    {"Existing", "taken", ".jpg"},
};

class RenameFormRefusedTest : public RenameFileFormTest, public ::testing::WithParamInterface<TFormCase>
{};

// The dialog says why and stays open; Cancel then leaves file and record as they were.
TEST_P(RenameFormRefusedTest, StaysOpenWithAMessage)
{
    const QString old = Make("keep.jpg");
    // Made for every case, though only "Existing" collides with it; hence the two files expected
    // at the end.
    const QString taken = Make("taken.jpg");
    TPyxImage image(old, 8, 1);
    bool stayedOpen = false;
    QTimer timer;
    int step = 0;
    WhenModal(timer, [&](QWidget* modal) {
        auto* form = qobject_cast<TRenameFileForm*>(modal);
        if (form == nullptr)
            return false;
        // The first call enters the name and clicks OK, then returns false to be called again. The
        // second call sees whether the dialog survived and cancels it.
        if (step++ == 0) {
            form->NewFileName->setText(QString::fromUtf8(GetParam().NewName));
            form->NewExt->setText(QString::fromUtf8(GetParam().NewExt));
            QTest::mouseClick(form->OKButton, Qt::LeftButton);
            return false;
        }
        stayedOpen = form->isVisible();
        QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        return true;
    });
    EXPECT_FALSE(TRenameFileForm::RenameImage(image, nullptr));
    EXPECT_TRUE(stayedOpen);
    // The refused OK gives exactly one message, and Cancel adds none.
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(image.FullName(), old);
    EXPECT_TRUE(QFile::exists(old));
    QFile kept(taken);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The content is still its own name, so keep.jpg was not moved over it.
    EXPECT_EQ(kept.readAll(), "taken.jpg");
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files).size(), 2);
}

// The case names become the ends of the test names, so they must be unique and use characters
// gtest accepts there.
INSTANTIATE_TEST_SUITE_P(Names, RenameFormRefusedTest, ::testing::ValuesIn(RefusedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RenameFileFormTest, EscAndUnchangedNameChangeNothing)
{
    const QString old = Make("same.jpg");
    TPyxImage image(old, 8, 1);
    // Escape cancels, while Return confirms the unchanged name. That name exists on disk as the
    // file itself, yet it must bring no "already exists" refusal; both ways count as not renamed.
    for (bool esc : {true, false}) {
        QTimer timer;
        WhenModal(timer, [esc](QWidget* modal) {
            auto* form = qobject_cast<TRenameFileForm*>(modal);
            if (form == nullptr)
                return false;
            if (esc)
                QTest::keyClick(form, Qt::Key_Escape);
            else
                QTest::keyClick(form->NewFileName, Qt::Key_Return);
            return true;
        });
        EXPECT_FALSE(TRenameFileForm::RenameImage(image, nullptr)) << esc;
        EXPECT_EQ(image.FullName(), old);
        EXPECT_TRUE(QFile::exists(old));
    }
    EXPECT_TRUE(m_messages.isEmpty());
}

} // namespace
