#ifndef SYSTEMSTORE_H
#define SYSTEMSTORE_H

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>

class QDebug;

namespace CVReportView {

// The settings object of the tree of systems (group "Systems", folders as nested groups, one
// group per system). The caller positions it: readSystem and writeSystem work on the current
// group, the searches start from it and leave it as it was.
class SystemStore : public QSettings
{
    Q_OBJECT

public:
    // One system as it travels between the parts of the program. The password is plain text
    // in memory only.
    struct System {
        System() = default;
        System(const QString &name, const QString &address, const QString &username,
               const QString &password, const QStringList &syncedsystems,
               bool usedifferentpasswords, bool useproxy);

        // Nothing set: address, user name and password null, no synced systems, both flags
        // false. What the searches return for "not found".
        bool isEmpty() const;
        // All fields but defaultview.
        bool operator==(const System &other) const;
        bool operator!=(const System &other) const { return !(*this == other); }

        // fserv://username:password@address?proxy=true|false&name=name, the password in the
        // form of SystemCredentials::urlPassword.
        QUrl toUrl() const;
        // Name, address, user name, password and proxy flag of a system URL; the proxy flag
        // is set only by "proxy=true". A password that does not decode gives an empty one.
        static System fromUrl(const QUrl &url);

        QString name;
        QString address;
        QString username;
        QString password;
        QString defaultview;
        QStringList syncedsystems;
        bool usedifferentpasswords = false;
        bool useproxy = false;
    };

    explicit SystemStore(QObject *parent = nullptr);
    SystemStore(const QString &fileName, Format format, QObject *parent = nullptr);
    SystemStore(Format format, Scope scope, const QString &organization,
                const QString &application = QString(), QObject *parent = nullptr);
    SystemStore(Scope scope, const QString &organization, const QString &application = QString(),
                QObject *parent = nullptr);
    SystemStore(const QString &organization, const QString &application = QString(),
                QObject *parent = nullptr);

    // Organisation and application under which the tree is stored (the build's branding).
    static QStringList settingsNames();
    // The system URL of System::toUrl; without a "name" item for an empty name unless
    // keepEmptyName.
    static QUrl connectionUrl(const QString &address, const QString &username,
                              const QString &password, bool useProxy, const QString &name,
                              bool keepEmptyName);
    // The group that holds the tree.
    static QString systemsGroup() { return QStringLiteral("Systems"); }

    System readSystem() const;
    // Returns the record's path below "Systems"; the record's name is not written.
    QString writeSystem(const System &system);
    // Depth first in childGroups order; only groups without child groups are systems.
    System findSystem(const QString &address);
    // name is the group path below the current group, parts joined with "/".
    System systemByName(const QString &name);
    // The groups between the nearest ancestor of that name and the current group.
    QStringList groupPath(const QString &ancestor) const;

private:
    System systemByParts(QStringList parts);
};

// Prints the record for debugging, the password masked.
QDebug operator<<(QDebug debug, const SystemStore::System &system);

} // namespace CVReportView

#endif
