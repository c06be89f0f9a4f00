// The scan thread: builds the file list, preprocesses, compares and prepares the results.
#pragma once

#include "core/findfile.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

class QObject;
class TThreadPool;
class TByteArrayPool;
class TPyxImage;
struct TFolderEntry;

// Created and started by the UI thread, which then only writes Paused and polls the engine's
// progress fields; everything else runs on the scan thread. The completion handler runs on the
// thread that created the object (it must run an event loop), after Execute has returned.
class TPyxFinderThread
{
public:
    explicit TPyxFinderThread(bool createSuspended = true);
    ~TPyxFinderThread();

    TPyxFinderThread(const TPyxFinderThread&) = delete;
    TPyxFinderThread& operator=(const TPyxFinderThread&) = delete;

    // Starts a thread created suspended; does nothing when it already runs.
    void Start();
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    bool Finished() const { return m_finished; }
    // Waits for Execute to end while serving the hand-overs to this thread (error boxes).
    void WaitFor();

    TThreadPool* Pool = nullptr;
    TByteArrayPool* BufferPool = nullptr;
    QString CacheName;
    std::atomic<bool> Paused{false};

    // Runs on the creating thread when the scan has ended; detach it by clearing it.
    std::function<void(TPyxFinderThread* sender)> OnTerminate;
    // When set, the object deletes itself after the completion handler has run.
    bool FreeOnTerminate = true;
    int Priority = 3; // index into the thread priorities (TSettings.Priority)

    void FileFinderNewPath(TFindFile* sender, const QString& newPath, std::int32_t filesCount, bool& abort);
    void FileFinderNewFile(const QString& path, const TSearchRec& searchRec);
    void AddLightroomFiles();
    void DirectCompare(TPyxImage* a, TPyxImage* b);
    void ImageSearchCompare();

    // A thread of the scan stands at a pause point, held there by Paused.
    bool HeldAtPause() const { return m_heldAtPause.load() > 0; }

    // Tests only: called on the scan thread with the phase as preprocessing begins and before
    // each row or job of the comparing phase is handed out; what it throws stands for a
    // failure there (no worker thread can be started, no memory is left).
    static inline std::function<void(std::int32_t phase)> FaultHook;

    // The folders a scan walks: links resolved, repeated folders and folders inside another
    // listed folder dropped (whole folder names, case-sensitive), missing folders left out;
    // each ends with "/".
    static QStringList CleanFolderList(const std::vector<TFolderEntry>& folders);

protected:
    void Execute();

private:
    // Frees the phase's pool however the phase ends; that waits for its jobs, which use what
    // the phase keeps on its stack.
    class TPoolRelease
    {
    public:
        explicit TPoolRelease(TThreadPool*& pool) : m_pool(pool) {}
        ~TPoolRelease() { Release(); }
        TPoolRelease(const TPoolRelease&) = delete;
        TPoolRelease& operator=(const TPoolRelease&) = delete;
        void Release();

    private:
        TThreadPool*& m_pool;
    };

    void Run();
    void RunPhases();
    void AbandonScan(const QString& message);
    void WaitWhilePaused() const;
    void ShowError(const QString& message);
    void BuildFileList();
    void PreprocessHeaders(int findMode);
    void PreprocessVisual();
    void Dispatch(TPyxImage* image, std::uint16_t variants);
    void ComparePhase();
    void PrepareResults();

    std::thread m_thread;
    QObject* m_context = nullptr; // lives on the creating thread; carries the hand-overs
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    // How many of the scan's threads wait at a pause point.
    mutable std::atomic<int> m_heldAtPause{0};
    bool m_started = false;
    int m_sigSize = 0;
    int m_findMode = 0;
    // Device and inode of the files the catalog and the samples brought in, so the walk
    // does not bring them in again under another name.
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_listedFiles;
};
