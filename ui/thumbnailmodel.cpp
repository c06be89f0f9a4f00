// The multi-preview's model and its thumbnail cache.
#include "ui/thumbnailmodel.h"

#include <QApplication>
#include <QStyle>

// Thumbnails are made on demand: data answers from m_cache or m_failures, and otherwise queues the
// file with the loader and returns a placeholder icon. Arrived stores the result and signals the
// matching rows, which makes the view ask again. SetMembers and SetOptions raise m_generation, and
// results carrying another number are dropped. Cached pictures survive a change of group but not a
// change of options.
TThumbnailModel::TThumbnailModel(QObject* parent)
    : QAbstractListModel(parent), m_loadingIcon(QApplication::style()->standardIcon(QStyle::SP_FileIcon)),
      m_failedIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning))
{
    connect(&m_loader, &TThumbnailLoader::Loaded, this, &TThumbnailModel::Arrived, Qt::QueuedConnection);
}

void TThumbnailModel::SetMembers(std::int32_t groupId, const QVector<TThumbnailItem>& items)
{
    beginResetModel();
    // If generation 4 is current, this makes it 5: queued requests of 4 are removed, and one
    // already being decoded is turned away in Arrived.
    ++m_generation;
    m_loader.DropOlderThan(m_generation);
    // Has to be emptied along with the queue. A name left here would count as still on its way,
    // and a file present in both groups would keep its placeholder.
    m_requested.clear();
    // Forgetting the failures gives a file that could not be decoded another try when its group is
    // shown again.
    m_failures.clear();
    m_items = items;
    m_groupId = groupId;
    endResetModel();
}

void TThumbnailModel::Clear()
{
    SetMembers(-1, {});
}

// Order counts: the same names in another sequence are a different set of rows.
bool TThumbnailModel::SameMembers(std::int32_t groupId, const QStringList& fullNames) const
{
    if (groupId != m_groupId || fullNames.size() != m_items.size())
        return false;
    for (int row = 0; row < m_items.size(); ++row)
        if (m_items[row].FullName != fullNames[row])
            return false;
    return true;
}

void TThumbnailModel::SetChecked(int row, bool checked)
{
    // A row outside the list is ignored, and an unchanged value emits nothing.
    if (row < 0 || row >= m_items.size() || m_items[row].Checked == checked)
        return;
    m_items[row].Checked = checked;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::CheckStateRole});
}

void TThumbnailModel::SetOptions(bool useExifThumbnails, bool adjustOrientation)
{
    if (useExifThumbnails == m_useExifThumbnails && adjustOrientation == m_adjustOrientation)
        return;
    m_useExifThumbnails = useExifThumbnails;
    m_adjustOrientation = adjustOrientation;
    // Nothing made the old way is shown again: neither what is kept nor what is on its way.
    ++m_generation;
    m_loader.DropOlderThan(m_generation);
    m_requested.clear();
    m_failures.clear();
    // The cache is keyed by file name alone, so it could not tell pictures made with the old
    // options from new ones.
    m_cache.clear();
    // With no rows there is no valid first or last index to report.
    if (!m_items.isEmpty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1), {Qt::DecorationRole, Qt::ToolTipRole});
}

bool TThumbnailModel::HasThumbnail(int row) const
{
    return row >= 0 && row < m_items.size() && m_cache.contains(m_items[row].FullName);
}

std::shared_ptr<const TExifHeader> TThumbnailModel::Exif(int row) const
{
    if (row < 0 || row >= m_items.size())
        return nullptr;
    // Looking an entry up with object also marks it as recently used. The shared pointer returned
    // keeps the fields alive even if the cache later drops the entry.
    const TCached* cached = m_cache.object(m_items[row].FullName);
    return cached ? cached->Exif : nullptr;
}

bool TThumbnailModel::ThumbnailFailed(int row) const
{
    return row >= 0 && row < m_items.size() && m_failures.contains(m_items[row].FullName);
}

int TThumbnailModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant TThumbnailModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TThumbnailItem& item = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return item.FileName;
    case Qt::CheckStateRole:
        return item.Checked ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
        // The cache is asked first, then the failures, so a file is requested only when neither
        // knows it. The pixmap is copied into the returned value, as the cache may delete its
        // entry later.
        if (const TCached* cached = m_cache.object(item.FullName))
            return cached->Pixmap;
        if (m_failures.contains(item.FullName))
            return m_failedIcon;
        RequestThumbnail(item.FullName);
        return m_loadingIcon;
    case Qt::ToolTipRole:
        if (auto failure = m_failures.constFind(item.FullName); failure != m_failures.constEnd())
            return failure.value();
        return {};
    // No size hint: the view's delegate sizes each cell to hold the thumbnail and its name.
    default:
        return {};
    }
}

bool TThumbnailModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    TThumbnailItem& item = m_items[index.row()];
    // The view is told only of a real change, but CheckToggled below is emitted for every accepted
    // call, even one that sets the value the row already has.
    if (item.Checked != checked) {
        item.Checked = checked;
        emit dataChanged(index, index, {Qt::CheckStateRole});
    }
    emit CheckToggled(index.row(), checked);
    return true;
}

Qt::ItemFlags TThumbnailModel::flags(const QModelIndex& index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

void TThumbnailModel::RequestThumbnail(const QString& fullName) const
{
    // A view may ask for the same decoration at each repaint while the file waits; only the first
    // call queues it. The set is mutable because data, which leads here, is const.
    if (m_requested.contains(fullName))
        return;
    m_requested.insert(fullName);
    TThumbnailRequest request;
    request.FileName = fullName;
    request.Generation = m_generation;
    request.Size = QSize(ThumbnailWidth, ThumbnailHeight);
    request.UseExifThumbnail = m_useExifThumbnails;
    request.AdjustOrientation = m_adjustOrientation;
    m_loader.Request(request);
}

void TThumbnailModel::Arrived(const TThumbnailResult& result)
{
    result.HandOver.Receive();
    // The name is deliberately left in m_requested here: it may belong to a newer request for the
    // same file that is still on its way.
    if (result.Generation != m_generation)
        return;
    // Once cached it is no longer asked for; should the cache drop it, it is asked again.
    m_requested.remove(result.FileName);
    // The cache takes ownership of the new entry. Each one costs 1, so with a limit of 200 the
    // 201st pushes out the least recently used.
    if (result.Ok)
        m_cache.insert(result.FileName, new TCached{QPixmap::fromImage(result.Image), result.Exif});
    else
        m_failures.insert(result.FileName, result.Error.isEmpty()
                                               ? QStringLiteral("The file cannot be decoded.")
                                               : result.Error);
    // The result carries a file name and no row, so the list is searched, to the end, and every
    // row showing that file is refreshed.
    for (int row = 0; row < m_items.size(); ++row)
        if (m_items[row].FullName == result.FileName) {
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed, {Qt::DecorationRole, Qt::ToolTipRole});
            emit ThumbnailReady(row);
        }
}
