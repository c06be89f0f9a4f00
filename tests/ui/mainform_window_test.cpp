// The main window's own state: the unsaved-results question only for real changes, the place
// it keeps when restored from a minimise, the options reaching the multi-preview at once, and
// the help and web commands with their addresses and their failures.
#include "tests/ui/closeform.h"
#include "ui/mainform.h"

#include "core/apptexts.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"
#include "core/webpages.h"
#include "tests/testsupport.h"
#include "tests/ui/mainformfixture.h"
#include "tests/ui/waitfor.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/helppages.h"
#include "ui/mainpreviews.h"
#include "ui/thumbnailmodel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

namespace {

// Takes the URLs the desktop would open.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> Opened;
    Q_INVOKABLE void Open(const QUrl& url) { Opened << url; }
};

class MainFormWindowTest : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        TMainFormFixture::SetUp();
        form->AskUnsavedResults = [this] {
            ++unsavedAsked;
            return unsavedAnswer;
        };
        form->AskSaveFileName = [this](const QString&) { return projectFile; };
        form->AskOpenFileName = [this](const QString&) { return projectFile; };
    }

    void CheckFirstRowBySpace()
    {
        form->DupGrid->setFocus();
        form->DupGrid->SelectRow(0);
        QTest::keyClick(form->DupGrid, Qt::Key_Space);
    }
    bool Marked() const { return form->windowTitle().endsWith(QStringLiteral(" *")); }
    // The check state of the row showing fullName; -1 when no row shows it.
    int StateOf(const QString& fullName) const
    {
        const TDupGridModel* model = form->DupGrid->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->ImageAt(row)->FullName() == fullName)
                return model->ImageAt(row)->CheckState;
        return -1;
    }

    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/nimbrel-window-XXXXXX")};
    QString projectFile = dir.path() + QStringLiteral("/kept.kelda");
    int unsavedAsked = 0;
    int unsavedAnswer = 2;
};

TEST_F(MainFormWindowTest, OnlyChangesSinceTheLastSaveOrOpenAreAskedAbout)
{
    ASSERT_NO_FATAL_FAILURE(ScanFolderWithCopies(dir.path() + QStringLiteral("/photos/"), 3, 300));
    ASSERT_EQ(Finder->Groups.size(), 2u);
    // A row checked by the user, then saved: the caption is clean.
    form->DupGrid->Model()->ImageAt(0)->CheckState = icsUserChecked;
    form->DupGrid->RefreshCheckStates();
    ASSERT_TRUE(form->ActionSaveAsProjectExecute());
    EXPECT_FALSE(Marked());

    // The auto-check question declined: nothing changes, no mark, nothing to ask about.
    const QString first = form->DupGrid->Model()->ImageAt(0)->FullName();
    const int before = StateOf(first);
    boxes.clear();
    answer = false;
    form->AutoCheckAction->trigger();
    answer = true;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("You have checked some images manually.")));
    EXPECT_EQ(StateOf(first), before);
    EXPECT_FALSE(Marked());

    // Opened: marked as the caption's rule says, yet nothing is lost by leaving it, neither by
    // opening it again nor by closing.
    form->ActionOpenProject->trigger();
    ASSERT_TRUE(WaitFor([this] { return !form->ProjectLoading(); }, 10000));
    EXPECT_EQ(form->Project()->FileName, projectFile);
    EXPECT_TRUE(Marked());
    Settle(300); // the previews and the multi-preview follow the first row
    form->ActionOpenProject->trigger();
    ASSERT_TRUE(WaitFor([this] { return !form->ProjectLoading(); }, 10000));
    EXPECT_EQ(unsavedAsked, 0);

    // A changed check is asked about: Cancel keeps the window, Discard reopens the file.
    CheckFirstRowBySpace();
    EXPECT_FALSE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 1);
    unsavedAnswer = 1;
    form->ActionOpenProject->trigger();
    ASSERT_TRUE(WaitFor([this] { return !form->ProjectLoading(); }, 10000));
    EXPECT_EQ(unsavedAsked, 2);
    EXPECT_EQ(StateOf(first), before);

    Settle(300);
    EXPECT_TRUE(CloseWhenPreviewsIdle(*form));
    EXPECT_EQ(unsavedAsked, 2);
}

TEST_F(MainFormWindowTest, RestoringFromAMinimiseKeepsThePlaceAndSize)
{
    // No stored placement: the first show maximised the window.
    ASSERT_TRUE(WaitFor([this] { return form->isMaximized(); }, 5000));
    form->showNormal();
    const QRect place(60, 40, 1000, 700);
    form->setGeometry(place);
    Settle(50);
    ASSERT_FALSE(form->isMaximized());
    const QRect before = form->geometry();

    form->showMinimized();
    Settle(50);
    ASSERT_TRUE(form->isMinimized());
    form->showNormal();
    Settle(100);
    EXPECT_FALSE(form->isMinimized());
    EXPECT_FALSE(form->isMaximized());
    EXPECT_EQ(form->geometry(), before);
}

