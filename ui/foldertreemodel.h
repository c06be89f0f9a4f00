// The folder tree of the folder picker: several roots (home, desktop, the file system, mounted
// volumes) over file-system models, with tri-state check boxes of our own.
#pragma once

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QStringList>

#include <memory>
#include <unordered_map>
#include <vector>

class QFileSystemModel;
class TFolderIconProvider;

// UI thread only. Each root has a QFileSystemModel of its own, which lists folders lazily on its
// own thread, so a huge or unreachable folder never blocks the window; this model maps their
// nodes under its top-level rows and adds the check states.
//
// The check state is kept as a set of checked folders, none inside another: a folder is
// checked when it or a folder above it is in the set, partly checked when a folder below it
// is. Unchecking a folder that is checked through a folder above it keeps its listed siblings
// on every level in between checked.
class TFolderTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TFolderTreeModel(QObject* parent = nullptr);
    ~TFolderTreeModel() override;

    // Adds a top-level row for the folder (ignored when it is not an existing folder or is a
    // root already); caption empty shows the path.
    void AddRoot(const QString& folder, const QString& caption = QString());
    // The usual roots: home, desktop, "/" now, and the mounted volumes once they are known
    // (found off the UI thread, as a hung network mount can block the look-up).
    void AddStandardRoots();
    int RootCount() const { return int(m_roots.size()); }

    // The folder of an index, ending with "/"; empty for none.
    QString FolderPath(const QModelIndex& index) const;
    // The index of a folder under the deepest root that holds it (made on demand); invalid when
    // no root holds it.
    QModelIndex IndexOfFolder(const QString& folder);

    Qt::CheckState FolderCheckState(const QString& folder) const;
    void SetFolderChecked(const QString& folder, bool checked);
    // The checked folders, each ending with "/", sorted without regard to case; none lies inside
    // another.
    QStringList CheckedFolders() const;
    bool AnyChecked() const { return !m_checked.empty(); }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void CheckedFoldersChanged();
    // AddStandardRoots' look at the mounted volumes has ended, every volume it found added.
    void VolumesListed();

private:
    struct TNode
    {
        int Root = 0;
        QPersistentModelIndex Source; // null for a root row
        TNode* Parent = nullptr;
    };
    struct TRoot
    {
        QString Path;
        QString Caption;
        QFileSystemModel* Model = nullptr;
        QPersistentModelIndex Source;
        std::unique_ptr<TNode> Node;
    };

    TNode* NodeOf(const QModelIndex& index) const;
    QModelIndex SourceOf(const TNode* node) const;
    // The node of a source index of the root's model, made on demand; null when the index lies
    // outside the root.
    TNode* NodeFor(int root, const QModelIndex& source) const;
    QModelIndex ProxyOf(TNode* node) const;
    QModelIndex ProxyOfSource(int root, const QModelIndex& source) const;
    void Connect(int root);
    void PurgeDeadNodes();
    void NotifyRelated(const QString& folder);

    std::unique_ptr<TFolderIconProvider> m_iconProvider;
    std::vector<TRoot> m_roots;
    mutable std::unordered_map<const void*, std::unique_ptr<TNode>> m_nodes;
    QStringList m_checked;
    QModelIndexList m_layoutProxies;
};
