// The logins and servers of a template.
#include "template.h"
#include "template_p.h"

#include "cvsingleton.h"
#include "fallbackserver.h"

namespace CVReportView {

void Template::parseLogins(const QDomElement &loginsElement)
{
    log(tr("Begin parsing logins."), Log::Verbose, loginsElement.lineNumber(),
        loginsElement.columnNumber());
    for (QDomElement element = loginsElement.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const int line = element.lineNumber();
        const int column = element.columnNumber();
        if (!element.hasAttribute(QStringLiteral("id"))) {
            log(tr("No id supplied for login, skipping completely."), Log::Error, line, column);
            continue;
        }
        const QString id = element.attribute(QStringLiteral("id"));
        if (!element.hasAttribute(QStringLiteral("username")))
            log(tr("No username supplied for login."), Log::Error, line, column);
        if (!element.hasAttribute(QStringLiteral("password")))
            log(tr("No password supplied for login."), Log::Error, line, column);

        Login login;
        login.password = substituteVariables(element.attribute(QStringLiteral("password")));
        login.username = substituteVariables(element.attribute(QStringLiteral("username")));
        log(tr("Parsed login %1, username: %2, password: %3.")
                .arg(id, login.username, maskedSecret(login.password)),
            Log::Verbose, line, column);
        logins.insert(id, login);
    }
    log(tr("Done parsing logins."), Log::Verbose, loginsElement.lineNumber(),
        loginsElement.columnNumber());
}

void Template::parseServers(const QDomElement &serversElement)
{
    Log *appLog = CVSingleton<Log>::instance();
    log(tr("Begin parsing servers."), Log::Verbose, serversElement.lineNumber(),
        serversElement.columnNumber());
    for (QDomElement element = serversElement.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const int line = element.lineNumber();
        const int column = element.columnNumber();
        if (element.tagName().toLower() != QLatin1String("server")) {
            log(tr("Unexpected element %1 ignored.").arg(element.tagName()), Log::Verbose, line,
                column);
            continue;
        }
        if (!element.hasAttribute(QStringLiteral("id"))) {
            log(tr("No id supplied for server, skipping."), Log::Verbose, line, column);
            continue;
        }
        if (!element.hasAttribute(QStringLiteral("address")))
            log(tr("No address supplied for server."), Log::Error, line, column);
        if (!element.hasAttribute(QStringLiteral("login")))
            log(tr("No login supplied for server."), Log::Error, line, column);
        if (!element.hasAttribute(QStringLiteral("version")))
            log(tr("No version supplied for server."), Log::Error, line, column);

        const QString id = substituteVariables(element.attribute(QStringLiteral("id")));
        Server server;
        server.address = substituteVariables(element.attribute(QStringLiteral("address")));
        server.login = substituteVariables(element.attribute(QStringLiteral("login")));

        if (element.hasAttribute(QStringLiteral("version"))) {
            const QString version =
                substituteVariables(element.attribute(QStringLiteral("version")));
            const QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            bool majorOk = false;
            bool minorOk = false;
            const int major = parts.size() == 2 ? parts.at(0).toInt(&majorOk, 10) : -1;
            const int minor = parts.size() == 2 ? parts.at(1).toInt(&minorOk, 10) : -1;
            if (majorOk && minorOk) {
                server.majorVersion = major;
                server.minorVersion = minor;
            } else {
                appLog->addMsg(tr("Failed to parse server version string (%1), assuming current "
                                  "version.")
                                   .arg(version),
                               Log::Error, line, column);
            }
        }
        if (server.majorVersion == -1 || server.minorVersion == -1) {
            if (fallbackServer) {
                server.majorVersion = fallbackServer->protocolMajor();
                server.minorVersion = fallbackServer->protocolMinor();
            } else {
                loadFailed(tr("No currently connected server avilable to use for version "
                              "information, aborting."),
                           -1, -1);
            }
        }

        if (!logins.contains(server.login)) {
            log(tr("No login with id %1 found, skipping server %2.").arg(server.login, id),
                Log::Verbose, line, column);
            continue;
        }
        if (servers.contains(id))
            appLog->addMsg(tr("Duplicate server id %1.").arg(id), Log::Error, line, -1);
        servers.insert(id, server);
        log(tr("Parsed server %1, login: %2, address: %3, version: %4.%5.")
                .arg(id, server.login, server.address, QString::number(server.majorVersion),
                     QString::number(server.minorVersion)),
            Log::Verbose, line, column);
    }
    log(tr("Done parsing servers."), Log::Verbose, serversElement.lineNumber(),
        serversElement.columnNumber());
}

} // namespace CVReportView