TEST_F(MainFormWindowTest, OptionsReachTheMultiPreviewAtOnce)
{
    // exif_camera.jpg stores 70 x 46 pixels with orientation 6; its copy makes the group.
    const QString folder = dir.path() + QStringLiteral("/oriented/");
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(TestDataFile("exif_camera.jpg"), folder + QStringLiteral("camera.jpg")));
    ASSERT_TRUE(QFile::copy(TestDataFile("exif_camera.jpg"), folder + QStringLiteral("camera copy.jpg")));
    Settings->AdjustOrientation = true;
    form->CompareMethod->setCurrentIndex(fmIdenticalFiles);
    ASSERT_NO_FATAL_FAILURE(ScanFolder(folder));
    ASSERT_EQ(Finder->Groups.size(), 1u);

    auto* thumbnails = qobject_cast<TThumbnailModel*>(form->Previews->MultiPreview()->model());
    ASSERT_NE(thumbnails, nullptr);
    // The first thumbnail's shape once it is made (asked for as the view would).
    const auto shape = [thumbnails] {
        QSize size;
        WaitFor([&] {
            if (thumbnails->rowCount() == 0)
                return false;
            const QVariant decoration = thumbnails->data(thumbnails->index(0), Qt::DecorationRole);
            if (!thumbnails->HasThumbnail(0))
                return false;
            size = decoration.value<QPixmap>().size();
            return true;
        });
        return size;
    };
    const QSize upright = shape();
    ASSERT_TRUE(upright.isValid());
    EXPECT_LT(upright.width(), upright.height());

    // Options: the orientation switch off, OK; the thumbnails follow without a restart.
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QCheckBox*>(QStringLiteral("AdjustOrientation"))->setChecked(false);
        dialog->findChild<QPushButton*>(QStringLiteral("OKButton"))->click();
    });
    form->ActionOptions->trigger();
    EXPECT_FALSE(Settings->AdjustOrientation);
    EXPECT_FALSE(thumbnails->HasThumbnail(0));
    const QSize stored = shape();
    ASSERT_TRUE(stored.isValid());
    EXPECT_GT(stored.width(), stored.height());
}

TEST_F(MainFormWindowTest, HelpAndWebCommandsOpenWellFormedAddressesOrSaySo)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TMainForm&)> Command;
        QString Scheme;
        QUrl Expected; // empty: the program's own help page
        QString Failure;
    };
    const TCase cases[] = {
        {"homepage", &TMainForm::MenuHelpGoToHomepageClick, "https", QUrl(AboutWebPageAddress()),
         WebPageFailureText(AboutWebPageAddress())},
        {"support", &TMainForm::MenuHelpSupportClick, "https",
         QUrl(QStringLiteral("https://www.quorvane.com/orvalis/support.html")),
         WebPageFailureText(SupportWebPageAddress())},
        {"faq", &TMainForm::MenuHelpFAQClick, "https",
         QUrl(QStringLiteral("https://www.quorvane.com/orvalis/faq.html")),
         WebPageFailureText(FaqWebPageAddress())},
        {"tellAFriend", &TMainForm::MenuHelpTellAFriendClick, "mailto", TMainForm::TellAFriendMail(),
         MailFailureText()},
        {"help", &TMainForm::MenuHelpHelpClick, "file", QUrl(), HelpPagesFailureText(HelpPageUrl(1000))},
        {"folderFlags",
         [](TMainForm& window) {
             window.findChild<QPushButton*>(QStringLiteral("HelpFolderButton"))->click();
         },
         "file", QUrl(), HelpPagesFailureText(HelpPageFileUrl(QStringLiteral("folders.html")))},
    };
    // Where each page is, named in its box so that the user can open it by hand.
    const std::map<std::string, QString> shownWhere = {
        {"homepage", AboutWebPageAddress()},
        {"support", SupportWebPageAddress()},
        {"faq", FaqWebPageAddress()},
        {"tellAFriend", DownloadWebPageAddress()},
        {"help", HelpPageUrl(1000).toLocalFile()},
        {"folderFlags", HelpPageFileUrl(QStringLiteral("folders.html")).toLocalFile()},
    };
    for (const TCase& c : cases) {
        // Opened: a well-formed address, no box.
        TUrlCatcher catcher;
        QDesktopServices::setUrlHandler(c.Scheme, &catcher, "Open");
        boxes.clear();
        c.Command(*form);
        QDesktopServices::unsetUrlHandler(c.Scheme);
        ASSERT_EQ(catcher.Opened.size(), 1) << c.Name;
        const QUrl opened = catcher.Opened[0];
        EXPECT_TRUE(QUrl::fromEncoded(opened.toEncoded(), QUrl::StrictMode).isValid()) << c.Name;
        if (!c.Expected.isEmpty()) {
            EXPECT_EQ(opened, c.Expected) << c.Name;
        }
        EXPECT_TRUE(boxes.isEmpty()) << c.Name << ": " << boxes.join('|').toStdString();

        // The desktop cannot open it (the offscreen platform opens nothing): a box says so.
        c.Command(*form);
        EXPECT_EQ(boxes, QStringList{c.Failure}) << c.Name;
        ASSERT_EQ(boxes.size(), 1) << c.Name;
        const QString where = shownWhere.at(c.Name);
        ASSERT_FALSE(where.isEmpty()) << c.Name;
        EXPECT_TRUE(boxes[0].endsWith(where)) << c.Name << ": " << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].startsWith(c.Scheme == "mailto"
                                            ? QStringLiteral("No mail program was found.")
                                            : QStringLiteral("No program to open web pages was found.")))
            << c.Name << ": " << boxes[0].toStdString();
    }

    // The mail names the product in its subject and the download page in its body.
    const QUrlQuery mail(TMainForm::TellAFriendMail());
    EXPECT_EQ(mail.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("I found a great application - Orvalis!"));
    EXPECT_TRUE(
        mail.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).contains(DownloadWebPageAddress()));

    // The folder list's help is a page of the program's own about the two flag columns.
    const QUrl flags = HelpPageFileUrl(QStringLiteral("folders.html"));
    ASSERT_TRUE(flags.isLocalFile());
    QFile page(flags.toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray text = page.readAll();
    EXPECT_TRUE(text.contains("Exclude from Auto-check"));
    EXPECT_TRUE(text.contains("Disable Self-scan"));
}

} // namespace

#include "mainform_window_test.moc"
