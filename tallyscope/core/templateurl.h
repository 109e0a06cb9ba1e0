#ifndef TEMPLATEURL_H
#define TEMPLATEURL_H

#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QUrl>

// The location of a template: a local file (scheme "file" or none), a file in a system's file
// store ("fserv", host = the system's address, path "/directory/file") or an unsaved editor
// buffer ("buffer"). Adds no data to QUrl, so any QUrl of these forms can be taken as one.
//
// The file store's directories are known to the server by number, and the numbers moved in
// protocol 14.1: an id means nothing without the server version it was computed for.
class TemplateUrl : public QUrl
{
public:
    using QUrl::QUrl;
    TemplateUrl() = default;
    TemplateUrl(const QUrl &url) : QUrl(url) {}

    static QString stockDirectory() { return QStringLiteral("Stock"); }
    static QString customDirectory() { return QStringLiteral("Custom"); }
    static QString bookmarksDirectory() { return QStringLiteral("Bookmarks"); }
    static QString nameQueryItem() { return QStringLiteral("name"); }
    static QString proxyQueryItem() { return QStringLiteral("proxy"); }
    static QString bufferScheme() { return QStringLiteral("buffer"); }
    static QString fileScheme() { return QStringLiteral("file"); }
    static QString fservScheme() { return QStringLiteral("fserv"); }

    bool isLocal() const { return scheme().isEmpty() || scheme() == fileScheme(); }
    bool isRemote() const { return scheme() == fservScheme(); }
    bool isBuffer() const { return scheme() == bufferScheme(); }

    // The last path component; empty when the path ends with "/".
    QString fileName() const { return QFileInfo(path()).fileName(); }

    // The visible title: a buffer's name, otherwise the whole URL (never its password).
    QString displayName() const
    {
        return isBuffer() ? fileName() : toString(QUrl::RemovePassword);
    }

    // The first path part of a URL naming a directory or a file in it; null otherwise.
    QString serverDirectory() const
    {
        const QStringList parts = path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return parts.size() == 1 || parts.size() == 2 ? parts.first() : QString();
    }

    int directoryId(int major, int minor) const
    {
        return serverDirectoryId(serverDirectory(), major, minor);
    }

    // Takes a file-store URL apart. The host is stored even when the path does not fit; a URL
    // naming a directory leaves the file-name output as it was. Null outputs are skipped.
    bool splitServerUrl(QString *system, QString *directory, QString *file) const
    {
        if (isEmpty())
            return false;
        if (system)
            *system = host();
        const QStringList parts = path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.size() > 2)
            return false;
        if (directory)
            *directory = parts.at(0);
        if (parts.size() == 2 && file)
            *file = parts.at(1);
        return true;
    }

    static bool isServer141OrNewer(int major, int minor)
    {
        return major > 14 || (major == 14 && minor > 0);
    }

    static int serverDirectoryId(const QString &directory, int major, int minor)
    {
        const bool newer = isServer141OrNewer(major, minor);
        if (directory == bookmarksDirectory())
            return newer ? 12 : 13;
        if (directory == customDirectory())
            return newer ? 17 : 18;
        if (directory == stockDirectory())
            return newer ? 16 : 17;
        return 0;
    }

    static QString serverDirectoryName(int id, int major, int minor)
    {
        for (const QString &name : { bookmarksDirectory(), customDirectory(), stockDirectory() }) {
            if (serverDirectoryId(name, major, minor) == id)
                return name;
        }
        return QString();
    }

    // A null system gives a bare "file" URL whatever else is passed; an empty directory gives
    // a URL without a path.
    static TemplateUrl fromServerPath(const QString &system, const QString &directory,
                                      const QString &file)
    {
        if (system.isNull()) {
            TemplateUrl url;
            url.setScheme(fileScheme());
            return url;
        }
        QUrl systemUrl;
        systemUrl.setScheme(fservScheme());
        systemUrl.setHost(system);
        return inSystem(systemUrl, directory, file);
    }

    // A directory of a system's file store, or a file in it: systemUrl with the path
    // "/directory[/file]" (its user, password and query stay). Every file-store location is
    // built here: Qt makes a URL with a host and a path without the leading "/" invalid, and
    // its text empty. An empty directory gives a URL without a path.
    static TemplateUrl inSystem(const QUrl &systemUrl, const QString &directory,
                                const QString &file = QString())
    {
        TemplateUrl url(systemUrl);
        QString path;
        if (!directory.isEmpty()) {
            path = QLatin1Char('/') + directory;
            if (!file.isEmpty())
                path += QLatin1Char('/') + file;
        }
        url.setPath(path);
        return url;
    }
};

#endif
