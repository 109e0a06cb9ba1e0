#include "knownsystemkeys.h"

#include "cvsingleton.h"
#include "log.h"
#include "templatepaths.h"

#include <QFile>
#include <QFileInfo>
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

// The fields of a line that is neither blank nor a comment.
QList<QByteArray> lineFields(const QByteArray &raw)
{
    const QByteArray line = raw.simplified();
    if (line.isEmpty() || line.startsWith('#'))
        return QList<QByteArray>();
    return line.split(' ');
}

// A line that is not an address and a fingerprint makes the file unusable: skipped, it would
// let its address be trusted anew with whatever key the next server shows.
void checkLines(const QByteArray &content, QString *problem)
{
    const QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lineFields(lines.at(i));
        if (fields.isEmpty())
            continue;
        if (fields.size() != 2
            || !KnownSystemKeys::isFingerprint(QString::fromLatin1(fields.at(1)))) {
            *problem = KnownSystemKeys::tr("has a damaged line %1 (not an address and a "
                                           "fingerprint)")
                           .arg(i + 1);
            return;
        }
    }
}

// Reads the file as the password key is read: a regular file of the user's own, not a link;
// looser permissions are tightened. A file that cannot be used leaves what is wrong with it in
// problem, as the end of a sentence that begins with the file's name.
ReadResult readFile(const QString &path, QByteArray *content, QString *problem)
{
    content->clear();
    // Without blocking: a named pipe in its place would wait in open() for a writer for ever.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return ReadResult::Missing;
        *problem = error == ELOOP
                       ? KnownSystemKeys::tr("is a symbolic link")
                       : KnownSystemKeys::tr("cannot be opened: %1").arg(qt_error_string(error));
        return ReadResult::Unusable;
    }
    struct stat info;
    if (fstat(fd, &info) != 0)
        *problem = KnownSystemKeys::tr("cannot be examined: %1").arg(qt_error_string(errno));
    else if (!S_ISREG(info.st_mode))
        *problem = KnownSystemKeys::tr("is not a regular file");
    else if (info.st_uid != geteuid())
        *problem = KnownSystemKeys::tr("belongs to another user");
    else if (info.st_size > maxFileSize)
        *problem = KnownSystemKeys::tr("is larger than 1 MiB");
    else if ((info.st_mode & 077) && fchmod(fd, 0600) != 0)
        *problem = KnownSystemKeys::tr("cannot be made readable by its owner only: %1")
                       .arg(qt_error_string(errno));
    if (problem->isEmpty()) {
        content->resize(int(info.st_size));
        qint64 done = 0;
        while (done < info.st_size) {
            const ssize_t got = ::read(fd, content->data() + done, size_t(info.st_size - done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                *problem = got < 0 ? KnownSystemKeys::tr("cannot be read: %1")
                                         .arg(qt_error_string(errno))
                                   : KnownSystemKeys::tr("ended before its size was read");
                break;
            }
            done += got;
        }
    }
    ::close(fd);
    if (problem->isEmpty())
        checkLines(*content, problem);
    if (!problem->isEmpty()) {
        content->clear();
        return ReadResult::Unusable;
    }
    return ReadResult::Read;
}

// The folder of the file is there as a folder, or can be made; otherwise problem says what
// failed, as the end of a sentence that begins with the folder's name.
bool folderIsUsable(const QString &folder, QString *problem)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST) {
        const int error = errno;
        *problem = QStringLiteral("cannot be created (%1)").arg(qt_error_string(error));
        return false;
    }
    struct stat info;
    if (::stat(name.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        *problem = QStringLiteral("is not a folder");
        return false;
    }
    return true;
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
        const QList<QByteArray> fields = lineFields(raw);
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

QString KnownSystemKeys::fingerprint(const QString &address, QString *problem)
{
    QByteArray content;
    QString unusable;
    const ReadResult read = readFile(filePath(), &content, &unusable);
    if (problem)
        *problem = unusable;
    return read == ReadResult::Read ? lookUp(content, address) : QString();
}

QString KnownSystemKeys::unusableText(const QString &address, const QString &problem)
{
    return tr("The key of system %1 cannot be checked: %2 %3. No log-in was sent. Mend the "
              "file, or remove it to trust the systems' keys anew.")
            .arg(address, filePath(), problem);
}

KnownSystemKeys::Outcome KnownSystemKeys::remember(const QString &address,
                                                   const QString &fingerprint)
{
    const QString name = normalAddress(address);
    if (name.isEmpty() || name.contains(QRegularExpression(QStringLiteral("\\s")))
        || !isFingerprint(fingerprint))
        return Failed;
    const QString path = filePath();
    const QString folder = QFileInfo(path).path();
    QString folderProblem;
    if (!folderIsUsable(folder, &folderProblem)) {
        logError(QStringLiteral("KnownSystemKeys: the folder %1 %2: the key of system %3 is not "
                                "remembered.").arg(folder, folderProblem, name));
        return Failed;
    }
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(lockWaitMs)) {
        const QString what = lock.error() == QLockFile::LockFailedError
                                 ? QStringLiteral("%1 is locked by another program")
                                 : QStringLiteral("the lock file %1.lock cannot be created");
        logError(QStringLiteral("KnownSystemKeys: %1: the key of system %2 is not remembered.")
                     .arg(what.arg(path), name));
        return Failed;
    }
    QByteArray content;
    QString problem;
    const ReadResult read = readFile(path, &content, &problem);
    if (read == ReadResult::Unusable) {
        logError(QStringLiteral("KnownSystemKeys: %1 %2: the key of system %3 is not "
                                "remembered.").arg(path, problem, name));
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
