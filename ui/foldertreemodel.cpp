// The folder tree of the folder picker with its check states.
#include "ui/foldertreemodel.h"

#include "core/fileutils.h"
#include "platform/threadcheck.h"

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPointer>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <thread>
#include <unordered_set>

namespace {

// Brings a folder path to the one form used for comparison everywhere here: cleaned and ending
// with "/", so "/a//b/../c" becomes "/a/c/". Roots and checked folders are matched as plain
// strings, which works only if both sides went through this. An empty path stays empty, and
// callers test for that.
QString Folder(const QString& path)
{
    return path.isEmpty() ? QString() : IncludeTrailingPathDelimiter(QDir::cleanPath(path));
}

// Mounts a user would pick folders from: disks and network shares, not the system's own
// pseudo file systems.
QStringList VolumeRoots()
{
    QStringList roots;
    // A volume must pass two tests. A tmpfs has neither a /dev/ device nor a network type, so it
    // fails the first; a disk partition mounted under /boot passes that one but fails the second.
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        const QByteArray type = volume.fileSystemType();
        const bool disk = volume.device().startsWith("/dev/");
        const bool network =
            type.startsWith("nfs") || type == "cifs" || type.startsWith("smb") || type == "fuse.sshfs";
        // "/" is left out because AddStandardRoots adds it itself. Under /run only /run/media
        // counts, where desktops mount removable disks.
        const bool system =
            root == QLatin1String("/") || root.startsWith(QLatin1String("/boot")) ||
            root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")) ||
            root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/snap")) ||
            (root.startsWith(QLatin1String("/run")) && !root.startsWith(QLatin1String("/run/media")));
        if ((disk || network) && !system)
            roots << root;
    }
    return roots;
}

} // namespace

// The file-system model asks for icons on the UI thread too (when a watched folder changes), and
// the stock provider looks into a file's content to find its type and icon: a FIFO or
// /proc/kmsg would block the window for good, a file on a hung mount for long. Folders and files get their
// generic icons here, from what the listing already knows.
class TFolderIconProvider : public QAbstractFileIconProvider
{
public:
    // Keeps the base class from looking up a folder's own custom icon, which would mean reading
    // from the disk.
    TFolderIconProvider() { setOptions(DontUseCustomDirectoryIcons); }
    // Overriding one icon() overload hides the other by name, so this one is forwarded explicitly.
    QIcon icon(IconType type) const override { return QAbstractFileIconProvider::icon(type); }
    QIcon icon(const QFileInfo& info) const override
    {
        // Inside this class Folder and File are the base class's icon types, not the path helper
        // above.
        return QAbstractFileIconProvider::icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo& info) const override
    {
        return info.isDir() ? QStringLiteral("Folder") : QStringLiteral("File");
    }
};

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_iconProvider(std::make_unique<TFolderIconProvider>())
{}

TFolderTreeModel::~TFolderTreeModel()
{
    // The listing models use the icon provider from their own threads: they go first.
    for (TRoot& root : m_roots) {
        // As QObject children the models would otherwise be deleted only by the base destructor,
        // after the members, m_iconProvider among them, are gone.
        delete root.Model;
        root.Model = nullptr;
    }
}

void TFolderTreeModel::AddRoot(const QString& folder, const QString& caption)
{
    // Paths are compared only for equality, so a root may lie inside another one: home is listed
    // both as its own row and under "/".
    const QString path = Folder(folder);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    for (const TRoot& root : m_roots)
        if (root.Path == path)
            return;
    auto* model = new QFileSystemModel(this);
    model->setFilter(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot);
    model->setReadOnly(true);
    // Must be in place before setRootPath, which starts the listing that asks for icons.
    model->setIconProvider(m_iconProvider.get());
    model->setRootPath(path);
    const int row = int(m_roots.size());
    beginInsertRows({}, row, row);
    TRoot root;
    root.Path = path;
    root.Caption = caption.isEmpty() ? path : caption;
    root.Model = model;
    // QFileSystemModel is asked without the trailing "/", but for "/" itself chopping would leave
    // an empty path.
    root.Source = model->index(path == QLatin1String("/") ? path : path.chopped(1));
    // The root's node keeps Parent and Source null; a null Parent is how the other methods tell a
    // root row, whose source index is in TRoot. Being on the heap, the node keeps its address when
    // m_roots grows, so indexes that point to it stay good.
    root.Node = std::make_unique<TNode>();
    root.Node->Root = row;
    m_roots.push_back(std::move(root));
    endInsertRows();
    // The handlers look up m_roots by this number, so the entry has to exist first. The number
    // stays right because roots are only ever appended.
    Connect(row);
}

