// The comparing jobs' matches, recorded in the order one worker running every row in turn
// would record them, whatever the number of workers and however their jobs overlap.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class TComparer;
class TPyxImage;
class TThreadPool;

// One match a comparing job found, waiting to go through Finder->AddMatch.
struct TComparerMatch
{
    TPyxImage* A = nullptr;
    TPyxImage* B = nullptr;
    float Similarity = 0.0f;
    bool KeepBFree = false;
};

using TComparerMatches = std::vector<TComparerMatch>;

// Jobs are numbered in the order the dispatching thread hands them out (row order, each job
// holding consecutive rows). A finished job's matches wait until every earlier job's have been
// recorded; whichever worker finishes the job next in line records it and every later one
// already finished, outside the lock, so no worker ever waits for another's row.
//
// Why this gives what one worker gives, although jobs run their skip test ("both images
// already have a group") against groups that are being recorded meanwhile: while comparing,
// a group reference only ever goes from none to a group, and before job k is recorded only
// jobs before k can have been. Whatever job k sees grouped, a single worker would see grouped
// at that pair too and skip it; every other pair is correlated as a single worker would, and
// AddMatch then decides at recording time against exactly the groups a single worker has there.
class TOrderedMatches
{
public:
    TOrderedMatches() = default;
    TOrderedMatches(const TOrderedMatches&) = delete;
    TOrderedMatches& operator=(const TOrderedMatches&) = delete;

    // Hands rows to pool as one job: they run in order on one worker, and their matches are
    // recorded after those of every job handed out before. Dispatching thread only; the pool
    // must be freed before this object is, and Flush called after that.
    void Run(TThreadPool& pool, std::shared_ptr<std::vector<TComparer>> rows);
    // Records what is still waiting: what a recording worker that failed (an exception in
    // AddMatch) left behind. Dispatching thread, once the pool has been freed.
    void Flush();

private:
    struct TSlot
    {
        bool Done = false;
        TComparerMatches Matches;
    };

    // Once per job numbered, also for one that failed or never ran; its place is made here.
    void Finish(std::int64_t job, TComparerMatches&& matches);
    // Records the finished jobs next in line (all: every job still waiting, in order).
    void RecordReady(std::unique_lock<std::mutex>& lock, bool all);

    std::mutex m_lock;
    // m_pending[0] is job m_next, the next to be recorded; places are made as jobs finish.
    std::deque<TSlot> m_pending;
    std::int64_t m_next = 0;
    bool m_recording = false;
    // Jobs numbered so far; dispatching thread only.
    std::int64_t m_issued = 0;
};
