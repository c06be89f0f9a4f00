// The folders-to-scan list as a table: two flag columns and the folder, over the engine's list.
#pragma once

#include <QAbstractTableModel>

#include <cstdint>
#include <vector>

struct TFolderEntry;

// Reads and edits the engine's folder list in place (UI thread, while no scan runs); rows and
// list entries correspond index for index. Column 0 is the "exclude from auto-check" flag,
// column 1 the "disable self-scan" flag, column 2 the folder with its trailing "/".
class QMimeData;

class TFolderListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TFolderListModel(QObject* parent = nullptr);

    // The list the model shows; null shows nothing. Resets the model.
    void SetFolders(std::vector<TFolderEntry>* folders);
    // The list changed behind the model's back (a project load, New Project).
    void Reload();

    // Appends the folder (a trailing "/" is added) unless it is listed already; returns its row.
    int AddFolder(const QString& folder);
    // The row of the folder, -1 when it is not listed. Folders compare case-sensitively, as
    // the file system names them.
    int FindFolder(const QString& folder) const;
    void RemoveFolderRows(std::vector<int> rows);
    void SetFlag(int row, std::uint32_t flag, bool on);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The existing local folders among dropped URLs (text/uri-list), in their order; files,
    // missing folders and remote URLs are left out.
    static QStringList DroppedFolders(const QMimeData* data);

private:
    std::vector<TFolderEntry>* m_folders = nullptr;
};