void TFolderTreeModel::AddStandardRoots()
{
    AddRoot(QDir::homePath(), QStringLiteral("Home"));
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (Folder(desktop) != Folder(QDir::homePath()))
        AddRoot(desktop, QStringLiteral("Desktop"));
    AddRoot(QStringLiteral("/"), QStringLiteral("/"));
    // The answer comes back through the application object, which outlives any dialog; the
    // guard drops it when this model is gone by then.
    QPointer<TFolderTreeModel> guard(this);
    // One call posted from the volume thread to the UI thread: a volume to add, or, with no
    // root, the end of the list. Its members cross Qt's event queue, whose lock the thread
    // checker cannot see; the hand-over member is last, so it states the crossing once the
    // others are written.
    struct TVolumeCall
    {
        QPointer<TFolderTreeModel> Guard;
        QString Root;
        TQueuedHandOver HandOver;

        void operator()() const
        {
            HandOver.Receive();
            if (!Guard)
                return;
            if (Root.isEmpty())
                emit Guard->VolumesListed();
            else
                Guard->AddRoot(Root);
        }
    };
    std::thread([guard] {
        // Each volume is looked at here, off the UI thread, and handed over as soon as it
        // answers: one that never answers holds up the volumes after it, never the window.
        for (const QString& root : VolumeRoots()) {
            if (!QFileInfo(root).isDir())
                continue;
            QMetaObject::invokeMethod(qApp, TVolumeCall{guard, root, {}}, Qt::QueuedConnection);
        }
        // Queued after the last volume, so it arrives after them.
        QMetaObject::invokeMethod(qApp, TVolumeCall{guard, QString(), {}}, Qt::QueuedConnection);
    }).detach();
}

// Relays the signals of one root's listing model as this model's own, with the source parent
// translated to a proxy index. A listing model also knows the folders above its root; changes
// there translate to an invalid index and must be dropped, since an invalid parent would mean the
// top-level rows.
void TFolderTreeModel::Connect(int rootNumber)
{
    QFileSystemModel* model = m_roots[size_t(rootNumber)].Model;
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, rootNumber](const QModelIndex& parent, int first, int last) {
                const QModelIndex proxy = ProxyOfSource(rootNumber, parent);
                if (proxy.isValid())
                    beginInsertRows(proxy, first, last);
            });
    connect(model, &QAbstractItemModel::rowsInserted, this,
            [this, rootNumber](const QModelIndex& parent, int, int) {
                // New children don't change the parent's own place under the root, so this test
                // gives the same answer as before the insertion and the begin and end calls pair
                // up.
                if (ProxyOfSource(rootNumber, parent).isValid())
                    endInsertRows();
            });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, rootNumber](const QModelIndex& parent, int first, int last) {
                const QModelIndex proxy = ProxyOfSource(rootNumber, parent);
                if (proxy.isValid())
                    beginRemoveRows(proxy, first, last);
            });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this, rootNumber](const QModelIndex& parent, int, int) {
                if (ProxyOfSource(rootNumber, parent).isValid()) {
                    endRemoveRows();
                    // Comes last: until endRemoveRows, views may still hold indexes pointing to
                    // the nodes of the removed rows. The source model has already invalidated its
                    // persistent indexes for those rows, which is how the purge finds them.
                    PurgeDeadNodes();
                }
            });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this, rootNumber](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // The file-system model has several columns, this one only the first, so both
                // corners are moved to column 0.
                const QModelIndex first = ProxyOfSource(rootNumber, topLeft.siblingAtColumn(0));
                const QModelIndex last = ProxyOfSource(rootNumber, bottomRight.siblingAtColumn(0));
                if (first.isValid() && last.isValid() && first.parent() == last.parent())
                    emit dataChanged(first, last);
            });
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] {
        emit layoutAboutToBeChanged();
        // Taken after the signal, so that persistent indexes which views create in response to it
        // are included.
        m_layoutProxies = persistentIndexList();
    });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
        QModelIndexList moved;
        // The node pointer in an old index survives the re-sorting, and the node's Source already
        // points to the new place. A folder that moved from row 2 to row 5 thus gets a proxy index
        // with row 5, and one that is gone gets an invalid index. Both lists must correspond entry
        // for entry.
        for (const QModelIndex& old : std::as_const(m_layoutProxies)) {
            auto* node = static_cast<TNode*>(old.internalPointer());
            moved << ProxyOf(node);
        }
        changePersistentIndexList(m_layoutProxies, moved);
        m_layoutProxies.clear();
        emit layoutChanged();
        // Only now, since the loop above reads the nodes through the old indexes.
        PurgeDeadNodes();
    });
    // A reset of one listing model resets the whole tree, the other roots included.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this, rootNumber] {
        TRoot& root = m_roots[size_t(rootNumber)];
        // The reset invalidated the persistent index, so the root folder is looked up again by its
        // path.
        root.Source = root.Model->index(root.Path == QLatin1String("/") ? root.Path : root.Path.chopped(1));
        PurgeDeadNodes();
        endResetModel();
    });
}

