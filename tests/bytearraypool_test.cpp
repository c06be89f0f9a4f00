// Buffer pool: fixed buffers handed out lowest index first, never waiting, never growing.
#include "core/bytearraypool.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ByteArrayPool, CountZeroHoldsOneBuffer)
{
    // The first argument is the highest index, not the number of buffers: 0 gives one buffer, 3
    // gives four.
    TByteArrayPool pool(0, 64);
    EXPECT_EQ(pool.BufferCount(), 1);
    std::uint8_t* first = pool.Acquire();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.Acquire(), nullptr);
    pool.Release(first);
    EXPECT_EQ(pool.Acquire(), first);
}

TEST(ByteArrayPool, NegativeCountIsEmpty)
{
    // Highest index plus one would be -2 here; the count stops at 0 and Acquire returns null at
    // once.
    TByteArrayPool pool(-3, 64);
    EXPECT_EQ(pool.BufferCount(), 0);
    EXPECT_EQ(pool.Acquire(), nullptr);
}

TEST(ByteArrayPool, HandsOutLowestFreeIndexAndDistinctBuffers)
{
    TByteArrayPool pool(3, 1048576);
    ASSERT_EQ(pool.BufferCount(), 4);
    std::vector<std::uint8_t*> taken;
    for (int i = 0; i < 4; ++i)
        taken.push_back(pool.Acquire());
    EXPECT_EQ(std::set<std::uint8_t*>(taken.begin(), taken.end()).size(), 4u);
    EXPECT_EQ(pool.Acquire(), nullptr);
    // The buffers are really the size asked for: touching every byte must be safe.
    for (std::uint8_t* buffer : taken)
        std::fill(buffer, buffer + pool.BufferSize(), std::uint8_t{0xA5});
    // Index 2 goes back before index 1, so a pool that reused buffers in the order of their
    // release would fail the next check.
    pool.Release(taken[2]);
    pool.Release(taken[1]);
    EXPECT_EQ(pool.Acquire(), taken[1]);
    EXPECT_EQ(pool.Acquire(), taken[2]);
}

TEST(ByteArrayPool, ForeignOrRepeatedReleasesChangeNothing)
{
    TByteArrayPool pool(1, 16);
    std::uint8_t* a = pool.Acquire();
    std::uint8_t* b = pool.Acquire();
    std::uint8_t outsider[16];
    // None of these three is the start of a pool buffer: a foreign array, null, and an address
    // inside a buffer that is in use. The null from the next Acquire shows that no slot was freed.
    pool.Release(outsider);
    pool.Release(nullptr);
    pool.Release(a + 1);
    EXPECT_EQ(pool.Acquire(), nullptr);
    pool.Release(a);
    // The second release must not count as another free buffer: one Acquire gets a, the next gets
    // null because b is still out.
    pool.Release(a);
    EXPECT_EQ(pool.Acquire(), a);
    EXPECT_EQ(pool.Acquire(), nullptr);
    pool.Release(b);
    EXPECT_EQ(pool.Acquire(), b);
}

TEST(ByteArrayPool, BuffersKeepTheirContentAcrossUses)
{
    TByteArrayPool pool(0, 8);
    std::uint8_t* buffer = pool.Acquire();
    // Neither Release nor Acquire clears a buffer, so a new user finds the old bytes and can't
    // count on zeros.
    buffer[0] = 0x42;
    pool.Release(buffer);
    EXPECT_EQ(pool.Acquire()[0], 0x42);
}

// Threads that take and give back buffers at the same time never receive one buffer twice.
TEST(ByteArrayPool, ConcurrentUsersNeverShareABuffer)
{
    TByteArrayPool pool(3, 4);
    std::vector<std::thread> threads;
    std::atomic<int> clashes{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&pool, &clashes, t] {
            for (int i = 0; i < 20000; ++i) {
                std::uint8_t* buffer = pool.Acquire();
                // Eight threads compete for four buffers, so null is a normal answer and the round
                // is skipped.
                if (buffer == nullptr)
                    continue;
                // Each thread marks the buffer with its own number, then yields to give a second
                // holder the chance to overwrite it before the check.
                buffer[0] = static_cast<std::uint8_t>(t);
                std::this_thread::yield();
                if (buffer[0] != t)
                    ++clashes;
                pool.Release(buffer);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(clashes.load(), 0);
    // After the joins all four buffers must be free again, so no release was lost.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(pool.Acquire(), nullptr);
}

} // namespace
