// The sample images of an image search as a list of thumbnails, made off the UI thread.
#pragma once

#include <QAbstractListModel>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class QThreadPool;

// Lives on the UI thread. Each added file gets its row at once; its thumbnail is decoded by the
// model's own worker pool and handed back queued, by the row's id, so a row removed meanwhile
// simply drops its result. The destructor waits for the workers.
class TSampleListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int ThumbnailSize = 130;
    enum TRole
    {
        FileNameRole = Qt::UserRole + 1,
        LoadedRole, // the thumbnail has been tried
        FailedRole, // and could not be made
    };

    explicit TSampleListModel(QObject* parent = nullptr);
    ~TSampleListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Appends a row for the file and starts its thumbnail.
    void AddFile(const QString& fileName);
    // A row holds exactly this file name.
    bool Contains(const QString& fileName) const;
    void RemoveRowsAt(std::vector<int> rows);
    void Clear();
    QStringList FileNames() const;
    // No thumbnail is still being made.
    bool Idle() const { return m_pending == 0; }

signals:
    // Every thumbnail asked for so far has been made or has failed.
    void AllLoaded();

private:
    struct TSample
    {
        std::uint64_t Id = 0;
        QString FileName;
        QString BottomText; // the name without folder, once the thumbnail was made
        QPixmap Thumbnail;
        bool Loaded = false;
        bool Failed = false;
    };

    void ThumbnailReady(std::uint64_t id, const QImage& image);

    std::vector<TSample> m_samples;
    std::unique_ptr<QThreadPool> m_pool;
    std::uint64_t m_nextId = 1;
    int m_pending = 0;
    QPixmap m_placeholder;
};
