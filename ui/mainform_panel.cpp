// The main window's right-hand side: the cache list, the folder list and the scan options.
#include "ui/mainform.h"

#include "core/fileutils.h"
#include "core/findfile.h"
#include "core/messageboxes.h"
#include "core/project.h"
#include "core/pyxfinder.h"
#include "core/settings.h"
#include "platform/posixfiles.h"
#include "ui/autocheckpanel.h"
#include "ui/dupgrid.h"
#include "ui/dupgridmodel.h"
#include "ui/folderlistmodel.h"

#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <cerrno>
#include <cstring>

namespace {
// Fills and handles the right-hand controls, and writes the user's choices into Settings, the
// current project and the folder list. The cache box starts with two fixed entries, so real caches
// begin at index 2, and the literal 2 in the index tests here and in SelectProjectCache depends on
// that. Handlers return early while the objects they need do not exist yet. Where code refills a
// control itself, it blocks the control's signals, so that a half-built state is not stored as if
// the user had chosen it.
constexpr int NoCacheIndex = 0;
constexpr int NewCacheIndex = 1;
} // namespace

// Builds the path of one cache file for the current precision level: name "Photos" at level 2 with
// ".idx" gives "Photos_2.idx". The folder is prepended as it stands, so CacheFolder has to end
// with a separator.
QString CacheFileName(const QString& name, const QString& extension)
{
    return Settings->CacheFolder + name + QLatin1Char('_') + QString::number(int(Settings->PrecisionLevel)) +
           extension;
}

// Rebuilds the cache box from the index files on disk, then selects the configured cache. It
// borrows the shared FileFinder, so each setting that could carry over from a scan is reset first
// and the scan setup is put back at the end.
void TMainForm::FillCacheList()
{
    // A flat run of the enumerator over the cache folder, collecting the index files.
    FileFinder->Recurse = false;
    FileFinder->Filters = QStringList{QStringLiteral("*.idx")};
    FileFinder->Directory = Settings->CacheFolder;
    FileFinder->Folders.clear();
    FileFinder->Filter = nullptr;
    FileFinder->OnNewPath = nullptr;
    FileFinder->OnNewFileEvent = nullptr;
    FileFinder->Files.clear();
    if (!Settings->CacheFolder.isEmpty()) {
        MakeFolderPath(Settings->CacheFolder);
        if (QFileInfo(Settings->CacheFolder).isDir())
            FileFinder->Execute();
    }

    {
        // Clearing and refilling moves the current index. A slot that reacted to this, such as
        // DBComboBoxChange, would overwrite the stored cache name before it is looked up below.
        const QSignalBlocker blocker(DBComboBox);
        DBComboBox->clear();
        DBComboBox->addItem(QStringLiteral("< No Cache >"));
        DBComboBox->addItem(QStringLiteral("< New Cache >"));
        if (Settings->CacheName.isEmpty())
            DBComboBox->setCurrentIndex(NoCacheIndex);
        for (const QString& file : FileFinder->Files) {
            const QFileInfo info(file);
            const QString dat =
                info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".dat");
            // A cache needs both halves, so an index without its data file is not offered.
            if (!QFileInfo::exists(dat))
                continue;
            // Drops the two-character level suffix that CacheFileName appends, so "Photos_2"
            // becomes "Photos". The min keeps the count within a shorter name, which then ends up
            // empty and is skipped.
            const QString name =
                info.completeBaseName().chopped(std::min<qsizetype>(2, info.completeBaseName().size()));
            // One cache may exist at several precision levels; "Photos_1" and "Photos_2" both
            // reduce to "Photos", which is listed once.
            if (!name.isEmpty() && DBComboBox->findText(name, Qt::MatchExactly) < 0)
                DBComboBox->addItem(name);
        }
        if (DBComboBox->findText(QStringLiteral("Default"), Qt::MatchExactly) < 0)
            DBComboBox->addItem(QStringLiteral("Default"));
        if (!Settings->CacheName.isEmpty()) {
            const int index = DBComboBox->findText(Settings->CacheName, Qt::MatchExactly);
            // findText gives -1 for a name that is not listed, and 0 or 1 would be a fixed entry,
            // so each of these falls back to "Default", which was added above if no file supplied
            // it.
            if (index < 2) {
                DBComboBox->setCurrentIndex(
                    DBComboBox->findText(QStringLiteral("Default"), Qt::MatchExactly));
                m_project->CacheName = QStringLiteral("Default");
            } else {
                DBComboBox->setCurrentIndex(index);
                m_project->CacheName = Settings->CacheName;
            }
        }
    }

    // Back to the scan setup: recursion on, the masks from the settings, and no index files left
    // in the result list.
    FileFinder->Recurse = true;
    Settings->FillMasks(FileFinder->Filters);
    FileFinder->Files.clear();
}

