// The folders-to-scan list as a table.
#include "ui/folderlistmodel.h"

#include "core/apptexts.h"
#include "core/fileutils.h"
#include "core/pyxfinder.h"
#include "ui/appicons.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {
constexpr int ColumnCount = 3;
const char* const HeaderIcons[ColumnCount] = {"P_AUTO", "P_COMPFOLD", "P_ADD_FOLDER"};
// Indexed by column, so the order must match the two check box columns; column 2, the path, has no
// flag.
constexpr std::uint32_t ColumnFlags[2] = {FolderFlagExcludeFromAutoCheck, FolderFlagDisableSelfScan};
} // namespace

TFolderListModel::TFolderListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The model keeps the pointer and does not own the vector, which must outlive it or be replaced
// here first. Null shows an empty table.
void TFolderListModel::SetFolders(std::vector<TFolderEntry>* folders)
{
    beginResetModel();
    m_folders = folders;
    endResetModel();
}

// For changes made to the vector behind the model's back: the reset makes the views read
// everything again.
void TFolderListModel::Reload()
{
    beginResetModel();
    endResetModel();
}

// Compares with the trailing delimiter added, so "/a/b" finds "/a/b/". The match is exact and
// case-sensitive, and relies on stored paths ending in the delimiter.
int TFolderListModel::FindFolder(const QString& folder) const
{
    if (!m_folders)
        return -1;
    const QString path = IncludeTrailingPathDelimiter(folder);
    for (size_t i = 0; i < m_folders->size(); ++i)
        if ((*m_folders)[i].Path == path)
            return int(i);
    return -1;
}

int TFolderListModel::AddFolder(const QString& folder)
{
    if (!m_folders || folder.isEmpty())
        return -1;
    // A folder already listed is not added twice; the caller gets its existing row, so a valid
    // result does not mean a new one.
    const int found = FindFolder(folder);
    if (found >= 0)
        return found;
    const int row = int(m_folders->size());
    beginInsertRows({}, row, row);
    m_folders->push_back({IncludeTrailingPathDelimiter(folder), 0});
    endInsertRows();
    return row;
}

void TFolderListModel::RemoveFolderRows(std::vector<int> rows)
{
    if (!m_folders)
        return;
    // Sorted and freed of duplicates: {3, 1, 3} becomes {1, 3}, removed as 3, then 1. A repeated 3
    // would also take the row that had moved up into its place.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // From the last to the first, so that the indexes still to come stay valid.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const int row = *it;
        if (row < 0 || row >= int(m_folders->size()))
            continue;
        beginRemoveRows({}, row, row);
        m_folders->erase(m_folders->begin() + row);
        endRemoveRows();
    }
}

void TFolderListModel::SetFlag(int row, std::uint32_t flag, bool on)
{
    if (!m_folders || row < 0 || row >= int(m_folders->size()))
        return;
    std::uint32_t& flags = (*m_folders)[size_t(row)].Flags;
    const std::uint32_t changed = on ? (flags | flag) : (flags & ~flag);
    // No change, no signal, so setting the same state again does not repaint.
    if (changed == flags)
        return;
    flags = changed;
    // Expects one of the two column flags: anything other than the first is reported as column 1.
    const int column = flag == FolderFlagExcludeFromAutoCheck ? 0 : 1;
    emit dataChanged(index(row, column), index(row, column), {Qt::CheckStateRole});
}

int TFolderListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells in a flat table have no children.
    return parent.isValid() || !m_folders ? 0 : int(m_folders->size());
}

int TFolderListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TFolderListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !m_folders)
        return {};
    const TFolderEntry& entry = (*m_folders)[size_t(index.row())];
    if (index.column() == 2) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
            return entry.Path;
        return {};
    }
    if (role == Qt::CheckStateRole)
        return (entry.Flags & ColumnFlags[index.column()]) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool TFolderListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !m_folders || index.column() > 1 ||
        role != Qt::CheckStateRole)
        return false;
    // Anything but Checked, a partial check included, clears the flag. The result is true even if
    // the flag already had that state.
    SetFlag(index.row(), ColumnFlags[index.column()], value.toInt() == Qt::Checked);
    return true;
}

QVariant TFolderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole && section == 2)
        return QStringLiteral(" Folder (Drag&Drop Folders Here)");
    if (role == Qt::DecorationRole)
        return AppIcon(QString::fromLatin1(HeaderIcons[section]));
    // The hints separate their lines with carriage returns, which are turned into the line feeds a
    // tooltip breaks at.
    if (role == Qt::ToolTipRole)
        return QString(FolderListHints[section]).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return {};
}

Qt::ItemFlags TFolderListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Without this flag the views would draw the boxes but not let the user toggle them.
    if (index.column() < 2)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Keeps local directories only: dropping /photos and /photos/a.jpg gives just "/photos/". Repeats
// are not filtered here, since AddFolder already catches them.
QStringList TFolderListModel::DroppedFolders(const QMimeData* data)
{
    QStringList folders;
    if (!data || !data->hasUrls())
        return folders;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        if (info.isDir())
            folders << IncludeTrailingPathDelimiter(info.absoluteFilePath());
    }
    return folders;
}
