// A file descriptor that closes itself.
#pragma once

#include <unistd.h>

// Owns one descriptor and closes it when destroyed, unless negative; copies are barred because
// each would close it again.
class TFileHandle
{
public:
    explicit TFileHandle(int fd) : m_fd(fd) {}
    ~TFileHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};
