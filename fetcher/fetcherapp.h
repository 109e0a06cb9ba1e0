#ifndef CVDATAFETCHER_FETCHERAPP_H
#define CVDATAFETCHER_FETCHERAPP_H

#include "fetcherbase.h"
#include "fetcherprofile.h"
#include "fetchstatus.h"
#include "ipcserializer.h"

#include <QByteArray>
#include <QSourceLocation>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class QFile;
class QIODevice;
class QSqlQuery;
class QTextStream;

namespace CV {
class DatabaseAccess;
}

namespace CVDataFetcher {

class DataFetcher;

// The fetcher program: reads the command line, reports the banner, opens the output
// database and runs the data fetcher until the fetch has a terminal status. Everything it
// says goes into the cvipc document on standard output, which stays well-formed on every way
// out after this object was built: deleting it closes the document.
class FetcherApp : public CV::FetcherBase
{
    Q_OBJECT

public:
    // The stream goes to output and "-" secrets are read from secretInput; null means
    // standard output and standard input.
    explicit FetcherApp(const FetcherProfile &profile, QIODevice *output = nullptr,
                        QIODevice *secretInput = nullptr, QObject *parent = nullptr);
    ~FetcherApp() override;

    // False ends the program with exit code 1.
    bool initialize(const QStringList &arguments);
    // Fills the options from the arguments after the program name; false at the first
    // error, whose text is left in errorText.
    bool parseArguments(const QStringList &arguments);
    // Whether standard output is a pipe whose reader has closed it.
    static bool stdoutReaderGone();
    // Whether the argument names the program: without directory and last extension, its
    // file name is the program's.
    static bool isProgramArgument(const QString &argument);
    QString versionString() const;
    void usage(QTextStream &stream) const;
    bool connectToServer();
    // Ends the program's work: the fetcher and the database closed, then the stream's
    // document closed and handed to its reader. The exit code asked for by then, 1 also when
    // the stream could not be written.
    int finish();

    QString lastError() const { return errorText; }
    DataFetcher *fetcher() const { return dataFetcher; }
    CV::DatabaseAccess *databaseAccess() const { return database; }
    // The exit code asked for so far: 1 once anything asked for 1.
    int exitCode() const { return requestedExitCode; }

public slots:
    void onFetcherErrorCritical(const QString &text, int id);
    // SIGTERM, SIGINT or SIGHUP: the run ends as after a critical error.
    void onTerminationSignal(int signalNumber);
    // The stream has no reader any more (the program that started the fetcher has ended): the
    // run ends as on SIGTERM, so nothing more is written into a run database that another run
    // may hold by now.
    void onStreamReaderGone();
    // Standard output takes no more of the stream (a full disk, say): the run ends as when
    // its reader is gone, saying why on standard error, the one witness left.
    void onStreamWriteFailed(const QString &reason);
    void onFetcherUpdate(CV::IPCSerializer::MessageTypes type, int id, const QVariant &value);
    void onFetcherStatusChanged(FetchStatus status);
    void onError(const QString &text, const QSqlQuery *query, const QSourceLocation &location);
    void onFetcherFieldsReceived();

private:
    bool readSecret(QString *secret, const QString &name);
    void requestExit(int code);
    void leaveEventLoop();

    const FetcherProfile profile;
    DataFetcher *dataFetcher = nullptr;
    CV::DatabaseAccess *database = nullptr;
    std::unique_ptr<QFile> stdoutFile;
    QIODevice *outputDevice = nullptr;
    QByteArray unreadStream;
    CV::IPCSerializer *serializer = nullptr;
    QString errorText;
    std::unique_ptr<QFile> stdinFile;
    QIODevice *secretInput = nullptr;
    int requestedExitCode = 0;
    bool streamLost = false;
    bool exitPosted = false;
};

} // namespace CVDataFetcher

#endif
