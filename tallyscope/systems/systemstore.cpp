#include "systemstore.h"

#include "systemcredentials.h"
#include "systemkeys_p.h"
#include "templateurl.h"

#include <QDebug>
#include <QUrlQuery>

namespace CVReportView {

SystemStore::System::System(const QString &name, const QString &address,
                            const QString &username, const QString &password,
                            const QStringList &syncedsystems, bool usedifferentpasswords,
                            bool useproxy)
    : name(name)
    , address(address)
    , username(username)
    , password(password)
    , syncedsystems(syncedsystems)
    , usedifferentpasswords(usedifferentpasswords)
    , useproxy(useproxy)
{
}

bool SystemStore::System::isEmpty() const
{
    return address.isNull() && username.isNull() && password.isNull() && syncedsystems.isEmpty()
           && !usedifferentpasswords && !useproxy;
}

bool SystemStore::System::operator==(const System &other) const
{
    return name == other.name && address == other.address && username == other.username
           && password == other.password && syncedsystems == other.syncedsystems
           && usedifferentpasswords == other.usedifferentpasswords && useproxy == other.useproxy;
}

QUrl SystemStore::System::toUrl() const
{
    return connectionUrl(address, username, password, useproxy, name, true);
}

SystemStore::System SystemStore::System::fromUrl(const QUrl &url)
{
    const QUrlQuery query(url);
    const bool proxy = query.queryItemValue(TemplateUrl::proxyQueryItem(), QUrl::FullyDecoded)
                       == QLatin1String("true");
    return System(query.queryItemValue(TemplateUrl::nameQueryItem(), QUrl::FullyDecoded),
                  url.host(), url.userName(QUrl::FullyDecoded),
                  SystemCredentials::passwordFromUrl(url.password(QUrl::FullyDecoded)),
                  QStringList(), false, proxy);
}

QUrl SystemStore::connectionUrl(const QString &address, const QString &username,
                                const QString &password, bool useProxy, const QString &name,
                                bool keepEmptyName)
{
    QUrl url;
    url.setScheme(TemplateUrl::fservScheme());
    url.setHost(address);
    url.setUserName(username);
    url.setPassword(SystemCredentials::urlPassword(password));
    QUrlQuery query;
    query.addQueryItem(TemplateUrl::proxyQueryItem(),
                       useProxy ? QStringLiteral("true") : QStringLiteral("false"));
    if (keepEmptyName || !name.isEmpty())
        query.addQueryItem(TemplateUrl::nameQueryItem(), name);
    url.setQuery(query);
    return url;
}

SystemStore::SystemStore(QObject *parent)
    : QSettings(parent)
{
}

SystemStore::SystemStore(const QString &fileName, Format format, QObject *parent)
    : QSettings(fileName, format, parent)
{
}

SystemStore::SystemStore(Format format, Scope scope, const QString &organization,
                         const QString &application, QObject *parent)
    : QSettings(format, scope, organization, application, parent)
{
}

SystemStore::SystemStore(Scope scope, const QString &organization, const QString &application,
                         QObject *parent)
    : QSettings(scope, organization, application, parent)
{
}

SystemStore::SystemStore(const QString &organization, const QString &application,
                         QObject *parent)
    : QSettings(organization, application, parent)
{
}

QStringList SystemStore::settingsNames()
{
#ifdef CV_PARTNER_BRANDING
    return { QStringLiteral("Dornick"), QStringLiteral("Halden Series Client") };
#else
    return { QStringLiteral("Valmora"), QStringLiteral("Corvane Client") };
#endif
}

QStringList SystemStore::groupPath(const QString &ancestor) const
{
    const QStringList parts = group().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int first = 0;
    for (int i = parts.size() - 1; i >= 0; --i) {
        if (parts.at(i) == ancestor) {
            first = i + 1;
            break;
        }
    }
    return parts.mid(first);
}

SystemStore::System SystemStore::readSystem() const
{
    System system;
    system.address = value(SystemKeys::address).toString();
    system.username = value(SystemKeys::username).toString();
    system.password = SystemCredentials::passwordFromStored(
            value(SystemKeys::password).toByteArray());
    system.defaultview = value(SystemKeys::defaultView).toString();
    system.usedifferentpasswords = value(SystemKeys::differentPasswords, false).toBool();
    system.useproxy = value(SystemKeys::useProxy, false).toBool();
    system.syncedsystems = value(SystemKeys::syncedSystems).toStringList();
    system.syncedsystems.removeAll(QString());
    system.name = groupPath(systemsGroup()).join(QLatin1Char('/'));
    return system;
}

QString SystemStore::writeSystem(const System &system)
{
    setValue(SystemKeys::address, system.address);
    setValue(SystemKeys::username, system.username);
    setValue(SystemKeys::password, SystemCredentials::storedPassword(system.password));
    setValue(SystemKeys::defaultView, system.defaultview);
    setValue(SystemKeys::syncedSystems, system.syncedsystems);
    setValue(SystemKeys::differentPasswords, system.usedifferentpasswords);
    setValue(SystemKeys::useProxy, system.useproxy);
    return groupPath(systemsGroup()).join(QLatin1Char('/'));
}

SystemStore::System SystemStore::findSystem(const QString &address)
{
    const QStringList children = childGroups();
    if (children.isEmpty()) {
        if (value(SystemKeys::address) == QVariant(address))
            return readSystem();
        return System();
    }
    System result;
    for (const QString &child : children) {
        beginGroup(child);
        result = findSystem(address);
        endGroup();
        if (!result.isEmpty())
            break;
    }
    return result;
}

SystemStore::System SystemStore::systemByName(const QString &name)
{
    return systemByParts(name.split(QLatin1Char('/')));
}

SystemStore::System SystemStore::systemByParts(QStringList parts)
{
    // An empty part names no group: beginGroup("") would stay where it is.
    if (parts.isEmpty() || parts.first().isEmpty())
        return System();
    const QString first = parts.takeFirst();
    if (parts.isEmpty()) {
        beginGroup(first);
        const System system = readSystem();
        endGroup();
        return system;
    }
    if (!childGroups().contains(first))
        return System();
    beginGroup(first);
    const System system = systemByParts(parts);
    endGroup();
    return system;
}

QDebug operator<<(QDebug debug, const SystemStore::System &system)
{
    const auto quoted = [](const QString &text) {
        return QLatin1Char('"') + text + QLatin1Char('"');
    };
    QStringList synced;
    for (const QString &entry : system.syncedsystems)
        synced << quoted(entry);
    const QString password = system.password.isEmpty() ? QString() : QStringLiteral("********");
    const QString text =
            QStringLiteral("SystemStore::System (, name = %1, address = %2, username = %3, "
                           "password = %4, defaultview = %5, syncedsystems = (%6), "
                           "usedifferentpasswords = %7, useproxy = %8)")
                    .arg(quoted(system.name), quoted(system.address), quoted(system.username),
                         quoted(password), quoted(system.defaultview),
                         synced.join(QStringLiteral(", ")),
                         system.usedifferentpasswords ? QStringLiteral("true")
                                                      : QStringLiteral("false"),
                         system.useproxy ? QStringLiteral("true") : QStringLiteral("false"));
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << text;
    return debug;
}

} // namespace CVReportView