// Deletes the nodes whose source index is no longer valid, with their descendants. Root nodes
// belong to TRoot, not m_nodes, and are never removed here.
void TFolderTreeModel::PurgeDeadNodes()
{
    // A node whose folder went away goes, and so does every node below it. Parents are only
    // compared, never read, since some of them may be the dead ones.
    std::unordered_set<const TNode*> dead;
    for (const auto& entry : m_nodes)
        if (!entry.second->Source.isValid())
            dead.insert(entry.second.get());
    // The map has no useful order, so a child may be visited before its parent is marked. Passes
    // repeat until one adds nothing: with "/a/" dead, "/a/b/" is marked, and "/a/b/c/" in the same
    // pass or the next.
    for (bool grew = !dead.empty(); grew;) {
        grew = false;
        for (const auto& entry : m_nodes)
            if (!dead.count(entry.second.get()) && dead.count(entry.second->Parent)) {
                dead.insert(entry.second.get());
                grew = true;
            }
    }
    for (auto it = m_nodes.begin(); it != m_nodes.end();)
        it = dead.count(it->second.get()) ? m_nodes.erase(it) : std::next(it);
}

// The internal pointer is a TNode only in indexes this model made, hence the check of the model.
TFolderTreeModel::TNode* TFolderTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this ? static_cast<TNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::SourceOf(const TNode* node) const
{
    if (!node)
        return {};
    return node->Parent ? QModelIndex(node->Source) : QModelIndex(m_roots[size_t(node->Root)].Source);
}

// Climbs from the source folder towards the root by recursion and makes missing nodes on the way
// back. For root "/a/" and source "/a/b/c" it reaches the root's node, then makes b, then c. A
// folder outside the root climbs to an invalid parent instead, and null comes back before any node
// is made.
TFolderTreeModel::TNode* TFolderTreeModel::NodeFor(int rootNumber, const QModelIndex& source) const
{
    const TRoot& root = m_roots[size_t(rootNumber)];
    if (!source.isValid() || source.model() != root.Model)
        return nullptr;
    if (source == QModelIndex(root.Source))
        return root.Node.get();
    const QModelIndex child = source.siblingAtColumn(0);
    auto it = m_nodes.find(child.internalPointer());
    // The key alone proves nothing, since the address may have been reused for another folder. The
    // stored index must still be valid and equal to the one asked for.
    if (it != m_nodes.end() && it->second->Source.isValid() && QModelIndex(it->second->Source) == child)
        return it->second.get();
    TNode* parent = NodeFor(rootNumber, child.parent());
    if (!parent)
        return nullptr;
    auto node = std::make_unique<TNode>();
    node->Root = rootNumber;
    node->Source = child;
    node->Parent = parent;
    TNode* made = node.get();
    m_nodes[child.internalPointer()] = std::move(node);
    return made;
}

// Rows are not stored: a root's row is its number, any other row is read from the source index, so
// it follows insertions and sorting in the listing model.
QModelIndex TFolderTreeModel::ProxyOf(TNode* node) const
{
    if (!node)
        return {};
    if (!node->Parent)
        return createIndex(node->Root, 0, node);
    if (!node->Source.isValid())
        return {};
    return createIndex(node->Source.row(), 0, node);
}

