// The instance marker held for the whole run.
#include "platform/instancelock.h"

#include "platform/xdgfolders.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TInstanceLock::TInstanceLock(const QString& name)
{
    QString folder = XdgFolder(TXdgFolder::Runtime);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    m_fileName = QDir(folder).filePath(name);
    // Never through a planted link: the temp folder is shared with other users.
    m_fd = ::open(QFile::encodeName(m_fileName).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0)
        m_owned = ::flock(m_fd, LOCK_EX | LOCK_NB) == 0;
}

TInstanceLock::~TInstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
