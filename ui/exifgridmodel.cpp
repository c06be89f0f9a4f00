// The model of the "Image Information" grid and its copied text.
#include "ui/exifgridmodel.h"

#include "platform/exifreader.h"

#include <algorithm>

namespace {
constexpr int CopyNameWidth = 35;
}

TExifGridModel::TExifGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void TExifGridModel::Fill(const TExifHeader* exif)
{
    // The reset brackets the whole refill, so views drop their selection and indexes into the old
    // rows. Rows come back in field order even if the grid was sorted before.
    beginResetModel();
    m_rows.clear();
    if (exif && exif->HasExif)
        for (int index = 0; index < ExifFieldCount; ++index)
            if (const QString& value = exif->Fields[static_cast<std::size_t>(index)]; !value.isEmpty())
                m_rows.push_back({ExifFieldName(index), value});
    endResetModel();
}

void TExifGridModel::Clear()
{
    Fill(nullptr);
}

int TExifGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TExifGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant TExifGridModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != Qt::DisplayRole)
        return {};
    const TRow& row = m_rows[index.row()];
    return index.column() == 0 ? row.Name : row.Value;
}

QVariant TExifGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1)
        return {};
    return section == 0 ? QStringLiteral("Tag Name") : QStringLiteral("Value");
}

void TExifGridModel::sort(int column, Qt::SortOrder order)
{
    // Any other column leaves the rows as they are, including the -1 a view passes for no sorting.
    if (column != 0)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // moved gives the old row for each new one, newRowOf the reverse. For the names C, A, B
    // ascending, moved is 1, 2, 0 and newRowOf is 2, 0, 1.
    QVector<int> moved(m_rows.size());
    for (int i = 0; i < moved.size(); ++i)
        moved[i] = i;
    // Descending swaps the operands instead of reversing the result, so equal names keep their
    // order in both directions.
    std::stable_sort(moved.begin(), moved.end(), [&](int a, int b) {
        return order == Qt::AscendingOrder ? m_rows[a].Name < m_rows[b].Name
                                           : m_rows[b].Name < m_rows[a].Name;
    });
    QVector<TRow> sorted;
    QVector<int> newRowOf(m_rows.size());
    for (int i = 0; i < moved.size(); ++i) {
        sorted.push_back(m_rows[moved[i]]);
        newRowOf[moved[i]] = i;
    }
    m_rows = std::move(sorted);
    // Selections and the current cell hold persistent indexes that still carry old rows. They are
    // read after layoutAboutToBeChanged, since views may create some in response, and must be
    // moved before layoutChanged.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    for (const QModelIndex& index : before)
        after << this->index(newRowOf[index.row()], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString TExifGridModel::CopyText(const QList<int>& rows) const
{
    // A selection can list its rows in any order, hence the sorted copy. Rows out of range are
    // skipped below, and a row given twice is written twice.
    QList<int> ordered = rows;
    std::sort(ordered.begin(), ordered.end());
    QString text;
    for (int row : ordered)
        if (row >= 0 && row < m_rows.size())
            text += (m_rows[row].Name + QLatin1Char(':')).leftJustified(CopyNameWidth, QLatin1Char(' ')) +
                    m_rows[row].Value + QStringLiteral("\r\n");
    return text;
}