QModelIndex TFolderTreeModel::ProxyOfSource(int root, const QModelIndex& source) const
{
    return ProxyOf(NodeFor(root, source));
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column != 0)
        return {};
    if (!parent.isValid()) {
        if (row >= int(m_roots.size()))
            return {};
        return createIndex(row, 0, m_roots[size_t(row)].Node.get());
    }
    TNode* node = NodeOf(parent);
    // A folder that has gone has no children, whatever a stale index may ask.
    const QModelIndex parentSource = SourceOf(node);
    if (!node || !parentSource.isValid())
        return {};
    const TRoot& root = m_roots[size_t(node->Root)];
    // A row out of range gives an invalid source index, then a null node and finally an invalid
    // result, so no check of the upper bound is needed.
    const QModelIndex source = root.Model->index(row, 0, parentSource);
    return ProxyOf(NodeFor(node->Root, source));
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const
{
    const TNode* node = NodeOf(child);
    if (!node || !node->Parent)
        return {};
    return ProxyOf(node->Parent);
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    if (parent.column() != 0)
        return 0;
    const TNode* node = NodeOf(parent);
    const QModelIndex source = SourceOf(node);
    // A null node gives an invalid source, so node is not read in that case. The count covers only
    // what has been listed so far.
    return source.isValid() ? m_roots[size_t(node->Root)].Model->rowCount(source) : 0;
}

int TFolderTreeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() && parent.column() != 0 ? 0 : 1;
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return !m_roots.empty();
    if (parent.column() != 0)
        return false;
    const TNode* node = NodeOf(parent);
    const QModelIndex source = SourceOf(node);
    // The listing model is asked, not rowCount, which is 0 for a folder not listed yet; such a
    // folder must still be offered for opening.
    return source.isValid() && m_roots[size_t(node->Root)].Model->hasChildren(source);
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const TNode* node = NodeOf(parent);
    const QModelIndex source = SourceOf(node);
    return source.isValid() && m_roots[size_t(node->Root)].Model->canFetchMore(source);
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent)
{
    const TNode* node = NodeOf(parent);
    const QModelIndex source = SourceOf(node);
    // Returns before the folders are there: the listing runs on the source model's thread, and its
    // rows arrive later through the handlers set up in Connect.
    if (source.isValid())
        m_roots[size_t(node->Root)].Model->fetchMore(source);
}

QString TFolderTreeModel::FolderPath(const QModelIndex& index) const
{
    const TNode* node = NodeOf(index);
    if (!node)
        return {};
    if (!node->Parent)
        return m_roots[size_t(node->Root)].Path;
    if (!node->Source.isValid())
        return {};
    return Folder(m_roots[size_t(node->Root)].Model->filePath(node->Source));
}

