// A fixed set of equal-size byte buffers, handed out and taken back under a lock, so that
// reading file chunks allocates nothing per read.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// Any thread may Acquire and Release; each call holds Lock for the scan of the lists only.
// The destructor frees every buffer, so it must run when no buffer is in use any more.
class TByteArrayPool
{
public:
    // Count + 1 buffers of size bytes each (a negative count gives an empty pool). Buffers
    // are never cleared: each holds what its last user left in it.
    TByteArrayPool(std::int32_t count, std::int32_t size);
    ~TByteArrayPool();

    TByteArrayPool(const TByteArrayPool&) = delete;
    TByteArrayPool& operator=(const TByteArrayPool&) = delete;

    // The free buffer with the lowest index, now in use; nullptr at once when none is free.
    std::uint8_t* Acquire();
    // Marks buffer free again; an address the pool does not own (nullptr included) or a
    // buffer already free changes nothing.
    void Release(const void* buffer);

    // Bytes of every buffer.
    std::int32_t BufferSize() const { return m_size; }
    // Number of buffers (Count + 1).
    std::int32_t BufferCount() const { return static_cast<std::int32_t>(Buffers.size()); }

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> Buffers;
    // Parallel to Buffers: true while buffer i is handed out.
    std::vector<bool> InUse;
    std::mutex Lock;
    std::int32_t m_size = 0;
};
