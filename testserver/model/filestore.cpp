#include "model/filestore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>

namespace CVTestServer {

namespace {

const char *const directoryNames[] = { "Stock", "Custom", "Bookmarks" };

bool isStoreDirectory(const QString &directory)
{
    for (const char *name : directoryNames) {
        if (directory == QLatin1String(name))
            return true;
    }
    return false;
}

} // namespace

FileStore::FileStore(const QString &root)
    : m_root(root)
{
}

bool FileStore::prepare(QString *error)
{
    QDir root(m_root);
    for (const char *name : directoryNames) {
        if (!root.mkpath(QLatin1String(name))) {
            *error = QStringLiteral("cannot create %1").arg(root.filePath(QLatin1String(name)));
            return false;
        }
    }
    return true;
}

bool FileStore::isValidName(const QByteArray &name)
{
    if (name.isEmpty() || name.size() > MaxNameBytes || name == "." || name == "..")
        return false;
    if (name.contains('/') || name.contains('\0'))
        return false;
    // Invalid UTF-8 would not come back from the file system as the same bytes.
    return QString::fromUtf8(name).toUtf8() == name;
}

QString FileStore::filePath(const QString &directory, const QByteArray &name) const
{
    Q_ASSERT(isStoreDirectory(directory) && isValidName(name));
    return m_root + QLatin1Char('/') + directory + QLatin1Char('/') + QString::fromUtf8(name);
}

QVector<StoredFile> FileStore::list(const QString &directory) const
{
    QVector<StoredFile> files;
    if (!isStoreDirectory(directory))
        return files;
    const QFileInfoList entries = QDir(m_root + QLatin1Char('/') + directory)
            .entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        StoredFile file;
        file.name = entry.fileName().toUtf8();
        if (!isValidName(file.name) || entry.size() > qint64(0xFFFFFFFFu))
            continue;
        file.size = quint32(entry.size());
        file.mtime = quint32(qBound<qint64>(0, entry.lastModified().toSecsSinceEpoch(),
                                            qint64(0xFFFFFFFFu)));
        files.append(file);
    }
    std::sort(files.begin(), files.end(), [](const StoredFile &a, const StoredFile &b) {
        return a.name < b.name;
    });
    return files;
}

bool FileStore::read(const QString &directory, const QByteArray &name, QByteArray *content) const
{
    if (!isStoreDirectory(directory) || !isValidName(name))
        return false;
    QFile file(filePath(directory, name));
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool FileStore::write(const QString &directory, const QByteArray &name,
                      const QByteArray &content, QString *error)
{
    if (!isStoreDirectory(directory) || !isValidName(name)) {
        *error = QStringLiteral("invalid file name");
        return false;
    }
    // Staged beside the directories rather than inside them: a name of 254 bytes leaves no
    // room in the file system for a suffix on a temporary file next to it.
    QTemporaryFile staged(m_root + QStringLiteral("/.upload-XXXXXX"));
    if (!staged.open() || staged.write(content) != content.size() || !staged.flush()) {
        *error = staged.errorString();
        return false;
    }
    const QByteArray from = QFile::encodeName(staged.fileName());
    const QByteArray to = QFile::encodeName(filePath(directory, name));
    if (std::rename(from.constData(), to.constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    staged.setAutoRemove(false);
    return true;
}

bool FileStore::remove(const QString &directory, const QByteArray &name)
{
    if (!isStoreDirectory(directory) || !isValidName(name))
        return false;
    const QString path = filePath(directory, name);
    return QFileInfo(path).isFile() && QFile::remove(path);
}

} // namespace CVTestServer
