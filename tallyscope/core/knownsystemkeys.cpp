#include "knownsystemkeys.h"

#include "cvsingleton.h"
#include "log.h"
#include "templatepaths.h"

#include <QFile>
#include <QLockFile>
#include <QRegularExpression>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CVReportView {

namespace {

// Far beyond any list of systems; a larger file is not read.
const qint64 maxFileSize = 1024 * 1024;
// Another Tallyscope adding a line at the same moment holds the lock only that long.
const int lockWaitMs = 5000;

const char fileHeader[] =
        "# Keys of the systems Tallyscope has logged in to: address and SHA-256 fingerprint.\n"
        "# Remove a system's line to accept a new key of that system.\n";

enum class ReadResult { Missing, Read, Unusable };

void logError(const QString &text)
{
    CVSingleton<Log>::instance()->addMsg(text, Log::Error);
}

// Reads the file as the password key is read: a regular file of the user's own, not a link;
// looser permissions are tightened.
ReadResult readFile(const QString &path, QByteArray *content)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Unusable;
    struct stat info;
    bool fine = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()
                && info.st_size <= maxFileSize;
    if (fine && (info.st_mode & 077))
        fine = fchmod(fd, 0600) == 0;
    if (fine) {
        content->resize(int(info.st_size));
        qint64 done = 0;
        while (fine && done < info.st_size) {
            const ssize_t got = ::read(fd, content->data() + done, size_t(info.st_size - done));
            if (got < 0 && errno == EINTR)
                continue;
            fine = got > 0;
            done += got > 0 ? got : 0;
        }
    }
    ::close(fd);
    if (!fine) {
        content->clear();
        return ReadResult::Unusable;
    }
    return ReadResult::Read;
}

QString normalAddress(const QString &address)
{
    return address.trimmed().toLower();
}

// The fingerprint of the first line for the address, empty when there is none.
QString lookUp(const QByteArray &content, const QString &address)
{
    const QString wanted = normalAddress(address);
    const QList<QByteArray> lines = content.split('\n');
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 2)
            continue;
        const QString fingerprint = QString::fromLatin1(fields.at(1)).toLower();
        if (normalAddress(QString::fromUtf8(fields.at(0))) == wanted
            && KnownSystemKeys::isFingerprint(fingerprint))
            return fingerprint;
    }
    return QString();
}

// Writes the new content beside the file (mkostemp makes it 0600) and moves it into place, so
// that a reader sees the old file or the new one and never a part.
bool replaceFile(const QString &path, const QByteArray &content)
{
    QByteArray pattern = QFile::encodeName(path) + ".XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = ::write(fd, content.constData(), size_t(content.size()))
                           == ssize_t(content.size())
                   && fsync(fd) == 0;
    ::close(fd);
    if (written)
        written = ::rename(pattern.constData(), QFile::encodeName(path).constData()) == 0;
    if (!written)
        unlink(pattern.constData());
    return written;
}

} // namespace

QString KnownSystemKeys::filePath()
{
    return userConfigDirectory() + QStringLiteral("/known_systems");
}

bool KnownSystemKeys::isFingerprint(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    return hex.match(text).hasMatch();
}

QString KnownSystemKeys::fingerprint(const QString &address)
{
    const QString path = filePath();
    QByteArray content;
    switch (readFile(path, &content)) {
    case ReadResult::Missing:
        return QString();
    case ReadResult::Unusable:
        logError(QStringLiteral("KnownSystemKeys: %1 cannot be read: the keys of systems are "
                                "not checked.").arg(path));
        return QString();
    case ReadResult::Read:
        break;
    }
    return lookUp(content, address);
}

KnownSystemKeys::Outcome KnownSystemKeys::remember(const QString &address,
                                                   const QString &fingerprint)
{
    const QString name = normalAddress(address);
    if (name.isEmpty() || name.contains(QRegularExpression(QStringLiteral("\\s")))
        || !isFingerprint(fingerprint))
        return Failed;
    const QString path = filePath();
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs)) {
        logError(QStringLiteral("KnownSystemKeys: %1 is locked: the key of system %2 is not "
                                "remembered.").arg(path, name));
        return Failed;
    }
    QByteArray content;
    const ReadResult read = readFile(path, &content);
    if (read == ReadResult::Unusable) {
        logError(QStringLiteral("KnownSystemKeys: %1 cannot be read: the key of system %2 is "
                                "not remembered.").arg(path, name));
        return Failed;
    }
    const QString known = lookUp(content, name);
    if (!known.isEmpty())
        return known == fingerprint.toLower() ? AlreadyKnown : Differs;

    if (read == ReadResult::Missing)
        content = fileHeader;
    else if (!content.isEmpty() && !content.endsWith('\n'))
        content += '\n';
    content += name.toUtf8() + ' ' + fingerprint.toLower().toLatin1() + '\n';
    if (!replaceFile(path, content)) {
        logError(QStringLiteral("KnownSystemKeys: %1 cannot be written: the key of system %2 "
                                "is not remembered.").arg(path, name));
        return Failed;
    }
    CVSingleton<Log>::instance()->addMsg(
            QStringLiteral("Remembered the key %1 of system %2 in %3.")
                    .arg(fingerprint.toLower(), name, path),
            Log::Verbose);
    return Remembered;
}

QString KnownSystemKeys::mismatchText(const QString &address, const QString &remembered,
                                      const QString &offered)
{
    return tr("The key of system %1 is not the one remembered for it: remembered %2, offered "
              "%3. No log-in was sent. If the system's key was changed on purpose, remove the "
              "line of %1 from %4.")
            .arg(address, remembered.toLower(), offered.toLower(), filePath());
}

} // namespace CVReportView
