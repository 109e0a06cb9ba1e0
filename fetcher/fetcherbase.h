#ifndef CV_FETCHERBASE_H
#define CV_FETCHERBASE_H

#include <QObject>
#include <QString>

namespace CV {

// The options of one fetcher run. The fetcher fills them from its command line; Tallyscope's
// fetcher shell fills the same fields and turns them back into a command line, so both
// programs share the fields and their defaults.
class FetcherBase : public QObject
{
    Q_OBJECT

public:
    enum OutputType { OutputSQLite = 0, OutputODBC = 1 };

    explicit FetcherBase(QObject *parent = nullptr);

    int interactive = 1;
    bool debug = false;
    bool ignoreVersionCheck = false;
    QString server;
    QString user;
    QString password;
    QString input;
    QString output;
    QString outputUsername;
    QString outputPassword;
    int outputType = OutputSQLite;
    bool async = false;
    bool replaceNulls = false;
    bool dumpFields = false;
    bool writeAheadLog = false;
    // SHA-256 of the server's public key as 64 hex digits; empty means not pinned.
    QString serverKey;
    // Seconds that connecting, the handshake and the log-in may each take, and that the
    // server may then stay silent while the run waits for it.
    int connectTimeout = 30;
    int idleTimeout = 300;
};

} // namespace CV

#endif