// Copies the selected cache to both the project and the settings; either fixed entry is stored as
// an empty name. ActionNewScanExecute and SelectProjectCache also call it directly, after they
// replace the project.
void TMainForm::DBComboBoxChange()
{
    if (!Settings || !m_project)
        return;
    const int index = DBComboBox->currentIndex();
    const QString name = index >= 2 ? DBComboBox->currentText() : QString();
    m_project->CacheName = name;
    Settings->CacheName = name;
}

void TMainForm::DeleteCacheButtonClick()
{
    const int index = DBComboBox->currentIndex();
    if (index < 2 || !Settings)
        return;
    const QString name = DBComboBox->currentText();
    if (!ConfirmBox(QStringLiteral("Do you want to delete cache ") + name + QStringLiteral("?")))
        return;
    QStringList failed;
    // Both files are tried even if the first cannot be removed, and a file that is already absent
    // counts as deleted.
    for (const QString& extension : {QStringLiteral(".idx"), QStringLiteral(".dat")}) {
        const QString file = CacheFileName(name, extension);
        QFile cacheFile(file);
        if (cacheFile.exists() && !cacheFile.remove())
            failed << file + QStringLiteral(" (") + cacheFile.errorString() + QLatin1Char(')');
    }
    if (!failed.isEmpty()) {
        // A cache whose files are still there stays listed, so the user sees it was not deleted.
        ErrorBox(QStringLiteral("Cache ") + name + QStringLiteral(" could not be deleted:\r\n") +
                 failed.join(QStringLiteral("\r\n")));
        return;
    }
    {
        // With signals blocked no handler sees the new selection, so the project's cache name is
        // set by hand below.
        const QSignalBlocker blocker(DBComboBox);
        DBComboBox->removeItem(index);
        // Fewer than three entries means that just the two fixed ones are left; otherwise the last
        // cache in the box is selected.
        if (DBComboBox->count() < 3) {
            DBComboBox->setCurrentIndex(NewCacheIndex);
            m_project->CacheName.clear();
        } else {
            DBComboBox->setCurrentIndex(DBComboBox->count() - 1);
            m_project->CacheName = DBComboBox->currentText();
        }
    }
}

// Returns true if the folder exists or could be created; otherwise it shows the reason and returns
// false. A blank path is reported as ENOENT without trying to create anything.
bool TMainForm::EnsureCacheFolder(const QString& folder)
{
    const QString trimmed = folder.trimmed();
    if (!trimmed.isEmpty() && QFileInfo(trimmed).isDir())
        return true;
    const int error = trimmed.isEmpty() ? ENOENT : MakeFolderPath(trimmed);
    if (error == 0)
        return true;
    ErrorBox(QStringLiteral("Cannot create cache folder: ") + folder + QStringLiteral("\r\n") +
             QStringLiteral(
                 "Please go to Options and set a valid path and make sure that the user account used to "
                 "start KELDA has sufficient privileges to write in it.") +
             QStringLiteral("\r\n") +
             QStringLiteral(
                 "Note that a local Administrator account may not necessarily have sufficient privileges "
                 "to access a network location or a path on external drive created on another machine "
                 "or by other user.") +
             QStringLiteral("\r\n") +
             QStringLiteral("This means that running KELDA as Administrator does not imply that it will have "
                            "access to all locations.") +
             QStringLiteral("\r\n\r\n") + QStringLiteral("Error : 0x") +
             QStringLiteral("%1").arg(error, 2, 16, QLatin1Char('0')).toUpper() + QStringLiteral(" - ") +
             QString::fromLocal8Bit(std::strerror(error)));
    return false;
}

