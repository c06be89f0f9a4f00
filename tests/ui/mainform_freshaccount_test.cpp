// The window on a fresh account, whose home has no ~/.local yet: the first scan makes the
// default cache folder and fills its cache there, the trash goes into the home trash that it
// makes, and Options' "Default" names the default folder.
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "core/specialfolders.h"
#include "tests/testsupport.h"
#include "tests/ui/mainformfixture.h"
#include "ui/browseforfoldersform.h"
#include "ui/fileactionbox.h"
#include "ui/mainform.h"
#include "ui/optionsform.h"
#include "ui/yesnoform.h"
#include "uitestutils.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// HOME points at an empty folder and the data and cache folders take their defaults below it,
// as on a new account; the settings store stays the test program's own.
class TFreshHome
{
public:
    TFreshHome()
    {
        m_oldHome = qgetenv("HOME");
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CACHE_HOME");
    }
    ~TFreshHome()
    {
        qputenv("HOME", m_oldHome);
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("XDG_CACHE_HOME", m_oldCache);
    }
    TFreshHome(const TFreshHome&) = delete;
    TFreshHome& operator=(const TFreshHome&) = delete;
    QString Path() const { return m_home.path() + "/"; }

private:
    QTemporaryDir m_home{TestHomeDir() + "fresh-XXXXXX"};
    QByteArray m_oldHome, m_oldData, m_oldCache;
};

mode_t ModeOf(const QString& name)
{
    struct stat st
    {};
    return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? st.st_mode : 0;
}

class MainFormFreshAccountTest : public TMainFormFixture
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(QFileInfo::exists(home.Path() + ".local"));
        TMainFormFixture::SetUp();
    }
    TFreshHome home; // made before the window reads its settings
};

TEST_F(MainFormFreshAccountTest, FirstScanFillsTheDefaultCacheAndTheTrashGoesHome)
{
    const QString expectedCache = home.Path() + ".local/share/Quorvane/KELDA/";
    EXPECT_EQ(Settings->CacheFolder, expectedCache);
    ASSERT_EQ(form->DBComboBox->currentText(), QStringLiteral("Default"));

    // The fixture's scan chooses no cache; this one keeps the default cache of a first run.
    const QString folder = home.Path() + "photos/";
    QDir().mkpath(folder);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(ShapesImage(900 + quint32(i)).save(folder + QStringLiteral("img%1.png").arg(i)));
    ASSERT_TRUE(ShapesImage(7).save(folder + "a.png"));
    ASSERT_TRUE(QFile::copy(folder + "a.png", folder + "a copy.png"));
    form->PickFolders = [folder](const QString&) { return QStringList{folder}; };
    QTest::mouseClick(form->findChild<QPushButton*>("AddFolderButton"), Qt::LeftButton);
    QTest::mouseClick(form->findChild<QToolButton*>("StartScanToolButton"), Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return !form->ScanRunning() && form->ActionStartScan->isEnabled(); }));

    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n---\n").toStdString();
    ASSERT_EQ(Finder->Groups.size(), 1u);
    EXPECT_TRUE(QFileInfo(CacheFileName(QStringLiteral("Default"), QStringLiteral(".idx"))).size() > 0);
    EXPECT_TRUE(QFileInfo(CacheFileName(QStringLiteral("Default"), QStringLiteral(".dat"))).size() > 0);
    EXPECT_TRUE(CacheFileName(QStringLiteral("Default"), QStringLiteral(".idx")).startsWith(expectedCache));
    for (const QString& made : {home.Path() + ".local", home.Path() + ".local/share"})
        EXPECT_EQ(ModeOf(made) & 0777, 0700u) << made.toStdString();

    // The checked copy goes to the trash, which does not exist yet either.
    auto* box = form->findChild<TFileActionBox*>("FileActionBox");
    ASSERT_NE(box, nullptr);
    box->PerformActionComboBox->setCurrentIndex(0);
    PerformAnsweringYes(*box);

    const QString trash = home.Path() + ".local/share/Trash/";
    const QStringList trashed = QDir(trash + "files").entryList(QDir::Files);
    ASSERT_EQ(trashed.size(), 1) << boxes.join("\n---\n").toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 5);
    EXPECT_FALSE(QFileInfo::exists(folder + trashed[0]));
    QFile info(trash + "info/" + trashed[0] + ".trashinfo");
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    EXPECT_TRUE(text.startsWith("[Trash Info]\nPath=")) << text.toStdString();
    EXPECT_TRUE(text.contains(QFile::encodeName(folder + trashed[0]).toPercentEncoding("/")))
        << text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/files"));
    EXPECT_FALSE(QFileInfo::exists(QDir::currentPath() + "/info"));
}

