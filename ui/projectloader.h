// Reading a project file on a thread of its own, so that the window answers while every
// listed file is looked up on disk.
#pragma once

#include "core/project.h"
#include "core/projectreader.h"

#include <QString>
#include <QThread>

#include <cstddef>
#include <cstdint>
#include <memory>

class TPyxFinder;

// Made, started and freed by the window (UI thread); run() alone is on the worker. The worker
// reads into an engine of its own, which nothing else sees until finished(): a damaged file
// leaves the window's results alone. The members below Result are the worker's until then.
class TProjectLoader : public QThread
{
    Q_OBJECT

public:
    // sortKind: the groups are sorted as the results grid would sort them after the read
    // (a column of the grid, SortGroups' kind); below 0 they keep the file's order.
    TProjectLoader(QString fileName, std::int32_t sortKind, bool descending, QObject* parent = nullptr);
    // Asks the read to stop and waits for it.
    ~TProjectLoader() override;

    const QString& FileName() const { return m_fileName; }
    // The read gives up at its next record; Ok then stays false with an empty error.
    void Abort() { m_progress.Abort.store(true); }
    std::int32_t Done() const { return m_progress.Done.load(std::memory_order_relaxed); }
    std::int32_t Total() const { return m_progress.Total.load(std::memory_order_relaxed); }

    // After finished().
    bool Ok = false;
    QString Error;
    std::unique_ptr<TPyxFinder> Engine;
    TProject Project;
    // The groups are in the order of the sort asked for.
    bool Sorted = false;
    // The checked-files line's counts over the loaded groups (TPyxFinder::GetStats), and how
    // many groups they cover.
    std::int64_t CheckedSize = 0;
    std::int64_t CheckedCount = 0;
    std::int64_t TotalSize = 0;
    std::int64_t TotalCount = 0;
    std::size_t StatsGroups = 0;

protected:
    void run() override;

private:
    QString m_fileName;
    std::int32_t m_sortKind;
    bool m_descending;
    TProjectReadProgress m_progress;
};
