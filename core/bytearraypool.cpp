// A fixed set of equal-size byte buffers, handed out and taken back under a lock.
#include "core/bytearraypool.h"

TByteArrayPool::TByteArrayPool(std::int32_t count, std::int32_t size) : m_size(size < 0 ? 0 : size)
{
    // Count + 1 buffers: the scan keeps a spare beyond one per processor.
    for (std::int32_t i = 0; i <= count; ++i) {
        Buffers.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(m_size)));
        InUse.push_back(false);
    }
}

TByteArrayPool::~TByteArrayPool()
{
    std::scoped_lock guard(Lock);
    Buffers.clear();
    InUse.clear();
}

std::uint8_t* TByteArrayPool::Acquire()
{
    std::scoped_lock guard(Lock);
    for (std::size_t i = 0; i < InUse.size(); ++i)
        if (!InUse[i]) {
            InUse[i] = true;
            return Buffers[i].get();
        }
    return nullptr;
}

void TByteArrayPool::Release(const void* buffer)
{
    if (buffer == nullptr)
        return;
    std::scoped_lock guard(Lock);
    for (std::size_t i = 0; i < Buffers.size(); ++i)
        if (Buffers[i].get() == buffer) {
            InUse[i] = false;
            return;
        }
}