TEST_F(MainFormFreshAccountTest, OptionsDefaultNamesTheDefaultFolderAndAFolderThatCannotBeMadeSaysWhy)
{
    TOptionsForm options(form.get());
    options.findChild<QLineEdit*>("CacheFolder")->clear();
    options.findChild<QPushButton*>("DefaultButton")->click();
    EXPECT_EQ(options.findChild<QLineEdit*>("CacheFolder")->text(),
              home.Path() + ".local/share/Quorvane/KELDA/");
    EXPECT_EQ(DefaultCacheFolder(), home.Path() + ".local/share/Quorvane/KELDA/");

    QFile plain(home.Path() + "plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString unmakeable = home.Path() + "plain/cache/";
    EXPECT_FALSE(form->EnsureCacheFolder(unmakeable));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Cannot create cache folder: " + unmakeable)) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("Not a directory")) << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("Success")) << boxes[0].toStdString();
}

// The first child below iface, depth first, with the role and name.
QAccessibleInterface* FindAccessible(QAccessibleInterface* iface, QAccessible::Role role, const QString& name)
{
    if (!iface)
        return nullptr;
    if (iface->role() == role && iface->text(QAccessible::Name) == name)
        return iface;
    for (int i = 0; i < iface->childCount(); ++i)
        if (QAccessibleInterface* found = FindAccessible(iface->child(i), role, name))
            return found;
    return nullptr;
}

// As a screen reader would: Add Folder, the path typed into "Folder:" and OK, with nothing
// selected in the tree of a home that has no picture folders yet.
TEST_F(MainFormFreshAccountTest, AddFolderTakesAPathTypedThroughTheAccessibilityTree)
{
    QAccessible::setActive(true);
    const QString folder = home.Path() + "Pictures/2019/";
    ASSERT_TRUE(QDir().mkpath(folder));
    bool typed = false;
    bool refused = false;
    QString okState;
    QTimer timer;
    WhenModal(timer, [&](QWidget* modal) {
        auto* picker = qobject_cast<TBrowseForFoldersForm*>(modal);
        if (!picker)
            return false;
        EXPECT_TRUE(picker->SelectedPath().isEmpty());
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(picker);
        QAccessibleInterface* edit = FindAccessible(dialog, QAccessible::EditableText, "Folder:");
        QAccessibleInterface* ok = FindAccessible(dialog, QAccessible::Button, "OK");
        if (!edit || !edit->editableTextInterface() || !ok || !ok->actionInterface()) {
            ADD_FAILURE() << "no \"Folder:\" box or OK button in the accessibility tree";
            picker->reject();
            return true;
        }
        edit->editableTextInterface()->insertText(0, "~/Pictures/2019");
        typed = true;
        okState = ok->state().disabled ? "disabled" : "enabled";
        if (ok->state().disabled) {
            picker->reject();
            return true;
        }
        // Runs after the dialog's own handler: a dialog still open refused the folder.
        QObject::connect(picker->OKButton, &QPushButton::clicked, picker, [picker, &refused] {
            if (picker->isVisible()) {
                refused = true;
                picker->reject();
            }
        });
        ok->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return true;
    });
    QAccessibleInterface* add = QAccessible::queryAccessibleInterface(form->AddFolderButton);
    ASSERT_NE(add, nullptr);
    ASSERT_NE(add->actionInterface(), nullptr);
    add->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(WaitFor([&] { return typed && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(okState, "enabled");
    EXPECT_FALSE(refused) << boxes.join("\n").toStdString();
    ASSERT_EQ(Finder->Folders.size(), 1u);
    EXPECT_EQ(Finder->Folders[0].Path, folder);
    QAccessible::setActive(false);
}

} // namespace
