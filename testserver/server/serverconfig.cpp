#include "server/serverconfig.h"

#include "model/statstree.h"
#include "protocol/dialect.h"

namespace CVTestServer {

const char *const ServerConfig::defaultUser = "tester";
const char *const ServerConfig::defaultPassword = "tallyscope";

bool ServerConfig::parse(const QStringList &arguments, QString *error)
{
    bool userGiven = false;
    bool passwordGiven = false;
    QString listen;
    for (const QString &argument : arguments) {
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        const bool hasValue = argument.contains(QLatin1Char('='));
        const QString value = argument.section(QLatin1Char('='), 1);
        if (!hasValue && option == QLatin1String("--help")) {
            help = true;
        } else if (!hasValue && option == QLatin1String("--print-fingerprint")) {
            printFingerprint = true;
        } else if (hasValue && option == QLatin1String("--listen")) {
            listen = value;
        } else if (hasValue && option == QLatin1String("--protocol")) {
            protocol = value;
        } else if (hasValue && option == QLatin1String("--user")) {
            user = value.toUtf8();
            userGiven = true;
        } else if (hasValue && option == QLatin1String("--password")) {
            password = value.toUtf8();
            passwordGiven = true;
        } else if (hasValue && option == QLatin1String("--store")) {
            storePath = value;
        } else if (hasValue && option == QLatin1String("--seed")) {
            seed = value.toULongLong(&seeded);
            if (!seeded) {
                *error = QStringLiteral("--seed needs an unsigned number, not \"%1\"").arg(value);
                return false;
            }
        } else if (hasValue && option == QLatin1String("--model-scale")) {
            bool ok = false;
            modelScale = value.toInt(&ok);
            if (!ok || modelScale < 0 || modelScale > TestModel::Tree::MaxBulk) {
                *error = QStringLiteral("--model-scale needs a number from 0 to %1, not \"%2\"")
                        .arg(TestModel::Tree::MaxBulk).arg(value);
                return false;
            }
        } else if (hasValue && option == QLatin1String("--scenario")) {
            if (!scenario.parse(value, error))
                return false;
        } else if (hasValue && option == QLatin1String("--frame-log")) {
            frameLogPath = value;
        } else {
            *error = QStringLiteral("unknown option \"%1\" (see --help)").arg(argument);
            return false;
        }
    }
    if (help)
        return true;

    if (!Dialect::find(protocol)) {
        *error = QStringLiteral("protocol %1 is not supported (supported: %2)")
                .arg(protocol, Dialect::names().join(QStringLiteral(", ")));
        return false;
    }
    const TestModel::Tree tree(modelScale);
    for (const QString &path : qAsConst(scenario.failPaths)) {
        if (tree.find(path.toUtf8()) < 0) {
            *error = QStringLiteral("fail-path=%1 names no object of the statistics model")
                    .arg(path);
            return false;
        }
    }
    if (userGiven != passwordGiven) {
        *error = QStringLiteral("--user and --password go together");
        return false;
    }
    if (listen.isEmpty()) {
        if (printFingerprint)
            return true;
        *error = QStringLiteral("--listen=ADDRESS is required");
        return false;
    }
    if (listen.startsWith(QLatin1Char('[')) && listen.endsWith(QLatin1Char(']')))
        listen = listen.mid(1, listen.size() - 2);
    if (!address.setAddress(listen)) {
        *error = QStringLiteral("--listen needs an IPv4 or IPv6 address, not \"%1\"").arg(listen);
        return false;
    }
    if (!userGiven) {
        // The built-in credentials are published in --help, so they stay on this machine.
        if (!address.isLoopback()) {
            *error = QStringLiteral("%1 is not a loopback address: give --user and --password")
                    .arg(address.toString());
            return false;
        }
        user = defaultUser;
        password = defaultPassword;
    }
    return true;
}

QString ServerConfig::usage()
{
    return QStringLiteral(
            "Usage: cvdb-testserver --listen=ADDRESS [--protocol=VERSION] [--user=NAME\n"
            "       --password=SECRET] [--store=DIR] [--seed=N] [--scenario=LIST]\n"
            "       [--frame-log=FILE] [--model-scale=N] [--print-fingerprint]\n"
            "       cvdb-testserver --print-fingerprint [--seed=N]\n"
            "       cvdb-testserver --help\n"
            "\n"
            "The project's own CVDB server for tests, the demo and the benchmarks. It\n"
            "listens on ADDRESS, port 42000, prints \"listening on ADDRESS\" when it is ready\n"
            "and ends cleanly on SIGTERM or SIGINT.\n"
            "\n"
            "Options:\n"
            "  --listen=ADDRESS    an IPv4 or IPv6 address (127.0.0.5, ::1)\n"
            "  --protocol=VERSION  protocol version to speak (default 15.1):\n"
            "                      %1\n"
            "  --user=NAME         the only user who may log in and the password; both or\n"
            "  --password=SECRET   neither (default user \"%2\", password \"%3\",\n"
            "                      only on loopback addresses)\n"
            "  --store=DIR         file store with the directories Stock, Custom and\n"
            "                      Bookmarks, created when missing (default: an empty\n"
            "                      temporary store removed at exit)\n"
            "  --seed=N            make the RSA key from N: the same N, the same key\n"
            "                      (default: a new random key every run); N also seeds\n"
            "                      the statistics model (default 0)\n"
            "  --model-scale=N     give the statistics model the group /Bulk?Group/ with\n"
            "                      N hosts h0000001 to hN (0 to %5; default 0: none)\n"
            "  --scenario=LIST     misbehave on purpose; LIST is comma-separated:\n"
            "%4"
            "  --frame-log=FILE    write every received frame (type, name, length, hex dump)\n"
            "                      to FILE; the password of a log-in is withheld\n"
            "  --print-fingerprint print the SHA-256 of the public key (e then N, 256 bytes)\n"
            "                      as 64 hex digits on a line of its own; without --listen,\n"
            "                      exit after that\n"
            "\n"
            "Exit codes: 0 after SIGTERM, SIGINT or --help, 1 when the server cannot start,\n"
            "2 for a wrong command line.\n")
            .arg(Dialect::names().join(QStringLiteral(", ")),
                 QLatin1String(defaultUser), QLatin1String(defaultPassword),
                 Scenario::help())
            .arg(TestModel::Tree::MaxBulk);
}

} // namespace CVTestServer
