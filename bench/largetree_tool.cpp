// The walk over a large tree (200,000 files unless told): time, allocations and peak heap per
// file at a tenth of the size and at the full size, to show that the walk stays linear.
#include "../tests/largetree_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 200000;
    if (files <= 0) {
        std::fprintf(stderr, "usage: largetree [files]\n");
        return 2;
    }
    for (const int size : {files / 10, files}) {
        QTemporaryDir dir;
        QElapsedTimer clock;
        clock.start();
        if (!dir.isValid() || !largetree::MakeTree(dir.path(), size)) {
            std::fprintf(stderr, "cannot make the tree\n");
            return 1;
        }
        const double made = double(clock.nsecsElapsed()) / 1e6;
        largetree::MeasureWalk(dir.path(), false);
        for (const bool keep : {false, true}) {
            clock.restart();
            const largetree::TWalkCost cost = largetree::MeasureWalk(dir.path(), keep);
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            std::printf("%7d files (made in %.0f ms), %s: walk %.1f ms, %.2f us/file, %.1f allocations/file, "
                        "peak heap %.1f bytes/file, reported %lld\n",
                        size, made, keep ? "names kept" : "counted only", ms, ms * 1000.0 / size,
                        double(cost.Allocations) / size, double(cost.PeakHeapGrowth) / size,
                        static_cast<long long>(cost.Reported));
        }
    }
    return 0;
}
