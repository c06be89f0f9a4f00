// The comparing jobs' matches, recorded in the order one worker running every row in turn
// would record them, whatever the number of workers and however their jobs overlap.
#include "core/orderedmatches.h"

#include "core/comparer.h"
#include "core/pyxfinder.h"
#include "core/threadpool.h"

#include <utility>

namespace {

// Buffers kept for reuse; beyond a few per worker they would only hold memory.
constexpr std::size_t SpareBuffers = 256;

} // namespace

TOrderedMatches::TOrderedMatches()
{
    // Made once here, so that keeping a buffer for reuse never allocates later.
    m_spare.reserve(SpareBuffers);
}

std::int64_t TOrderedMatches::NewJob()
{
    std::scoped_lock lock(m_lock);
    m_pending.emplace_back();
    return m_next + std::int64_t(m_pending.size()) - 1;
}

TComparerMatches TOrderedMatches::TakeBuffer()
{
    std::scoped_lock lock(m_lock);
    if (m_spare.empty())
        return {};
    TComparerMatches buffer = std::move(m_spare.back());
    m_spare.pop_back();
    return buffer;
}

void TOrderedMatches::Finish(std::int64_t job, TComparerMatches&& matches)
{
    std::unique_lock lock(m_lock);
    TSlot& slot = m_pending[std::size_t(job - m_next)];
    slot.Done = true;
    if (!matches.empty())
        slot.Matches = std::move(matches);
    else if (matches.capacity() != 0 && m_spare.size() < SpareBuffers)
        m_spare.push_back(std::move(matches));
    RecordReady(lock);
}

void TOrderedMatches::RecordReady(std::unique_lock<std::mutex>& lock)
{
    // One recorder at a time keeps the jobs in order; the others leave their matches to it.
    if (m_recording)
        return;
    m_recording = true;
    while (!m_pending.empty() && m_pending.front().Done) {
        TComparerMatches matches = std::move(m_pending.front().Matches);
        m_pending.pop_front();
        ++m_next;
        lock.unlock();
        try {
            for (const TComparerMatch& match : matches)
                Finder->AddMatch(match.Similarity, match.A, match.B, match.KeepBFree);
        } catch (...) {
            // The rest of this job's matches is lost, as a row a failing job leaves; the
            // later jobs are recorded by the next one to finish, or by Flush.
            lock.lock();
            m_recording = false;
            throw;
        }
        matches.clear();
        lock.lock();
        if (matches.capacity() != 0 && m_spare.size() < SpareBuffers)
            m_spare.push_back(std::move(matches));
    }
    m_recording = false;
}

void TOrderedMatches::Flush()
{
    std::unique_lock lock(m_lock);
    RecordReady(lock);
}

void TOrderedMatches::Run(TThreadPool& pool, std::shared_ptr<std::vector<TComparer>> rows)
{
    const std::int64_t job = NewJob();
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
