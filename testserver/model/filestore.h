#ifndef CVTESTSERVER_FILESTORE_H
#define CVTESTSERVER_FILESTORE_H

#include <QByteArray>
#include <QString>
#include <QVector>

namespace CVTestServer {

struct StoredFile
{
    QByteArray name;    // UTF-8
    quint32 size = 0;
    quint32 mtime = 0;  // seconds since 1970, UTC
};

// The file-server store on disk: one folder per store directory ("Stock", "Custom",
// "Bookmarks") below a root, one plain file per stored file. Names come from clients, so only
// plain names are accepted: never a path, "." or "..".
class FileStore
{
public:
    static constexpr int MaxNameBytes = 254;

    explicit FileStore(const QString &root);

    // Creates the root and its directories where they are missing.
    bool prepare(QString *error);
    QString root() const { return m_root; }

    static bool isValidName(const QByteArray &name);

    // Regular files with valid names, ordered by their bytes.
    QVector<StoredFile> list(const QString &directory) const;
    bool read(const QString &directory, const QByteArray &name, QByteArray *content) const;
    // Replaces the file as a whole: a reader never sees half of it.
    bool write(const QString &directory, const QByteArray &name, const QByteArray &content,
               QString *error);
    bool remove(const QString &directory, const QByteArray &name);

private:
    QString filePath(const QString &directory, const QByteArray &name) const;

    QString m_root;
};

} // namespace CVTestServer

#endif
