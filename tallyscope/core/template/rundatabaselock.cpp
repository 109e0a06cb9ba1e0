#include "rundatabaselock.h"

#include "databaseaccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CVReportView {

RunDatabaseLock::~RunDatabaseLock()
{
    unlock();
}

QString RunDatabaseLock::lockFileName(int databaseType, const QString &databaseName)
{
    if (databaseName.isEmpty())
        return QString();
    if (databaseType == CV::DatabaseAccess::ODBC) {
        const QByteArray source =
            QCryptographicHash::hash(databaseName.toUtf8(), QCryptographicHash::Sha256).toHex();
        return QDir::tempPath() + QStringLiteral("/tallyscope-odbc-")
               + QString::fromLatin1(source.left(32)) + QStringLiteral(".lock");
    }
    // One file reached by two paths is one run database.
    const QFileInfo file(databaseName);
    QString directory = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (directory.isEmpty())
        directory = file.absolutePath();
    return directory + QLatin1Char('/') + file.fileName() + QStringLiteral(".lock");
}

RunDatabaseLock::Result RunDatabaseLock::tryLock(const QString &fileName)
{
    if (isLocked() && fileName == m_fileName)
        return Locked;
    unlock();
    m_errorString.clear();
    const QByteArray path = QFile::encodeName(fileName);
    for (;;) {
        // Read-only is enough for flock, and lets another user's run wait on the same file.
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            m_errorString = qt_error_string(errno);
            return Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return Busy;
            m_errorString = qt_error_string(error);
            return Failed;
        }
        // The run before may have removed the file after it was opened here: then the lock is
        // on a file nobody else finds, and a new one is made.
        struct stat locked;
        struct stat named;
        if (::fstat(fd, &locked) == 0 && ::stat(path.constData(), &named) == 0
            && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            m_fd = fd;
            m_fileName = fileName;
            return Locked;
        }
        ::close(fd);
    }
}

void RunDatabaseLock::unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still locked, so that nobody takes a lock on the file on its way out;
    // another user's file in a shared folder stays.
    ::unlink(QFile::encodeName(m_fileName).constData());
    ::close(m_fd);
    m_fd = -1;
    m_fileName.clear();
}

} // namespace CVReportView