// The row number is cast straight to the enum, so the order of the box's entries must match
// TAfterScanAction. An index of -1, meaning no selection, is ignored.
void TMainForm::AfterScanChange()
{
    if (Settings && AfterScan->currentIndex() >= 0)
        Settings->AfterScan = TAfterScanAction(AfterScan->currentIndex());
}

// Stores the method and adapts the controls that depend on it. Rows are used as TFindMode values,
// so the box's order must follow that enum.
void TMainForm::CompareMethodChange()
{
    const int method = CompareMethod->currentIndex();
    if (method < 0 || method > fmExifTag || !Settings)
        return;
    Settings->FindMode = TFindMode(method);
    DBComboBox->setEnabled(method == fmVisualCompare);
    DeleteCacheButton->setEnabled(method == fmVisualCompare);
    {
        // The spin box serves two settings. Unblocked, going from 95% similarity to the 0 to 60
        // second range would clamp the value to 60, and SimilaritySpinEditChange could save that
        // as the duration.
        const QSignalBlocker blocker(SimilaritySpinEdit);
        if (method == fmExifDateTime) {
            SimilaritySpinEdit->setDecimals(0);
            SimilaritySpinEdit->setSingleStep(1);
            SimilaritySpinEdit->setRange(0, 60);
            SimilaritySpinEdit->setValue(Settings->Duration);
            SimilarityLabel->setText(QStringLiteral("Difference:"));
            SimilarityUnitLabel->setText(QStringLiteral("second(s)"));
        } else {
            SimilaritySpinEdit->setDecimals(1);
            SimilaritySpinEdit->setRange(0, 100);
            SimilaritySpinEdit->setSingleStep(0.1);
            SimilaritySpinEdit->setValue(Settings->Similarity);
            // A stored similarity below 50 is displayed as 50, while the setting keeps its value
            // until the user edits the box.
            SimilaritySpinEdit->setMinimum(50);
            SimilarityLabel->setText(QStringLiteral("Similarity:"));
            SimilarityUnitLabel->setText(QStringLiteral("% (or above)"));
        }
        SimilaritySpinEdit->setEnabled(method == fmVisualCompare || method == fmExifDateTime ||
                                       method == fmExifTag);
    }
    if (method == fmExifTag) {
        const QSignalBlocker blocker(TagNames);
        // Looked up by the tag index held as item data, not by row; an unknown tag leaves the
        // selection as it is.
        const int index = TagNames->findData(Settings->EXIFTagIndex);
        if (index >= 0)
            TagNames->setCurrentIndex(index);
    }
    TagNames->setEnabled(method == fmExifTag);
    // Identical files accept just these five auto-check rules. Any other is replaced in the
    // settings before the panel syncs from them, and it is not restored when the method changes
    // again.
    if (method == fmIdenticalFiles) {
        const TAutoCheckType rule = Settings->AutoCheckType;
        if (rule != acNone && rule != acOlderDates && rule != acNewerDates && rule != acLongerFileNames &&
            rule != acShorterFileNames)
            Settings->AutoCheckType = acOlderDates;
    }
    if (AutoCheckPanel)
        AutoCheckPanel->SyncFromSettings();
    // The date column's caption follows the method ("EXIF Date/Time" for the EXIF dates).
    if (DupGrid && DupGrid->Model())
        emit DupGrid->Model()->headerDataChanged(Qt::Horizontal, dgcDateTime, dgcDateTime);
}

