/*
 * Builds the dialog, gathers one source folder and a list of targets, and on OK turns them into
 * Finder's folder list. Folders are picked through the BrowseFolder and PickFolders members, which
 * the constructor fills with the real pickers and which can be replaced afterwards. Paths are
 * compared in the form cleanFolder gives them. OKButtonClick makes all its checks before it
 * touches Finder, so a refused OK leaves the previous list as it was.
 */
#include "ui/comparefoldersform.h"

#include "core/fileutils.h"
#include "core/messageboxes.h"
#include "core/pyxfinder.h"
#include "ui/browseforfoldersform.h"
#include "ui/folderbrowser.h"
#include "ui/ruleedits.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool isFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The folder as the scan sees it: absolute, without "." or "..", ending in "/". A folder typed
// as "./x" or "x/../y" is compared in this form, so that none slips past the subfolder test.
QString cleanFolder(const QString& path)
{
    // A relative path is resolved against the current directory, and cleanPath drops a trailing
    // slash, so the delimiter has to be added last. "/data/x/../y" becomes "/data/y/".
    return IncludeTrailingPathDelimiter(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

// Either lies in the other, as whole folder names; a folder lies in itself.
bool nested(const QString& a, const QString& b)
{
    const QString first = cleanFolder(a);
    const QString second = cleanFolder(b);
    return IsInFolder(first, second) || IsInFolder(second, first);
}

} // namespace

TCompareFoldersForm::TCompareFoldersForm(QWidget* parent) : TFixedDialog(parent, MainHelpContext)
{
    setObjectName(QStringLiteral("CompareFoldersForm"));
    setWindowTitle(QStringLiteral("Compare Folders"));
    BrowseFolder = [](const QString& caption, const QString& start) {
        return ::BrowseForFolder(caption, 0, start);
    };
    PickFolders = [this](const QString& start) { return TBrowseForFoldersForm::PickFolders(this, start); };

    m_source = NewEdit(this, "SourceFolder");
    m_source->setMinimumWidth(380);
    auto* browseSource = NewButton(this, "BrowseSource", QStringLiteral("Browse..."));
    m_targets = NewListBox(this, "TargetFolders", true);
    auto* browseTarget = NewButton(this, "BrowseTarget", QStringLiteral("Add..."));
    auto* remove = NewButton(this, "RemoveButton", QStringLiteral("Remove"));
    auto* clear = NewButton(this, "ClearButton", QStringLiteral("Clear List"));
    auto* ok = NewButton(this, "OKButton", QStringLiteral("OK"));
    auto* cancel = NewButton(this, "CancelButton", QStringLiteral("Cancel"));
    connect(browseSource, &QPushButton::clicked, this, &TCompareFoldersForm::BrowseSourceClick);
    connect(browseTarget, &QPushButton::clicked, this, &TCompareFoldersForm::BrowseTargetClick);
    connect(remove, &QPushButton::clicked, this, &TCompareFoldersForm::RemoveButtonClick);
    connect(clear, &QPushButton::clicked, this, &TCompareFoldersForm::ClearButtonClick);
    connect(ok, &QPushButton::clicked, this, &TCompareFoldersForm::OKButtonClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Source folder:"), this), 0, 0, 1, 2);
    grid->addWidget(m_source, 1, 0);
    grid->addWidget(browseSource, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Target folder(s):"), this), 2, 0, 1, 2);
    grid->addWidget(m_targets, 3, 0, 4, 1);
    grid->addWidget(browseTarget, 3, 1);
    grid->addWidget(remove, 4, 1);
    grid->addWidget(clear, 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
}

void TCompareFoldersForm::BrowseSourceClick()
{
    const QString chosen = BrowseFolder(QStringLiteral("Select source folder"), QString());
    // An empty answer means nothing was picked, and the source stays as it is.
    if (!chosen.isEmpty())
        m_source->setText(chosen);
}

void TCompareFoldersForm::BrowseTargetClick()
{
    const QString source = m_source->text().trimmed();
    // Each pick below is compared with the source, so there has to be a usable one before the
    // picker opens.
    if (!isFolder(source)) {
        ErrorBox(QStringLiteral("Select valid source folder first."), this);
        return;
    }
    const QString sourceFolder = cleanFolder(source);
    for (const QString& chosen : PickFolders(QString())) {
        if (chosen.isEmpty())
            continue;
        // Such a pick is passed over without a message. OKButtonClick tests again in both
        // directions, since the source can still be edited after targets were added.
        if (IsInFolder(cleanFolder(chosen), sourceFolder))
            continue;
        AddFolderItems(*m_targets, {IncludeTrailingPathDelimiter(chosen)});
    }
}

void TCompareFoldersForm::RemoveButtonClick()
{
    const QList<QListWidgetItem*> selected = m_targets->selectedItems();
    // Deleting a QListWidgetItem also takes it out of its list. That is fine in this loop because
    // selectedItems returned a separate list of pointers.
    for (QListWidgetItem* item : selected)
        delete item;
}

void TCompareFoldersForm::ClearButtonClick()
{
    m_targets->clear();
}

void TCompareFoldersForm::OKButtonClick()
{
    const QString source = m_source->text().trimmed();
    if (source.isEmpty() || m_targets->count() == 0) {
        ErrorBox(QStringLiteral("Please select source and target folders."), this);
        return;
    }
    if (!isFolder(source)) {
        ErrorBox(QStringLiteral("Source folder doesn't exist."), this);
        return;
    }
    const QStringList targets = ItemTexts(*m_targets);
    for (const QString& item : targets) {
        const QString target = IncludeTrailingPathDelimiter(item);
        // Targets are checked again although they came from a picker: the list outlives a single
        // showing of the dialog, and a folder may have been deleted since.
        if (!isFolder(target)) {
            ErrorBox(QStringLiteral("Target folder ") + target + QStringLiteral(" doesn't exist."), this);
            return;
        }
        // This also refuses a target equal to the source, as a folder counts as lying in itself.
        if (nested(source, target)) {
            ErrorBox(QStringLiteral("Source and target folders cannot be subfolders of each other."), this);
            return;
        }
    }

    // A typed relative source would mean a different folder to the scan than to the user.
    std::vector<TFolderEntry>& folders = Finder->Folders;
    folders.clear();
    // The source goes in first, and it alone carries flags; targets get 0.
    folders.push_back({cleanFolder(source), FolderFlagExcludeFromAutoCheck | FolderFlagDisableSelfScan});
    // Cleared on each OK, so that a duplicate from an earlier run isn't reported again.
    m_listedTarget.clear();
    for (const QString& item : targets) {
        const QString target = cleanFolder(item);
        // Compares cleaned paths, so different spellings of one folder meet here. Targets "/a/"
        // and "/a/../a/" both become "/a/": the first is added, the second is skipped and kept in
        // m_listedTarget. With several duplicates the last one stays.
        if (std::any_of(folders.begin(), folders.end(),
                        [&target](const TFolderEntry& e) { return e.Path == target; })) {
            m_listedTarget = target;
            continue;
        }
        folders.push_back({target, 0});
    }
    accept();
}
