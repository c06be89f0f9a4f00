// The model of the "Image Information" grid: the EXIF fields of one file, name and value,
// and the text its Copy command puts on the clipboard.
#pragma once

#include <QAbstractTableModel>
#include <QModelIndexList>
#include <QString>
#include <QVector>

struct TExifHeader;

// UI thread only. Holds copies of the texts, so it refers to nothing a load can free.
class TExifGridModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TExifGridModel(QObject* parent = nullptr);

    // One row per field of the table whose value is not empty, in field order; a file
    // without EXIF data (null) leaves the grid empty.
    void Fill(const TExifHeader* exif);
    void Clear();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Column 0 sorts by name; the values keep the order of their names.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    const QString& Name(int row) const { return m_rows[row].Name; }
    const QString& Value(int row) const { return m_rows[row].Value; }

    // One line per row, in row order: the name and ":" padded with blanks to 35 characters
    // (a longer text is not cut), then the value, each line ended by CR LF.
    QString CopyText(const QList<int>& rows) const;

private:
    struct TRow
    {
        QString Name;
        QString Value;
    };
    QVector<TRow> m_rows;
};