QModelIndex TFolderTreeModel::IndexOfFolder(const QString& folder)
{
    const QString path = Folder(folder);
    int best = -1;
    // The longest matching root wins: with roots "/" and "/home/u/", the folder "/home/u/docs/" is
    // found under the second.
    for (int i = 0; i < int(m_roots.size()); ++i)
        if ((path == m_roots[size_t(i)].Path || IsInFolder(path, m_roots[size_t(i)].Path)) &&
            (best < 0 || m_roots[size_t(i)].Path.size() > m_roots[size_t(best)].Path.size()))
            best = i;
    if (best < 0)
        return {};
    if (path == m_roots[size_t(best)].Path)
        return index(best, 0);
    const QModelIndex source = m_roots[size_t(best)].Model->index(path.chopped(1));
    return ProxyOfSource(best, source);
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const
{
    const TNode* node = NodeOf(index);
    if (!node)
        return {};
    // The state goes by path, not by node, so a folder reachable through two roots shows the same
    // box in both places.
    if (role == Qt::CheckStateRole)
        return FolderCheckState(FolderPath(index));
    const TRoot& root = m_roots[size_t(node->Root)];
    if (!node->Parent) {
        if (role == Qt::DisplayRole)
            return root.Caption;
        if (role == Qt::ToolTipRole)
            return root.Path;
        if (role == Qt::DecorationRole && root.Source.isValid())
            return root.Model->data(root.Source, role);
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::DecorationRole)
        return root.Model->data(node->Source, role);
    if (role == Qt::ToolTipRole)
        return FolderPath(index);
    return {};
}

bool TFolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !NodeOf(index))
        return false;
    const QString path = FolderPath(index);
    if (path.isEmpty())
        return false;
    // A click on a partly checked folder checks it whole, as on a clear one.
    const bool checked = value.toInt() != Qt::Unchecked && FolderCheckState(path) != Qt::Checked;
    // Also emits dataChanged for every row affected, so none is emitted here.
    SetFolderChecked(path, checked);
    return true;
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const
{
    if (!NodeOf(index))
        return Qt::NoItemFlags;
    // Without the user-tristate flag a click only switches between checked and clear; the partial
    // state is only ever computed.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

// With only "/a/b/" in the set, "/a/b/c/" is checked, "/a/" partly checked and "/a/x/" unchecked.
Qt::CheckState TFolderTreeModel::FolderCheckState(const QString& folder) const
{
    const QString path = Folder(folder);
    if (path.isEmpty())
        return Qt::Unchecked;
    bool below = false;
    for (const QString& checked : m_checked) {
        if (checked == path || IsInFolder(path, checked))
            return Qt::Checked;
        if (IsInFolder(checked, path))
            below = true;
    }
    return below ? Qt::PartiallyChecked : Qt::Unchecked;
}

void TFolderTreeModel::SetFolderChecked(const QString& folder, bool checked)
{
    const QString path = Folder(folder);
    if (path.isEmpty())
        return;
    // Whatever lay below the folder is now covered by it, or cleared with it.
    m_checked.erase(std::remove_if(m_checked.begin(), m_checked.end(),
                                   [&](const QString& item) { return IsInFolder(item, path); }),
                    m_checked.end());
    if (checked) {
        // When a folder above is in the set already, adding this one would put one entry inside
        // another.
        if (FolderCheckState(path) != Qt::Checked)
            m_checked << path;
    } else {
        // At most one entry can match, as none lies inside another. Without a match the folder was
        // clear or only partly checked, and the removal above has done all the work.
        const auto above = std::find_if(m_checked.begin(), m_checked.end(), [&](const QString& item) {
            return item == path || IsInFolder(path, item);
        });
        if (above != m_checked.end()) {
            // Copied first, because the erase invalidates the iterator.
            QString level = *above;
            m_checked.erase(above);
            // Going down from the checked folder to this one, the listed folders beside the way
            // stay checked. They are listed: the way down was opened to reach this folder.
            while (level != path) {
                const QModelIndex parentIndex = IndexOfFolder(level);
                // One step down: level "/a/" and path "/a/b/c/" give next "/a/b/". The other
                // folders in "/a/" are added, then those in "/a/b/" beside "/a/b/c/", and the loop
                // ends with level equal to path.
                const QString next =
                    level + path.mid(level.size()).section(QLatin1Char('/'), 0, 0) + QLatin1Char('/');
                for (int row = 0; row < rowCount(parentIndex); ++row) {
                    const QString sibling = FolderPath(index(row, 0, parentIndex));
                    if (!sibling.isEmpty() && sibling != next)
                        m_checked << sibling;
                }
                level = next;
            }
        }
    }
    // Sent once the set is final, since views answer dataChanged by reading the check states
    // again.
    NotifyRelated(path);
    emit CheckedFoldersChanged();
}

// Covers the nodes made so far, which are all the rows a view can hold an index to, under every
// root. The root nodes are kept apart from m_nodes and need their own loop.
void TFolderTreeModel::NotifyRelated(const QString& folder)
{
    // Only the folder, the folders above it and those below it can have changed state.
    auto notify = [&](TNode* node) {
        const QModelIndex proxy = ProxyOf(node);
        if (!proxy.isValid())
            return;
        const QString path = FolderPath(proxy);
        if (path == folder || IsInFolder(path, folder) || IsInFolder(folder, path))
            emit dataChanged(proxy, proxy, {Qt::CheckStateRole});
    };
    for (TRoot& root : m_roots)
        notify(root.Node.get());
    for (auto& entry : m_nodes)
        notify(entry.second.get());
}

QStringList TFolderTreeModel::CheckedFolders() const
{
    QStringList folders = m_checked;
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in case are different folders; the exact comparison gives them a
        // fixed order.
        return order != 0 ? order < 0 : a < b;
    });
    return folders;
}
