// A large folder tree of empty files made quickly, and the walk's allocation counts and peak
// heap measured while it runs: the large-tree test and benchmark share them.
#pragma once

#include "core/findfile.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The sanitizers bring their own allocator; the counting one below would replace it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NIMBREL_COUNTS_ALLOCATIONS 0
#else
#define NIMBREL_COUNTS_ALLOCATIONS 1
#endif

namespace largetree {

inline std::atomic<std::int64_t> Allocations{0};

// Heap bytes in use now, as the C library counts them.
inline std::int64_t HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return std::int64_t(info.uordblks) + std::int64_t(info.hblkhd);
}

// files empty "*.jpg" files (and a tenth as many "*.txt" that the masks pass over) in folders
// three levels deep, at most perFolder files to a folder. False when one cannot be made.
inline bool MakeTree(const QString& root, int files, int perFolder = 100)
{
    const QByteArray base = QFile::encodeName(root);
    int made = 0;
    for (int a = 0; made < files; ++a) {
        const QByteArray level1 = base + "/a" + QByteArray::number(a);
        if (::mkdir(level1.constData(), 0755) != 0)
            return false;
        for (int b = 0; b < 10 && made < files; ++b) {
            const QByteArray level2 = level1 + "/b" + QByteArray::number(b);
            if (::mkdir(level2.constData(), 0755) != 0)
                return false;
            for (int c = 0; c < 10 && made < files; ++c) {
                const QByteArray folder = level2 + "/c" + QByteArray::number(c) + '/';
                if (::mkdir(folder.constData(), 0755) != 0)
                    return false;
                for (int f = 0; f < perFolder && made < files; ++f, ++made) {
                    const QByteArray name = folder + "img" + QByteArray::number(f) + ".jpg";
                    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    if (fd < 0)
                        return false;
                    if (f % 10 == 0)
                        (void)!::write(fd, "x", 1);
                    ::close(fd);
                    if (f % 10 == 0) {
                        const QByteArray other = folder + "note" + QByteArray::number(f) + ".txt";
                        const int od = ::open(other.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                        if (od < 0)
                            return false;
                        ::close(od);
                    }
                }
            }
        }
    }
    return true;
}

struct TWalkCost
{
    std::int64_t Reported = 0;
    std::int64_t Allocations = 0;
    std::int64_t PeakHeapGrowth = 0; // above the heap in use when the walk began
};

// One recursive walk of root for "*.jpg". keepNames: the walk keeps its records itself (the
// Files list); otherwise every report is only counted, as a caller that keeps nothing would.
inline TWalkCost MeasureWalk(const QString& root, bool keepNames)
{
    TFindFile finder;
    finder.Filters = {QStringLiteral("*.jpg")};
    finder.Folders = {root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')};
    finder.Recurse = true;
    TWalkCost cost;
    const std::int64_t heapBefore = HeapInUse();
    std::int64_t peak = heapBefore;
    finder.OnNewPath = [&](TFindFile*, const QString&, std::int32_t, bool&) {
        peak = std::max(peak, HeapInUse());
    };
    if (!keepNames)
        finder.OnNewFileEvent = [&](const QString&, const TSearchRec&) {
            if (++cost.Reported % 64 == 0)
                peak = std::max(peak, HeapInUse());
        };
    const std::int64_t allocationsBefore = Allocations.load();
    finder.Execute();
    peak = std::max(peak, HeapInUse());
    cost.Allocations = Allocations.load() - allocationsBefore;
    if (keepNames)
        cost.Reported = finder.Files.size();
    cost.PeakHeapGrowth = peak - heapBefore;
    return cost;
}

} // namespace largetree

#if NIMBREL_COUNTS_ALLOCATIONS
// Every allocation of the process goes through the C library's own entry points, counted.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);

void* malloc(std::size_t size)
{
    largetree::Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    largetree::Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size)
{
    largetree::Allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(block, size);
}
}
#endif
