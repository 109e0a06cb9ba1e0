#include "fetchershell.h"

#include "cvdb_api_version.h"
#include "cvsingleton.h"
#include "ipcparser.h"
#include "knownsystemkeys.h"
#include "log.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtDebug>

#include <cstdio>
#include <limits>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace CVReportView {

namespace {

const char passwordOption[] = "--password=";
const char outputPasswordOption[] = "--output-password=";
// What the fetcher reads as "take the value from standard input".
const char secretFromInput[] = "-";

// How long a fetcher that is told to end may take to close its database and stream.
const int terminateGraceMs = 10000;

QString &programDirectory()
{
    static QString directory;
    return directory;
}

// A fetcher ends with the program that started it, even one that was killed: left running, it
// would go on writing into a run database whose lock the kernel has let go and the next run
// may hold. The parent-death signal is SIGTERM, which the fetcher answers as it would the
// user's; it fires when the thread that started the fetcher ends, which is the program's
// main thread.
class FetcherProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
    // In the child, between fork and exec: only calls that are safe there.
    void setupChildProcess() override
    {
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != m_parent)
            _exit(127);
    }

private:
    // A program that died before the signal was set has left the child to another parent.
    const pid_t m_parent = getpid();
};

const int registeredTypes = [] {
    qRegisterMetaType<FetchStatus>("FetchStatus");
    qRegisterMetaType<CV::TaskField>("CV::TaskField");
    return 0;
}();

} // namespace

FetcherShell::FetcherShell(QObject *parent)
    : CV::FetcherBase(parent),
      process(new FetcherProcess(this)),
      parser(new IPCParser(process, this))
{
    connect(parser, &IPCParser::parsed, this, &FetcherShell::onParsed, Qt::DirectConnection);
    connect(parser, &IPCParser::error, this, &FetcherShell::onParseError, Qt::DirectConnection);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &FetcherShell::onFinished, Qt::DirectConnection);
    connect(process, &QProcess::readyReadStandardOutput, this, &FetcherShell::onStandardOutput,
            Qt::DirectConnection);
    connect(process, &QProcess::readyReadStandardError, this, &FetcherShell::onStandardError,
            Qt::DirectConnection);
    connect(process, &QProcess::stateChanged, this, &FetcherShell::onStateChanged,
            Qt::DirectConnection);
    connect(process, &QProcess::errorOccurred, this, &FetcherShell::onCriticalError,
            Qt::DirectConnection);
}

FetcherShell::~FetcherShell()
{
    // The end of a fetcher ended here is nobody's news any more.
    process->disconnect(this);
    if (process->state() != QProcess::NotRunning) {
        // Told first, so that it closes its database and stream; killed when it does not
        // end in time. Not before it runs the fetcher (see stop()).
        if (process->state() == QProcess::Starting)
            process->waitForStarted(terminateGraceMs);
        process->terminate();
        if (!process->waitForFinished(terminateGraceMs)) {
            process->kill();
            process->waitForFinished(-1);
        }
    }
    delete process;
    delete parser;
}

void FetcherShell::setProgramDirectory(const QString &directory)
{
    programDirectory() = directory;
}

QString FetcherShell::fetcherPath() const
{
    int major = protocolMajor;
    int minor = protocolMinor;
    if (major == -1 && minor == -1) {
        unsigned ownMajor = 0, ownMinor = 0, ownPatch = 0;
        cvdb_api_version_decode(CVDB_API_PROTOCOL_VERSION, &ownMajor, &ownMinor, &ownPatch);
        major = int(ownMajor);
        minor = int(ownMinor);
    }
    const QString directory = programDirectory().isEmpty()
                                  ? QCoreApplication::applicationDirPath()
                                  : programDirectory();
    return directory + QLatin1Char('/')
           + QStringLiteral("fetcher%1%2").arg(major).arg(minor);
}

QStringList FetcherShell::arguments() const
{
    QStringList list;
    if (interactive == 0)
        list << QStringLiteral("--batch");
    if (debug)
        list << QStringLiteral("--debug");
    list << QStringLiteral("--output-type=%1")
                .arg(outputType == OutputODBC ? QStringLiteral("odbc") : QStringLiteral("sqlite"));
    if (async)
        list << QStringLiteral("--async");
    if (writeAheadLog)
        list << QStringLiteral("--writeaheadlog");
    if (replaceNulls)
        list << QStringLiteral("--replacenulls");
    if (ignoreVersionCheck)
        list << QStringLiteral("--ignore-version-check");
    if (!server.isEmpty())
        list << QStringLiteral("--server=") + server;
    if (!user.isEmpty())
        list << QStringLiteral("--user=") + user;
    if (!password.isEmpty())
        list << QLatin1String(passwordOption) + QLatin1String(secretFromInput);
    if (!input.isEmpty())
        list << QStringLiteral("--input=") + input;
    if (!output.isEmpty())
        list << QStringLiteral("--output=") + output;
    if (!outputUsername.isEmpty())
        list << QStringLiteral("--output-username=") + outputUsername;
    if (!outputPassword.isEmpty())
        list << QLatin1String(outputPasswordOption) + QLatin1String(secretFromInput);
    if (!serverKey.isEmpty())
        list << QStringLiteral("--server-key=") + serverKey;
    return list;
}

