/*
 * Keeps one record per sample file and serves it to a view, while up to two worker threads turn
 * the files into small images. AddFile shows the row with a placeholder and counts a pending job;
 * the job sends its image, null on failure, to ThumbnailReady, which fills the row and emits
 * AllLoaded once the count is back at zero. Rows and the count are touched only on the model's own
 * thread, so they need no lock.
 */
#include "ui/samplelistmodel.h"

#include "platform/imageloader.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QStyle>
#include <QThreadPool>

#include <algorithm>

TSampleListModel::TSampleListModel(QObject* parent)
    : QAbstractListModel(parent), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(2);
    m_placeholder = QPixmap(ThumbnailSize, ThumbnailSize);
    m_placeholder.fill(Qt::transparent);
    QPainter painter(&m_placeholder);
    painter.setPen(QApplication::palette().color(QPalette::Mid));
    painter.drawRect(0, 0, ThumbnailSize - 1, ThumbnailSize - 1);
}

TSampleListModel::~TSampleListModel()
{
    // Drops the jobs not yet started, then waits for the running ones, because their lambdas still
    // use this object.
    m_pool->clear();
    m_pool->waitForDone();
}

int TSampleListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_samples.size());
}

QVariant TSampleListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TSample& sample = m_samples[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return sample.BottomText;
    case Qt::DecorationRole:
        // Covers both a row still waiting and a failed one; LoadedRole and FailedRole tell them
        // apart.
        return sample.Thumbnail.isNull() ? m_placeholder : sample.Thumbnail;
    case Qt::ToolTipRole:
    case FileNameRole:
        return sample.FileName;
    case LoadedRole:
        return sample.Loaded;
    case FailedRole:
        return sample.Failed;
    default:
        return {};
    }
}

void TSampleListModel::AddFile(const QString& fileName)
{
    const int row = rowCount();
    beginInsertRows(QModelIndex(), row, row);
    TSample sample;
    // Ids are not reused, not even after Clear, so a late result cannot land on a newer row.
    sample.Id = m_nextId++;
    sample.FileName = fileName;
    m_samples.push_back(sample);
    endInsertRows();

    ++m_pending;
    const std::uint64_t id = sample.Id;
    m_pool->start([this, id, fileName] {
        TImageLoadOptions options;
        options.Width = ThumbnailSize;
        options.Height = ThumbnailSize;
        options.EmbeddedThumbnail = true;
        options.RawMode = rlmEmbeddedPreview;
        options.ApplyOrientation = true;
        TImageLoadResult loaded = LoadImage(fileName, options);
        QImage image;
        // A failed load leaves the image null but is still reported, or m_pending would not return
        // to zero. A 2600x1300 image becomes 130x65.
        if (loaded.Ok && !loaded.Image.isNull())
            image = loaded.Image.scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio,
                                        Qt::SmoothTransformation);
        // Queued to this object: the destructor waits for the pool, and an event still queued
        // when the model goes is dropped with it.
        QMetaObject::invokeMethod(
            this, [this, id, image] { ThumbnailReady(id, image); }, Qt::QueuedConnection);
    });
}

void TSampleListModel::ThumbnailReady(std::uint64_t id, const QImage& image)
{
    // Counted down even when the row has been removed, since the job itself has ended.
    --m_pending;
    const auto it = std::find_if(m_samples.begin(), m_samples.end(),
                                 [id](const TSample& sample) { return sample.Id == id; });
    if (it != m_samples.end()) {
        it->Loaded = true;
        it->Failed = image.isNull();
        if (!image.isNull()) {
            // The pixmap is made here and not in the worker, because QPixmap belongs to the GUI
            // thread.
            it->Thumbnail = QPixmap::fromImage(image);
            it->BottomText = QFileInfo(it->FileName).fileName();
        }
        const QModelIndex at = index(static_cast<int>(it - m_samples.begin()));
        emit dataChanged(at, at);
    }
    if (m_pending == 0)
        emit AllLoaded();
}

bool TSampleListModel::Contains(const QString& fileName) const
{
    return std::any_of(m_samples.begin(), m_samples.end(),
                       [&fileName](const TSample& sample) { return sample.FileName == fileName; });
}

void TSampleListModel::RemoveRowsAt(std::vector<int> rows)
{
    // Works from the highest row down, so a removal does not shift the rows still to come: {1, 3,
    // 1} becomes {3, 1}, and of five rows the old 0, 2 and 4 remain.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int row : rows) {
        if (row < 0 || row >= rowCount())
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        m_samples.erase(m_samples.begin() + row);
        endRemoveRows();
    }
}

void TSampleListModel::Clear()
{
    // Running jobs go on; their results find no row but still bring m_pending down.
    beginResetModel();
    m_samples.clear();
    endResetModel();
}

QStringList TSampleListModel::FileNames() const
{
    QStringList names;
    for (const TSample& sample : m_samples)
        names.append(sample.FileName);
    return names;
}
