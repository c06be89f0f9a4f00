// The rows of the results grid: one per member of every group, read from the engine's records.
#include "ui/dupgridmodel.h"

#include "core/filetimehelper.h"
#include "core/fileutils.h"
#include "core/imagetime.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/settings.h"

#include <QCollator>
#include <QFont>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <utility>

namespace {

// Looked up by column number, so the entries must stay in the order of TDupGridColumn. headerData
// reads them as Latin-1 and replaces Date/Time with its own caption in EXIF mode.
const char* const Captions[DupGridColumnCount] = {
    "", "File name", "Folder", "Dimensions", "File size", "Date/Time", "Similarity", "Group",
};

// Reduces a 64-bit difference to -1, 0 or 1. A plain cast to int could lose the high bits: a
// difference of 4294967296 would become 0 and read as equal.
template <typename T> int Sign(T value)
{
    return value < 0 ? -1 : value > 0 ? 1 : 0;
}

// A stored similarity of 0 ranks as 1.0, because SimilarityValue shows it as 100. Without this
// those rows would sort below the lowest real match.
double SortSimilarity(float similarity)
{
    return similarity == 0.0f ? 1.0 : static_cast<double>(similarity);
}

// The order of TFileTimeHelper::Compare without its calendar conversions, which would cost
// most of a big sort: times compare to the millisecond, and values the calendar cannot hold
// (negative ones) come after all others, by their raw value.
std::pair<int, std::int64_t> DateSortKey(TFileTime time)
{
    // The division drops the part below a millisecond, so 25,000 and 29,999 ticks both give 2 and
    // compare as equal. The leading 0 or 1 of the pair is compared first, which keeps negative
    // times behind the others.
    constexpr std::int64_t TicksPerMillisecond = 10'000;
    return time >= 0 ? std::pair<int, std::int64_t>(0, time / TicksPerMillisecond)
                     : std::pair<int, std::int64_t>(1, time);
}

// Many rows are dropped at once by a reset rather than range by range, which would move the
// rest of the rows once per range.
constexpr std::size_t MaxRemoveRanges = 64;

} // namespace

TDupGridModel::TDupGridModel(QObject* parent) : QAbstractTableModel(parent) {}

std::size_t TDupGridModel::BytesPerRow()
{
    return sizeof(TRow);
}

void TDupGridModel::SetEngine(TPyxFinder* finder, TSettings* settings)
{
    // The old rows point into the previous engine's records, so they go inside the same reset that
    // switches the pointers. The grid stays empty until Fill is called.
    beginResetModel();
    m_finder = finder;
    m_settings = settings;
    // Swapping with an empty temporary also gives the memory back, where clear() would keep the
    // capacity.
    std::vector<TRow>().swap(m_rows);
    endResetModel();
}

void TDupGridModel::Fill()
{
    beginResetModel();
    std::vector<TRow> rows;
    if (m_finder) {
        // Only a capacity hint: the rows come from the walk over the groups, and push_back grows
        // the vector if the count was too low.
        rows.reserve(static_cast<std::size_t>(m_finder->DuplicateFileCount()));
        std::int32_t band = 0;
        for (const auto& group : m_finder->Groups) {
            // Empty groups use up no band number, so neighbouring visible groups still alternate
            // in colour. Groups of 2, 0 and 3 images give the bands 0, 0, 1, 1, 1.
            if (group->Count() == 0)
                continue;
            for (TPyxImage* image : *group)
                rows.push_back({image, band});
            ++band;
        }
    }
    m_rows.swap(rows);
    // Remembered with the rows, so that changing the setting later does not alter how rows already
    // listed show their dates and similarities. Without settings the visual compare is assumed.
    m_fillMode = m_settings ? m_settings->FindMode : fmVisualCompare;
    endResetModel();
}

void TDupGridModel::Clear()
{
    beginResetModel();
    std::vector<TRow>().swap(m_rows);
    endResetModel();
}

int TDupGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TDupGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : DupGridColumnCount;
}

TPyxImage* TDupGridModel::ImageAt(int row) const
{
    // Any row number may be passed, including the -1 that RowOf returns. GroupAt, IsFirstMember,
    // RowColor and SetUserChecked rely on the null result instead of testing the range themselves.
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[static_cast<std::size_t>(row)].Image;
}

TPyxGroup* TDupGridModel::GroupAt(int row) const
{
    const TPyxImage* image = ImageAt(row);
    return image ? image->Group.load() : nullptr;
}

int TDupGridModel::RowOf(const TPyxImage* image) const
{
    if (!image)
        return -1;
    // A linear search by pointer, as the rows can be in any order after a sort. Calling it once
    // per row would make the cost quadratic.
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [&](const TRow& row) { return row.Image == image; });
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