void TMainForm::SimilaritySpinEditChange()
{
    if (!Settings)
        return;
    const int method = CompareMethod->currentIndex();
    if (method == fmVisualCompare || method == fmExifTag)
        Settings->Similarity = float(SimilaritySpinEdit->value());
    else if (method == fmExifDateTime)
        Settings->Duration = std::int32_t(SimilaritySpinEdit->value());
}

void TMainForm::AddFoldersToList(const QStringList& folders)
{
    // Holds the row returned for the latest non-empty folder, which is then selected and scrolled
    // into view. If nothing was added it stays -1 and the selection is untouched.
    int lastRow = -1;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        lastRow = FoldersModel->AddFolder(IncludeTrailingPathDelimiter(folder));
    }
    if (lastRow >= 0) {
        FoldersGrid->selectRow(lastRow);
        FoldersGrid->scrollTo(FoldersModel->index(lastRow, 2));
    }
}

void TMainForm::AddFolderButtonClick()
{
    if (!Finder || !Settings)
        return;
    QString start;
    if (!Finder->Folders.empty())
        start = Finder->Folders.back().Path;
    // The last picked folder wins if it still exists; otherwise the picker starts at the last
    // folder in the list, or with an empty path when there is none.
    if (!Settings->LastFolder.isEmpty() && QFileInfo(Settings->LastFolder).isDir())
        start = Settings->LastFolder;
    const QStringList chosen = PickFolders(start);
    if (chosen.isEmpty())
        return;
    AddFoldersToList(chosen);
    Settings->LastFolder = IncludeTrailingPathDelimiter(chosen.last());
}

void TMainForm::RemoveFolderButtonClick()
{
    const QModelIndexList selected = FoldersGrid->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // Row numbers are copied out before the removal, since model indexes do not stay valid once
    // rows go.
    std::vector<int> rows;
    for (const QModelIndex& index : selected)
        rows.push_back(index.row());
    const int first = *std::min_element(rows.begin(), rows.end());
    FoldersModel->RemoveFolderRows(rows);
    FoldersGrid->clearSelection();
    const int count = FoldersModel->rowCount();
    // Keeps the selection near the removed rows: taking rows 3 and 4 out of five leaves three, so
    // min(3, 2) selects row 2.
    if (count > 0)
        FoldersGrid->selectRow(std::min(first, count - 1));
}

void TMainForm::SetFolderFlag(std::uint32_t flag, bool on)
{
    for (const QModelIndex& index : FoldersGrid->selectionModel()->selectedRows())
        FoldersModel->SetFlag(index.row(), flag, on);
}

// Clicking the header of column 0 or 1 switches that column's flag for the whole list.
void TMainForm::FoldersGridHeaderClick(int column)
{
    if ((column != 0 && column != 1) || !Finder || Finder->Folders.empty())
        return;
    FoldersGrid->clearSelection();
    const std::uint32_t flag = column == 0 ? FolderFlagExcludeFromAutoCheck : FolderFlagDisableSelfScan;
    const auto& folders = Finder->Folders;
    const bool last = (folders.back().Flags & flag) != 0;
    bool allAgree = true;
    // The first row does not count: the rows from the second to the last decide.
    for (size_t i = 1; i < folders.size(); ++i)
        allAgree = allAgree && ((folders[i].Flags & flag) != 0) == last;
    // If the deciding rows agree, the flag is inverted for all rows; if they are mixed, it is set
    // everywhere. Off, on, on turns all off, while on, on, off turns all on. A single folder is
    // simply toggled.
    const bool value = allAgree ? !last : true;
    for (int row = 0; row < int(folders.size()); ++row)
        FoldersModel->SetFlag(row, flag, value);
}
