// The comparing jobs' matches, recorded in the order one worker running every row in turn
// would record them, whatever the number of workers and however their jobs overlap.
#include "core/orderedmatches.h"

#include "core/comparer.h"
#include "core/pyxfinder.h"
#include "core/pyximage.h"
#include "core/threadpool.h"

#include <utility>

namespace {

// The buffer the next job on this thread fills: most jobs find nothing and hand it back
// untouched, and one that was recorded comes back here on the recording thread, so buffers
// keep their capacity without a lock or an allocation per job.
thread_local TComparerMatches SpareMatches;

TComparerMatches TakeBuffer()
{
    TComparerMatches buffer = std::move(SpareMatches);
    SpareMatches = TComparerMatches();
    buffer.clear();
    return buffer;
}

void KeepBuffer(TComparerMatches&& buffer)
{
    if (SpareMatches.capacity() < buffer.capacity()) {
        buffer.clear();
        SpareMatches = std::move(buffer);
    }
}

} // namespace

void TOrderedMatches::Finish(std::int64_t job, TComparerMatches&& matches)
{
    TComparerMatches found;
    if (matches.empty())
        KeepBuffer(std::move(matches));
    else
        found = std::move(matches);
    std::unique_lock lock(m_lock);
    const auto index = std::size_t(job - m_next);
    if (index >= m_pending.size())
        m_pending.resize(index + 1);
    TSlot& slot = m_pending[index];
    slot.Done = true;
    slot.Matches = std::move(found);
    RecordReady(lock, false);
}

void TOrderedMatches::RecordReady(std::unique_lock<std::mutex>& lock, bool all)
{
    // One recorder at a time keeps the jobs in order; the others leave their matches to it.
    if (m_recording)
        return;
    m_recording = true;
    while (!m_pending.empty() && (all || m_pending.front().Done)) {
        TComparerMatches matches = std::move(m_pending.front().Matches);
        m_pending.pop_front();
        ++m_next;
        lock.unlock();
        try {
            for (const TComparerMatch& match : matches) {
                // Only the one recorder changes groups now, so this reads them exactly: a
                // match of two grouped images, which AddMatch would drop, needs no lock.
                if (match.A->Group.load(std::memory_order_relaxed) != nullptr &&
                    match.B->Group.load(std::memory_order_relaxed) != nullptr)
                    continue;
                Finder->AddMatch(match.Similarity, match.A, match.B, match.KeepBFree);
            }
        } catch (...) {
            // The rest of this job's matches is lost, as a row a failing job leaves; the
            // later jobs are recorded by the next one to finish, or by Flush.
            lock.lock();
            m_recording = false;
            throw;
        }
        KeepBuffer(std::move(matches));
        lock.lock();
    }
    m_recording = false;
}

void TOrderedMatches::Flush()
{
    // Every job is over: a place whose job could not even report (no memory for it) holds
    // nothing, and the ones after it are recorded all the same.
    std::unique_lock lock(m_lock);
    RecordReady(lock, true);
}

void TOrderedMatches::Run(TThreadPool& pool, std::shared_ptr<std::vector<TComparer>> rows)
{
    // Numbered on the dispatching thread alone, so the numbers follow the order of the rows.
    const std::int64_t job = m_issued++;
    try {
        pool.Run([this, rows, job]() mutable {
            TComparerMatches matches = TakeBuffer();
            try {
                for (TComparer& row : *rows) {
                    row.Matches = &matches;
                    row.Execute();
                }
            } catch (...) {
                rows.reset();
                Finish(job, std::move(matches));
                throw;
            }
            rows.reset();
            Finish(job, std::move(matches));
        });
    } catch (...) {
        // Not handed over: its place must not hold up the jobs after it.
        Finish(job, {});
        throw;
    }
}
