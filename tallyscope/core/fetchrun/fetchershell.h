#ifndef CVREPORTVIEW_FETCHERSHELL_H
#define CVREPORTVIEW_FETCHERSHELL_H

#include "fetcherbase.h"
#include "fetchstatus.h"
#include "ipcserializer.h"
#include "taskfield.h"

#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace CVReportView {

class IPCParser;

// Runs one fetcher program as a child process: the options inherited from CV::FetcherBase
// become its command line, its cvipc stream becomes task and message signals, and its end
// becomes a fetch status (FetchStatusAborted or FetchStatusFinished; it stays
// FetchStatusNotStarted until then). Passwords never go on the command line: the fetcher is
// given "-" and reads them from its standard input, the log-in password first.
//
// The keys of systems are trusted on first use (KnownSystemKeys): a fetcher started for a
// server with a remembered key gets it as --server-key; the key a fetcher names after its
// log-in ("Server key: " in a verbose message) is remembered when none was; a key that the
// fetcher refused is reported as an error naming both keys. When the file of remembered keys
// cannot be used, no fetcher is started: the shell ends aborted with an error naming the file.
class FetcherShell : public CV::FetcherBase
{
    Q_OBJECT

public:
    explicit FetcherShell(QObject *parent = nullptr);
    ~FetcherShell() override;

    // The server's protocol version, which picks the program "fetcher<major><minor>"; both -1
    // (unknown) take Tallyscope's own protocol version.
    int protocolMajor = -1;
    int protocolMinor = -1;

    FetchStatus status() const { return m_status; }
    // The fetcher has been started and has not ended yet (its status stays
    // FetchStatusNotStarted meanwhile, as it does before the start).
    bool isRunning() const { return process->state() != QProcess::NotRunning; }
    // Process id of the fetcher from its start on, kept after its end; 0 before, and for a
    // fetcher that could not be started.
    qint64 pid() const { return m_pid; }
    // The fetcher was asked to terminate (stop): the errors of its end are the stop's, not
    // its own.
    bool stopRequested() const { return m_stopRequested; }

    QString fetcherPath() const;
    QStringList arguments() const;
    // The command line as it may be logged: every password value replaced by "****".
    QStringList loggedArguments() const;
    // Emits statusChanged when the status changes.
    void setStatus(FetchStatus status);
    static QString exitStatusText(QProcess::ExitStatus exitStatus);
    static QString processErrorText(QProcess::ProcessError error);

    // For tests: the directory of the fetcher programs instead of the application directory;
    // empty restores the application directory.
    static void setProgramDirectory(const QString &directory);

signals:
    void statusChanged(FetchStatus status);
    void finished(FetchStatus status);
    void taskCreate(int id, int parentId);
    void taskStatus(CV::TaskField field, int id, QVariant value);
    void verbose(QString text, int id);
    void error(QString text, int id);
    void errorCritical(QString text, int id);
    void warning(QString text, int id);
    void debugMessage(QString text);

public slots:
    void start();
    // Asks the fetcher to terminate, as soon as the program runs; its end arrives as usual.
    void stop();
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onStandardOutput();
    void onStandardError();
    void onStateChanged(QProcess::ProcessState state);
    // The milder handler of a process error (status unchanged); not connected by the shell.
    void onError(QProcess::ProcessError error);
    void onCriticalError(QProcess::ProcessError error);
    void onParsed(CV::IPCSerializer::MessageTypes type, int id, QVariant value);
    void onParseError(QString text, int line, int column);

protected:
    // Takes the remembered key of the server as serverKey, unless one is set already; before
    // the command line is built. False when the remembered keys cannot be used: the shell has
    // then ended aborted with a critical error and must start nothing.
    bool pinServerKey();
    // Starts the program with the command line and hands it the passwords.
    void startProcess(const QString &path, const QStringList &arguments);

private:
    // Learns or checks the key of a "Server key: " message.
    void onServerKey(const QString &text);

    QProcess *process;
    IPCParser *parser;
    FetchStatus m_status = FetchStatusNotStarted;
    qint64 m_pid = 0;
    bool m_stopRequested = false;
    // Rows written so far by task id, in this run.
    QHash<int, qint64> m_rowsWritten;
};

} // namespace CVReportView

#endif
