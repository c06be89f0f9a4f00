// The project reader's worker thread.
#include "ui/projectloader.h"

#include "core/pyxfinder.h"

#include <exception>

// Runs LoadProject on the worker and then sorts and counts there as well, so that the UI thread
// gets groups needing no further pass; the outcome is left in Ok and Error.
TProjectLoader::TProjectLoader(QString fileName, std::int32_t sortKind, bool descending, QObject* parent)
    : QThread(parent), Engine(std::make_unique<TPyxFinder>()), m_fileName(std::move(fileName)),
      m_sortKind(sortKind), m_descending(descending)
{}

TProjectLoader::~TProjectLoader()
{
    Abort();
    // run() uses Engine and Project, which are destroyed right after this body.
    wait();
}

void TProjectLoader::run()
{
    try {
        Ok = LoadProject(m_fileName, *Engine, Project, Error, &m_progress);
        // An abort may come after the last record; the groups then stay loaded but unsorted.
        if (Ok && m_sortKind >= 0 && !m_progress.Abort.load()) {
            Engine->SortGroups(m_sortKind, m_descending);
            Sorted = true;
        }
        if (Ok) {
            Engine->GetStats(CheckedSize, CheckedCount, TotalSize, TotalCount);
            StatsGroups = Engine->Groups.size();
        }
    } catch (const std::exception& e) {
        // An exception must not leave run(), so it becomes the error text.
        Ok = false;
        Error = QStringLiteral("Error while reading ") + m_fileName + QStringLiteral("\r\n") +
                QString::fromUtf8(e.what());
    }
}
