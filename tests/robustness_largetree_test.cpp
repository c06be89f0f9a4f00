// A walk over a large tree: its work and its memory per file stay the same as the tree grows
// (linear in the files), and without records kept its memory is only the bookkeeping that
// keeps one file from being reported twice.
#include "largetree_support.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct TSizedWalk
{
    int Files;
    largetree::TWalkCost Counted;
    largetree::TWalkCost Kept;
};

class LargeTreeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        for (const int files : {4000, 16000}) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            ASSERT_TRUE(largetree::MakeTree(dir.path(), files));
            // A first walk warms the caches of the file system and the allocator.
            largetree::MeasureWalk(dir.path(), false);
            Walks.push_back(
                {files, largetree::MeasureWalk(dir.path(), false), largetree::MeasureWalk(dir.path(), true)});
        }
    }

    static double PerFile(std::int64_t value, int files) { return double(value) / double(files); }

    static inline std::vector<TSizedWalk> Walks;
};

TEST_F(LargeTreeTest, EveryFileIsReportedOnce)
{
    for (const TSizedWalk& walk : Walks) {
        EXPECT_EQ(walk.Counted.Reported, walk.Files);
        EXPECT_EQ(walk.Kept.Reported, walk.Files);
    }
}

TEST_F(LargeTreeTest, WorkPerFileStaysTheSameAsTheTreeGrows)
{
#if !NIMBREL_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer owns the allocator";
#endif
    ASSERT_EQ(Walks.size(), 2u);
    const double small = PerFile(Walks[0].Counted.Allocations, Walks[0].Files);
    const double large = PerFile(Walks[1].Counted.Allocations, Walks[1].Files);
    ASSERT_GT(small, 0.0);
    // Four times the files, the same allocations per file: no step repeats over what came before.
    EXPECT_NEAR(large / small, 1.0, 0.2) << small << " vs " << large << " allocations per file";
}

TEST_F(LargeTreeTest, MemoryIsBoundedByTheRecordsKept)
{
#if !NIMBREL_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "a sanitizer owns the allocator and its accounts";
#endif
    ASSERT_EQ(Walks.size(), 2u);
    for (const TSizedWalk& walk : Walks) {
        // Reports that are only counted leave one device-and-inode entry per file.
        EXPECT_LT(PerFile(walk.Counted.PeakHeapGrowth, walk.Files), 160.0) << walk.Files << " files";
        // Kept names cost about their text, a few dozen characters each.
        EXPECT_LT(PerFile(walk.Kept.PeakHeapGrowth, walk.Files), 400.0) << walk.Files << " files";
    }
    const double small = PerFile(Walks[0].Kept.PeakHeapGrowth, Walks[0].Files);
    const double large = PerFile(Walks[1].Kept.PeakHeapGrowth, Walks[1].Files);
    EXPECT_NEAR(large / small, 1.0, 0.35) << small << " vs " << large << " bytes per file";
}

} // namespace
