#ifndef CVTESTSERVER_SERVERCONFIG_H
#define CVTESTSERVER_SERVERCONFIG_H

#include "server/scenario.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

namespace CVTestServer {

// The command line of cvdb-testserver.
struct ServerConfig
{
    static constexpr quint16 port = 42000;
    static const char *const defaultUser;
    static const char *const defaultPassword;

    QHostAddress address;
    QString protocol = QStringLiteral("15.1");
    QByteArray user;
    QByteArray password;
    QString storePath;           // empty: a temporary store removed at exit
    bool seeded = false;
    quint64 seed = 0;              // also the statistics model's seed (0 when not seeded)
    int modelScale = 0;            // hosts under /Bulk?Group/ in the statistics model
    Scenario scenario;
    QString frameLogPath;
    bool printFingerprint = false;
    bool help = false;

    // Takes the arguments without the program name. False with *error set on a usage error.
    bool parse(const QStringList &arguments, QString *error);
    static QString usage();
};

} // namespace CVTestServer

#endif
