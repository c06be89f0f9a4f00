// The multi-preview's model: one thumbnail per member of the focused group, with its file
// name below it and a check box bound to the member's check state.
#pragma once

#include "ui/thumbnailloader.h"

#include <QAbstractListModel>
#include <QCache>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QVector>

#include <cstdint>

// One member as the model shows it: copies only, so nothing here can dangle when the
// engine's records go.
struct TThumbnailItem
{
    QString FullName;
    QString FileName;
    bool Checked = false;
};

// UI thread only. Thumbnails are made on the model's own loader; a result is matched to
// its row by generation and file name when it arrives. The last 200 thumbnails made are
// kept, so going back to a group shows it at once.
class TThumbnailModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int CacheSize = 200;
    static constexpr int ThumbnailWidth = 150;
    static constexpr int ThumbnailHeight = 130;

    explicit TThumbnailModel(QObject* parent = nullptr);

    // Replaces the rows by the members of group groupId. Thumbnails still queued for the
    // rows before are not made.
    void SetMembers(std::int32_t groupId, const QVector<TThumbnailItem>& items);
    void Clear();
    // The group shown; -1 for none.
    std::int32_t GroupId() const { return m_groupId; }
    bool SameMembers(std::int32_t groupId, const QStringList& fullNames) const;
    const QString& FullName(int row) const { return m_items[row].FullName; }
    bool Checked(int row) const { return m_items[row].Checked; }
    // Sets a row's box from outside (the grid changed it); CheckToggled is not raised.
    void SetChecked(int row, bool checked);
    // How thumbnails are made from now on; a change makes the rows shown anew.
    void SetOptions(bool useExifThumbnails, bool adjustOrientation);
    bool HasThumbnail(int row) const;
    // The EXIF fields read with the row's thumbnail; null before it arrived or when none.
    std::shared_ptr<const TExifHeader> Exif(int row) const;
    // The next SetMembers rebuilds even for the same members; the rows stay until then.
    void ForgetGroup() { m_groupId = -1; }
    bool ThumbnailFailed(int row) const;
    TThumbnailLoader& Loader() { return m_loader; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The user ticked or cleared a row's box in the view.
    void CheckToggled(int row, bool checked);
    // A thumbnail arrived and was shown.
    void ThumbnailReady(int row);

private:
    void Arrived(const TThumbnailResult& result);
    void RequestThumbnail(const QString& fullName) const;

    QVector<TThumbnailItem> m_items;
    std::int32_t m_groupId = -1;
    std::uint64_t m_generation = 1;
    bool m_useExifThumbnails = false;
    bool m_adjustOrientation = true;
    struct TCached
    {
        QPixmap Pixmap;
        std::shared_ptr<const TExifHeader> Exif;
    };
    QCache<QString, TCached> m_cache{CacheSize};
    QHash<QString, QString> m_failures;
    mutable QSet<QString> m_requested;
    // Made once: an icon made anew for every paint would decode its picture every time.
    QIcon m_loadingIcon;
    QIcon m_failedIcon;
    mutable TThumbnailLoader m_loader;
};