QStringList FetcherShell::loggedArguments() const
{
    QStringList list = arguments();
    for (QString &argument : list) {
        for (const char *option : { passwordOption, outputPasswordOption }) {
            if (argument.startsWith(QLatin1String(option)))
                argument = QLatin1String(option) + QLatin1String("****");
        }
    }
    return list;
}

void FetcherShell::setStatus(FetchStatus newStatus)
{
    if (newStatus == m_status)
        return;
    m_status = newStatus;
    emit statusChanged(m_status);
}

QString FetcherShell::exitStatusText(QProcess::ExitStatus exitStatus)
{
    return exitStatus == QProcess::CrashExit ? tr("crash exit") : tr("normal exit");
}

QString FetcherShell::processErrorText(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart:
        return tr("Failed to start.");
    case QProcess::Crashed:
        return tr("Crashed.");
    case QProcess::Timedout:
        return tr("Timedout.");
    case QProcess::ReadError:
        return tr("Read error.");
    case QProcess::WriteError:
        return tr("Write error.");
    case QProcess::UnknownError:
        return tr("Unknown error.");
    }
    return QString();
}

bool FetcherShell::pinServerKey()
{
    if (!serverKey.isEmpty() || server.isEmpty())
        return true;
    QString problem;
    serverKey = KnownSystemKeys::fingerprint(server, &problem);
    if (problem.isEmpty())
        return true;
    // Without the remembered keys the server's key cannot be checked: no log-in, as with a
    // key that differs. The fetcher ends as one that could not be started.
    setStatus(FetchStatusAborted);
    emit errorCritical(KnownSystemKeys::unusableText(server, problem), -1);
    return false;
}

void FetcherShell::onServerKey(const QString &text)
{
    static const QRegularExpression keyLine(QStringLiteral("^Server key: ([0-9a-f]{64})$"));
    const QRegularExpressionMatch match = keyLine.match(text);
    if (!match.hasMatch() || server.isEmpty())
        return;
    const QString seen = match.captured(1);
    if (!serverKey.isEmpty()) {
        if (seen != serverKey.toLower())
            emit error(KnownSystemKeys::mismatchText(server, serverKey, seen), -1);
        return;
    }
    if (KnownSystemKeys::remember(server, seen) == KnownSystemKeys::Differs) {
        // Another connection learnt the system's key while this fetcher logged in.
        CVSingleton<Log>::instance()->addMsg(
                QStringLiteral("Fetcher logged in to system %1 with key %2, but %3 holds %4 "
                               "for it.")
                        .arg(server, seen, KnownSystemKeys::filePath(),
                             KnownSystemKeys::fingerprint(server)),
                Log::Error);
    }
}

void FetcherShell::start()
{
    if (!pinServerKey())
        return;
    const QString path = fetcherPath();
    if (debug) {
        QStringList quoted;
        for (const QString &argument : loggedArguments())
            quoted << QLatin1Char('"') + argument + QLatin1Char('"');
        qDebug().noquote() << "Starting fetcher:" << QLatin1Char('"') + path + QLatin1Char('"')
                           << "with arguments:"
                           << QLatin1Char('(') + quoted.join(QLatin1String(", "))
                                  + QLatin1Char(')');
    }
    startProcess(path, arguments());
}

void FetcherShell::startProcess(const QString &path, const QStringList &arguments)
{
    m_rowsWritten.clear();
    process->start(path, arguments, QIODevice::ReadWrite);
    // Known once forked: the event loop may read the fetcher's first messages before it
    // reports the change to Running, and they are to name the fetcher too.
    m_pid = process->processId();
    // Written once the fetcher runs, one line each and the log-in password first, as the
    // fetcher reads them; then end of input, so that it never waits for more.
    QByteArray secrets;
    if (!password.isEmpty())
        secrets += password.toUtf8() + '\n';
    if (!outputPassword.isEmpty())
        secrets += outputPassword.toUtf8() + '\n';
    if (process->state() != QProcess::NotRunning) {
        if (!secrets.isEmpty())
            process->write(secrets);
        process->closeWriteChannel();
    }
    secrets.fill('\0');
}

