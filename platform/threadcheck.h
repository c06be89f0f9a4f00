// Orderings that a library makes between threads out of ThreadSanitizer's sight (glib's locks
// and thread pool are uninstrumented), stated to the checker where our data crosses them. In
// other builds these are empty.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define NIMBREL_THREAD_CHECK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NIMBREL_THREAD_CHECK 1
#endif
#endif

#ifdef NIMBREL_THREAD_CHECK
#include <sanitizer/tsan_interface.h>
#endif

// What the calling thread did before is seen by any thread that calls ThreadCheckAcquire on
// the same tag afterwards, as the library guarantees.
inline void ThreadCheckRelease([[maybe_unused]] const void* tag)
{
#ifdef NIMBREL_THREAD_CHECK
    __tsan_release(const_cast<void*>(tag));
#endif
}

// The calling thread sees what the threads that called ThreadCheckRelease on the tag did
// before.
inline void ThreadCheckAcquire([[maybe_unused]] const void* tag)
{
#ifdef NIMBREL_THREAD_CHECK
    __tsan_acquire(const_cast<void*>(tag));
#endif
}

// The last member of a value that a queued signal carries from a worker thread to the UI
// thread. Qt copies the value on the emitting thread into a block of its own and hands the
// block over through its event queue, whose lock the checker cannot see. This member is
// copied after the value's other members and so states the hand-over once they are written;
// the receiving slot calls Receive() before it reads the value, and the destructor, which runs
// before the other members' destructors, takes it up too.
class TQueuedHandOver
{
public:
    TQueuedHandOver() = default;
    TQueuedHandOver(const TQueuedHandOver&) noexcept { ThreadCheckRelease(this); }
    TQueuedHandOver& operator=(const TQueuedHandOver&) noexcept
    {
        ThreadCheckRelease(this);
        return *this;
    }
    ~TQueuedHandOver() { ThreadCheckAcquire(this); }

    void Receive() const { ThreadCheckAcquire(this); }
};
