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

namespace {

// What a lock file is, where it is anything but a plain file.
QString kindProblem(mode_t mode)
{
    if (S_ISDIR(mode))
        return RunDatabaseLock::tr("is a folder");
    if (S_ISLNK(mode))
        return RunDatabaseLock::tr("is a symbolic link");
    return RunDatabaseLock::tr("is not a regular file");
}

// Makes the folder of an O_PATH descriptor its owner's alone. Such a descriptor cannot change
// a mode: the folder itself (".") is opened for that.
bool makeOwnersOnly(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool changed = ::fchmod(fd, 0700) == 0;
    const int error = errno;
    ::close(fd);
    errno = error;
    return changed;
}

} // namespace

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
        return QDir::homePath() + QStringLiteral("/.Valmora/run-locks/odbc-")
               + QString::fromLatin1(source.left(32)) + QStringLiteral(".lock");
    }
    // One file reached by two paths is one run database.
    const QFileInfo file(databaseName);
    QString directory = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (directory.isEmpty())
        directory = file.absolutePath();
    return directory + QLatin1Char('/') + file.fileName() + QStringLiteral(".lock");
}

RunDatabaseLock::Access RunDatabaseLock::access(int databaseType)
{
    // A data source is no file of a folder that its users share: its lock is the user's own.
    return databaseType == CV::DatabaseAccess::ODBC ? OwnerOnly : Shared;
}

int RunDatabaseLock::openFolder(const QString &folder, Access access)
{
    const QByteArray path = QFile::encodeName(folder);
    // O_PATH: the lock file is only looked up, made and removed there, never listed, so the
    // folder need not be readable, only searchable, as a drop folder (mode 0333) is.
    if (access == Shared) {
        const int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            m_errorString = tr("cannot be made: the folder %1 cannot be opened: %2")
                                .arg(folder, qt_error_string(errno));
        }
        return fd;
    }
    // Made for the user alone; one found there is used only as long as nobody else may
    // write into it.
    ::mkdir(QFile::encodeName(QFileInfo(folder).path()).constData(), 0700);
    ::mkdir(path.constData(), 0700);
    const int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat named;
        if (::lstat(path.constData(), &named) == 0 && !S_ISDIR(named.st_mode)) {
            m_errorString = tr("cannot be made: the folder %1 %2")
                                .arg(folder, S_ISLNK(named.st_mode) ? kindProblem(S_IFLNK)
                                                                    : tr("is not a folder"));
        } else {
            m_errorString = tr("cannot be made: the folder %1 cannot be opened: %2")
                                .arg(folder, qt_error_string(error));
        }
        return -1;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        m_errorString = tr("cannot be made: the folder %1 cannot be examined: %2")
                            .arg(folder, qt_error_string(errno));
    } else if (info.st_uid != ::geteuid()) {
        m_errorString = tr("cannot be made: the folder %1 belongs to another user").arg(folder);
    } else if ((info.st_mode & 077) && !makeOwnersOnly(fd)) {
        m_errorString = tr("cannot be made: the folder %1 cannot be made its owner's only: %2")
                            .arg(folder, qt_error_string(errno));
    }
    if (!m_errorString.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

RunDatabaseLock::Result RunDatabaseLock::tryLock(const QString &fileName, Access access)
{
    if (isLocked() && fileName == m_fileName)
        return Locked;
    unlock();
    m_errorString.clear();
    const QFileInfo file(fileName);
    const int folder = openFolder(file.path(), access);
    if (folder < 0)
        return Failed;
    const QByteArray name = QFile::encodeName(file.fileName());
    // Read-only is enough for flock, and lets another user's run wait on a shared file.
    const mode_t mode = access == OwnerOnly ? 0600 : 0644;
    Result result = Failed;
    for (;;) {
        // Looked at before it is opened: opening a pipe or a device may block or do more.
        struct stat named;
        const bool existed = ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (existed && !S_ISREG(named.st_mode)) {
            m_errorString = kindProblem(named.st_mode);
            break;
        }
        // Not through a link: one planted there would have the file made where it points.
        const int fd = ::openat(folder, name.constData(),
                                O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP)
                m_errorString = kindProblem(S_IFLNK);
            else if (error == EISDIR)
                m_errorString = kindProblem(S_IFDIR);
            else if (existed)
                m_errorString = tr("cannot be opened: %1").arg(qt_error_string(error));
            else
                m_errorString = tr("cannot be made: %1").arg(qt_error_string(error));
            break;
        }
        struct stat locked;
        if (::fstat(fd, &locked) != 0) {
            m_errorString = tr("cannot be examined: %1").arg(qt_error_string(errno));
            ::close(fd);
            break;
        }
        if (!S_ISREG(locked.st_mode)) {
            m_errorString = kindProblem(locked.st_mode);
            ::close(fd);
            break;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                result = Busy;
            else
                m_errorString = tr("cannot be locked: %1").arg(qt_error_string(error));
            break;
        }
        // The run before may have removed the file after it was opened here: then the lock is
        // on a file nobody else finds, and a new one is made.
        if (::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            m_fd = fd;
            m_fileName = fileName;
            result = Locked;
            break;
        }
        ::close(fd);
    }
    ::close(folder);
    return result;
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