void FetcherShell::stop()
{
    if (process->state() == QProcess::NotRunning)
        return;
    m_stopRequested = true;
    // Until its exec the child is a copy of this program, whose handlers would take the
    // signal as this program's own: it is told once it runs the fetcher.
    if (process->state() == QProcess::Running)
        process->terminate();
}

void FetcherShell::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    FetchStatus newStatus = FetchStatusFinished;
    if (exitStatus == QProcess::CrashExit || exitCode != 0) {
        emit errorCritical(tr("Fetcher exited with code %1 and status: %2.")
                               .arg(QString::number(exitCode), exitStatusText(exitStatus)),
                           -1);
        newStatus = FetchStatusAborted;
    }
    setStatus(newStatus);
    emit finished(m_status);
}

void FetcherShell::onStandardOutput()
{
    parser->parse();
}

void FetcherShell::onStandardError()
{
    const QByteArray text = process->readAllStandardError();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

void FetcherShell::onStateChanged(QProcess::ProcessState state)
{
    // The pid was taken at the start; a stop that came before the fetcher ran is sent now.
    if (state == QProcess::Running && m_stopRequested)
        process->terminate();
}

void FetcherShell::onError(QProcess::ProcessError error)
{
    emit this->error(QStringLiteral("Fetcher error: %1").arg(processErrorText(error)), -1);
}

void FetcherShell::onCriticalError(QProcess::ProcessError error)
{
    // The child was forked, but the fetcher never ran.
    if (error == QProcess::FailedToStart)
        m_pid = 0;
    setStatus(FetchStatusAborted);
    emit errorCritical(QStringLiteral("Fetcher critical error: %1").arg(processErrorText(error)),
                       -1);
}

void FetcherShell::onParsed(CV::IPCSerializer::MessageTypes type, int id, QVariant value)
{
    switch (type) {
    case CV::IPCSerializer::MessageTypeProgress:
        emit taskStatus(CV::TaskFieldProgress, id, value);
        break;
    case CV::IPCSerializer::MessageTypeRate:
        emit taskStatus(CV::TaskFieldRate, id, value);
        break;
    case CV::IPCSerializer::MessageTypeBytes:
        emit taskStatus(CV::TaskFieldBytes, id, value);
        break;
    case CV::IPCSerializer::MessageTypeText:
        emit taskStatus(CV::TaskFieldStatus, id, value);
        break;
    case CV::IPCSerializer::MessageTypeTime:
        emit taskStatus(CV::TaskFieldTime, id, value);
        break;
    case CV::IPCSerializer::MessageTypeRows: {
        // The fetcher names the rows of each batch it wrote; a task shows all of them.
        const qint64 total = m_rowsWritten[id] += value.toLongLong();
        emit taskStatus(CV::TaskFieldRows, id,
                        int(qBound<qint64>(0, total, std::numeric_limits<int>::max())));
        break;
    }
    case CV::IPCSerializer::MessageTypeError:
    case CV::IPCSerializer::MessageTypeCvdbError:
        emit error(value.toString(), id);
        break;
    case CV::IPCSerializer::MessageTypeWarning:
        emit warning(value.toString(), id);
        break;
    case CV::IPCSerializer::MessageTypeVerbose:
        emit verbose(value.toString(), id);
        onServerKey(value.toString());
        break;
    case CV::IPCSerializer::MessageTypeData:
        emit error(tr("Internal error (FetcherShell): Unhandled message type 'data'."), -1);
        break;
    case CV::IPCSerializer::MessageTypeTaskCreate:
        emit taskCreate(id, value.toInt());
        break;
    case CV::IPCSerializer::MessageTypeTaskTitle:
        emit taskStatus(CV::TaskFieldTitle, id, value);
        break;
    case CV::IPCSerializer::MessageTypeDebug:
        emit debugMessage(value.toString());
        break;
    }
}

void FetcherShell::onParseError(QString text, int line, int column)
{
    QString message;
    if (line == -1)
        message = tr("Internal parse error: %1").arg(text);
    else if (column == -1)
        message = tr("Internal parse error: %1 on line %2.").arg(text, QString::number(line));
    else
        message = tr("Internal parse error: %1 on line %2, column %3.")
                      .arg(text, QString::number(line), QString::number(column));
    emit error(message, -1);
}

} // namespace CVReportView
