// The rows of the results grid: one per member of every group, read from the engine's records.
#pragma once

#include "core/types.h"

#include <QAbstractTableModel>
#include <QColor>

#include <cstdint>
#include <vector>

class TPyxFinder;
class TPyxGroup;
class TPyxImage;
class TSettings;

// Column numbers of the grid.
enum TDupGridColumn : int
{
    dgcCheck = 0,
    dgcFileName,
    dgcFolder,
    dgcDimensions,
    dgcFileSize,
    dgcDateTime,
    dgcSimilarity,
    dgcGroup,
};
constexpr int DupGridColumnCount = 8;

// The similarity shown in the grid, 0..100, as a number (the view paints it as a bar).
constexpr int SimilarityValueRole = Qt::UserRole + 1;

// UI thread only. A row holds a pointer to its image record and its group's band ordinal,
// nothing else: every text is made when a cell is drawn. The rows are only valid while the
// engine's groups stay as they were when they were filled, so whoever changes the groups or
// frees images either goes through this model (RemoveImages) or calls Clear first.
class TDupGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TDupGridModel(QObject* parent = nullptr);

    void SetEngine(TPyxFinder* finder, TSettings* settings);
    TPyxFinder* Finder() const { return m_finder; }
    TSettings* Settings() const { return m_settings; }

    // Rebuilds the rows from the groups, group after group, in member order.
    void Fill();
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The grid's own row sort, which mixes the groups' rows.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    TPyxImage* ImageAt(int row) const;
    TPyxGroup* GroupAt(int row) const;
    // The first row showing image, -1 when none does.
    int RowOf(const TPyxImage* image) const;
    // The row's image is the first member of its group.
    bool IsFirstMember(int row) const;

    // A manual change of the row's check box: checked gives user-checked, clear unchecked.
    void SetUserChecked(int row, bool checked);
    // Check states changed in the records: repaint every row.
    void RefreshCheckStates();
    // Drops the rows of these images (the records themselves stay untouched).
    void RemoveImages(const std::vector<const TPyxImage*>& images);

    // The column drawn darker as the sorted one, -1 for none.
    void SetSortColumn(int column);
    int SortColumn() const { return m_sortColumn; }
    void RefreshHeaders();

    // The band colour of the row, tinted or darkened the way its cells are painted.
    QColor RowColor(int row, bool sortedColumn) const;
    static QColor BandColor(std::int32_t ordinal);

    // Bytes this model keeps per row.
    static std::size_t BytesPerRow();

signals:
    // A check box was changed by the user (not by a bulk change).
    void UserCheckChanged(int row);

private:
    struct TRow
    {
        TPyxImage* Image = nullptr;
        std::int32_t Band = 0;
    };

    QString DateText(int row) const;
    QString SimilarityText(const TPyxImage& image) const;
    int SimilarityValue(const TPyxImage& image) const;
    void EmitRowChanged(int row);

    TPyxFinder* m_finder = nullptr;
    TSettings* m_settings = nullptr;
    std::vector<TRow> m_rows;
    int m_sortColumn = -1;
    // The compare method of the last fill decides how dates and similarities read.
    TFindMode m_fillMode = fmVisualCompare;
};