// Asks the group for its member order, not the rows, so the answer for an image does not depend on
// how the grid is sorted.
bool TDupGridModel::IsFirstMember(int row) const
{
    const TPyxImage* image = ImageAt(row);
    const TPyxGroup* group = image ? image->Group.load() : nullptr;
    return group && group->Count() > 0 && group->Item(0) == image;
}

QColor TDupGridModel::BandColor(std::int32_t ordinal)
{
    return ordinal % 2 == 0 ? QColor(224, 224, 224) : QColor(204, 204, 221);
}

QColor TDupGridModel::RowColor(int row, bool sortedColumn) const
{
    const TPyxImage* image = ImageAt(row);
    if (!image)
        return {};
    // The band was fixed at the fill and travels with the row, so after a sort or a removal two
    // different groups with the same colour can end up next to each other.
    QColor color = BandColor(m_rows[static_cast<std::size_t>(row)].Band);
    // Darkens each channel to 240/256 of its value, rounded down: 224 becomes 210, and (204, 204,
    // 221) becomes (191, 191, 207).
    if (sortedColumn)
        color = QColor(240 * color.red() / 256, 240 * color.green() / 256, 240 * color.blue() / 256);
    // Mixed in after the darkening, so a sorted column stays darker on checked rows too. On an
    // unsorted even band, green goes from 224 to (25 * 128 + 230 * 224) / 256 = 213, while red and
    // blue go to 201.
    if (m_settings && m_settings->ShowUserCheckedColor && image->CheckState == icsUserChecked) {
        const QColor green(0, 128, 0);
        color = QColor((25 * green.red() + 230 * color.red()) / 256,
                       (25 * green.green() + 230 * color.green()) / 256,
                       (25 * green.blue() + 230 * color.blue()) / 256);
    }
    return color;
}

// Needs a valid row, which data has checked before calling. In EXIF mode the group's first member
// shows its own time and the others show their distance from it in seconds.
QString TDupGridModel::DateText(int row) const
{
    const TPyxImage& image = *m_rows[static_cast<std::size_t>(row)].Image;
    if (m_fillMode != fmExifDateTime)
        return TFileTimeHelper::ToLocalString(image.LastWriteTime);
    const QString own = ImageTimeText(image);
    if (own.isEmpty())
        return {};
    const TPyxGroup* group = image.Group.load();
    // An image without a group, or whose group is empty, serves as its own reference and so shows
    // its own time.
    const TPyxImage* first = group && group->Count() > 0 ? group->Item(0) : &image;
    const std::optional<std::int64_t> seconds =
        first == &image ? std::nullopt : SecondsBetweenImageTimes(image, *first);
    // Reached by the reference image itself and by images for which no difference could be worked
    // out.
    if (!seconds)
        return own;
    // Only the plus sign has to be added, as a negative number brings its own minus: 5 reads "+5
    // secs", -5 reads "-5 secs" and 0 reads "0 secs".
    return (*seconds > 0 ? QStringLiteral("+") : QString()) + QString::number(*seconds) +
           QStringLiteral(" secs");
}

int TDupGridModel::SimilarityValue(const TPyxImage& image) const
{
    // Only a visual compare shows the stored similarity; rows filled in any other mode read 100.
    if (m_fillMode != fmVisualCompare || image.Similarity == 0.0f)
        return 100;
    // Cut off, not rounded, so 0.999 shows as 99 and a value just under 1 does not pass for a full
    // match.
    return static_cast<int>(std::trunc(static_cast<double>(image.Similarity) * 100.0));
}

QVariant TDupGridModel::data(const QModelIndex& index, int role) const
{
    // Turns away invalid, out-of-range and foreign indexes, which keeps the unchecked access to
    // m_rows below within bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const int column = index.column();
    const TPyxImage& image = *m_rows[static_cast<std::size_t>(row)].Image;
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case dgcFileName:
            return image.FileName;
        case dgcFolder:
            return image.Path;
        case dgcDimensions:
            return QStringLiteral("%1x%2").arg(image.Width).arg(image.Height);
        case dgcFileSize:
            return ByteSizeText(image.FileSize);
        case dgcDateTime:
            return DateText(row);
        case dgcSimilarity:
            return QString::number(SimilarityValue(image));
        case dgcGroup: {
            const TPyxGroup* group = image.Group.load();
            return group ? group->ID : 0;
        }
        default:
            return {};
        }
    case Qt::CheckStateRole:
        if (column != dgcCheck)
            return {};
        // Every state other than unchecked shows a tick. What sets user-checked rows apart is the
        // colour from RowColor and the bold font below.
        return image.CheckState == icsUnchecked ? Qt::Unchecked : Qt::Checked;
    case SimilarityValueRole:
        return column == dgcSimilarity ? QVariant(SimilarityValue(image)) : QVariant();
    case Qt::BackgroundRole:
        return RowColor(row, column == m_sortColumn);
    case Qt::FontRole:
        // The range test depends on the column numbers running from file name to date/time without
        // a gap. The check box, similarity and group columns keep the normal font.
        if (m_settings && m_settings->ShowUserCheckedBold && image.CheckState == icsUserChecked &&
            column >= dgcFileName && column <= dgcDateTime) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::TextAlignmentRole:
        switch (column) {
        case dgcFileName:
        case dgcFolder:
            return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        case dgcFileSize:
        case dgcDateTime:
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return QVariant(Qt::AlignCenter);
        }
    default:
        return {};
    }
}

bool TDupGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        index.column() != dgcCheck || role != Qt::CheckStateRole)
        return false;
    // Any value other than Unchecked counts as checked, a partial check included.
    SetUserChecked(index.row(), value.toInt() != Qt::Unchecked);
    return true;
}

Qt::ItemFlags TDupGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == dgcCheck)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

QVariant TDupGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= DupGridColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole) {
        // Reads the current setting, not the mode of the last fill. Views ask for the caption
        // again after RefreshHeaders.
        if (section == dgcDateTime && m_settings && m_settings->FindMode == fmExifDateTime)
            return QStringLiteral("EXIF Date/Time");
        return QString::fromLatin1(Captions[section]);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignCenter);
    return {};
}

void TDupGridModel::SetUserChecked(int row, bool checked)
{
    TPyxImage* image = ImageAt(row);
    if (!image)
        return;
    image->CheckState = checked ? icsUserChecked : icsUnchecked;
    // The repaint is announced before UserCheckChanged, and both come after the record holds the
    // new state, so handlers of either signal read the new value.
    EmitRowChanged(row);
    emit UserCheckChanged(row);
}

void TDupGridModel::EmitRowChanged(int row)
{
    // Covers the whole row, since a check state can change the background of every cell and the
    // font of several, not just the box.
    emit dataChanged(index(row, 0), index(row, DupGridColumnCount - 1));
}

void TDupGridModel::RefreshCheckStates()
{
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, DupGridColumnCount - 1));
}

void TDupGridModel::SetSortColumn(int column)
{
    if (column == m_sortColumn)
        return;
    m_sortColumn = column;
    // Sorting by another column changes nothing but which cells are darkened, so only the
    // background role is reported. The test for rows avoids building an index for row -1.
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, DupGridColumnCount - 1), {Qt::BackgroundRole});
}

void TDupGridModel::RefreshHeaders()
{
    emit headerDataChanged(Qt::Horizontal, 0, DupGridColumnCount - 1);
}

void TDupGridModel::RemoveImages(const std::vector<const TPyxImage*>& images)
{
    std::vector<const TPyxImage*> gone(images);
    // Sorted by address so that each row needs only a binary search. The caller's list may be in
    // any order and hold duplicates.
    std::sort(gone.begin(), gone.end());
    auto isGone = [&](const TRow& row) { return std::binary_search(gone.begin(), gone.end(), row.Image); };

    // Contiguous ranges of rows to drop, first to last.
    std::vector<std::pair<int, int>> ranges;
    for (int row = 0; row < rowCount(); ++row) {
        if (!isGone(m_rows[static_cast<std::size_t>(row)]))
            continue;
        // Extends the last range when this row directly follows it: rows 2, 3, 4 and 7 give the
        // ranges (2, 4) and (7, 7), both ends included.
        if (!ranges.empty() && ranges.back().second == row - 1)
            ranges.back().second = row;
        else
            ranges.emplace_back(row, row);
    }
    if (ranges.empty())
        return;
    // A reset makes attached views drop their selection and current row, so a caller that wants to
    // keep them has to restore them afterwards.
    if (ranges.size() > MaxRemoveRanges) {
        beginResetModel();
        m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), isGone), m_rows.end());
        endResetModel();
        return;
    }
    // Works from the last range to the first, so the row numbers of the ranges still to come stay
    // right. Views may query the remaining rows between steps, so the image records must stay
    // alive until this method returns.
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
        beginRemoveRows(QModelIndex(), range->first, range->second);
        m_rows.erase(m_rows.begin() + range->first, m_rows.begin() + range->second + 1);
        endRemoveRows();
    }
}

void TDupGridModel::sort(int column, Qt::SortOrder order)
{
    // The check box column cannot be sorted. This method does not touch m_sortColumn either; the
    // darker column is set through SetSortColumn.
    if (column <= dgcCheck || column >= DupGridColumnCount || m_rows.size() < 2)
        return;

    // Ascending comparison of two row images; below 0 puts the first one first.
    std::function<int(std::size_t, std::size_t)> compare;
    // Declared outside the switch because the comparison made in the text case refers to it and
    // runs after that case has ended.
    std::vector<QCollatorSortKey> keys;
    const auto image = [this](std::size_t row) -> const TPyxImage& { return *m_rows[row].Image; };
    switch (column) {
    case dgcFileName:
    case dgcFolder: {
        // Sort keys made once per row: comparing them costs a byte compare, where the collator
        // would analyse both texts again in each of the n log n comparisons.
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        keys.reserve(m_rows.size());
        // Folded first: in the C locale the collator's keys would otherwise keep the case that
        // its comparison ignores.
        for (const TRow& row : m_rows)
            keys.push_back(collator.sortKey(
                (column == dgcFileName ? row.Image->FileName : row.Image->Path).toCaseFolded()));
        compare = [&keys](std::size_t l, std::size_t r) { return keys[l].compare(keys[r]); };
        break;
    }
    case dgcDimensions:
        // Orders by area, so 100x400 and 200x200 are equal. The product is taken in 64 bits
        // because 50000 by 50000 is already more than a 32-bit int holds.
        compare = [&](std::size_t l, std::size_t r) {
            return Sign(std::int64_t(image(l).Width) * image(l).Height -
                        std::int64_t(image(r).Width) * image(r).Height);
        };
        break;
    case dgcFileSize:
        compare = [&](std::size_t l, std::size_t r) { return Sign(image(l).FileSize - image(r).FileSize); };
        break;
    case dgcDateTime:
        compare = [&](std::size_t l, std::size_t r) {
            const auto a = DateSortKey(ImageOrderTime(image(l)));
            const auto b = DateSortKey(ImageOrderTime(image(r)));
            return a < b ? -1 : b < a ? 1 : 0;
        };
        break;
    case dgcSimilarity:
        // Differences under a hundredth count as equal. As floats, 0.95 - 0.94 comes to about
        // 0.99999905 hundredths, which would truncate to 0; rounding to four decimals first makes
        // it 1.
        compare = [&](std::size_t l, std::size_t r) {
            const double a = SortSimilarity(image(l).Similarity);
            const double b = SortSimilarity(image(r).Similarity);
            // Whole hundredths apart, as the column shows them; the rounding keeps two floats
            // meant to be a hundredth apart from truncating to "equal".
            return static_cast<int>(std::trunc(std::round((a - b) * 100.0 * 10000.0) / 10000.0));
        };
        break;
    case dgcGroup:
    default:
        // An image without a group counts as group 0, the same number its cell shows.
        compare = [&](std::size_t l, std::size_t r) {
            const TPyxGroup* a = image(l).Group.load();
            const TPyxGroup* b = image(r).Group.load();
            return Sign(std::int64_t(a ? a->ID : 0) - std::int64_t(b ? b->ID : 0));
        };
        break;
    }

    const bool descending = order == Qt::DescendingOrder;
    // Row numbers are sorted instead of the rows, because the comparisons and the text keys look
    // things up by old row number. m_rows must therefore not move until the sort is done.
    std::vector<std::uint32_t> sorted(m_rows.size());
    std::iota(sorted.begin(), sorted.end(), 0u);
    // A stable merge sort stays in bounds even though the similarity's "equal" is not
    // transitive; equal rows keep their order in both directions.
    std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t l, std::uint32_t r) {
        // Descending swaps the arguments instead of negating the result. A negated test would be
        // true for equal rows, which std::stable_sort does not allow.
        return descending ? compare(r, l) < 0 : compare(l, r) < 0;
    });

    // Has to come before m_rows changes, since views and selection models use this signal to save
    // their positions as persistent indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<TRow> rows(m_rows.size());
    std::vector<std::uint32_t> newRowOf(m_rows.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // sorted leads from new row to old, newRowOf from old to new. With sorted = {2, 0, 1}, old
        // row 2 becomes row 0, old row 0 becomes row 1 and old row 1 becomes row 2.
        rows[i] = m_rows[sorted[i]];
        newRowOf[sorted[i]] = static_cast<std::uint32_t>(i);
    }
    m_rows.swap(rows);
    // Fetched after the signal above, so that indexes created by its receivers are included.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(static_cast<int>(newRowOf[static_cast<std::size_t>(old.row())]), old.column()));
    // Moves the selection and the current cell along with their images; without it they would stay
    // at the old row numbers and point to other images.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
