#include "fetcherapp.h"

#include "cvdb_api_version.h"
#include "databaseaccess.h"
#include "datafetcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTextStream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

namespace CVDataFetcher {

namespace {

const char productWord[] = "Corvane";
const char tallyscopeVersion[] = "1.2v15";
// "--password=-" and "--output-password=-" take the secret from standard input, so that it
// never shows in the process list.
const char secretFromInput[] = "-";

struct UsageLine
{
    const char *option;
    const char *description;
};

const UsageLine usageLines[] = {
    { "--server=<address>", "Address to CVDB server." },
    { "--user=<User>", "User to use at login." },
    { "--password=<password>", "Password to use at login." },
    { "--output-type=<sqlite|odbc>", "Output format type." },
    { "--output=<filename>", "Specify output file for SQLite mode." },
    { "--output-username=<username>", "Specify output target username." },
    { "--output-password=<password>", "Specify output target password." },
    { "", "A password of - is read from standard input." },
    { "--input=<filename>", "Input XML file with source definitions." },
    { "--server-key=<fingerprint>", "SHA-256 fingerprint of the server's key." },
    { "--connect-timeout=<seconds>", "Limit of connect, handshake, login (30)." },
    { "--idle-timeout=<seconds>", "Limit of a silent server in a run (300)." },
    { "--batch", "Non-interactive batch mode." },
    { "--async", "Boosts SQLite performance." },
    { "--writeaheadlog", "SQLite write logs for perf. increase." },
    { "--notasks", "Disable all task reporting IPC messages." },
};

const int usageDescriptionColumn = 36;
// A timer takes milliseconds in an int.
const int maxTimeoutSeconds = 2000000;

} // namespace

FetcherApp::FetcherApp(const FetcherProfile &profile, QIODevice *output, QIODevice *secretInput,
                       QObject *parent)
    : CV::FetcherBase(parent), profile(profile), outputDevice(output), secretInput(secretInput)
{
    database = new CV::DatabaseAccess(this);
    if (!outputDevice) {
        stdoutFile = std::make_unique<QFile>();
        // QFile takes any number; a closed or read-only descriptor must count as not open.
        const int flags = fcntl(STDOUT_FILENO, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY)
            stdoutFile->open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
        outputDevice = stdoutFile.get();
    }
    // Without standard output the stream has no reader; initialize() says so and stops.
    if (outputDevice->isOpen())
        serializer = new CV::IPCSerializer(outputDevice, this);
    else
        serializer = new CV::IPCSerializer(&unreadStream, this);
    dataFetcher = new DataFetcher(profile, serializer, this);

    connect(dataFetcher, &DataFetcher::update, this, &FetcherApp::onFetcherUpdate);
    connect(dataFetcher, &DataFetcher::errorCritical, this, &FetcherApp::onFetcherErrorCritical);
    connect(dataFetcher, &DataFetcher::statusChanged, this, &FetcherApp::onFetcherStatusChanged);
    connect(database, &CV::DatabaseAccess::queryError, this, &FetcherApp::onError);
    connect(dataFetcher, &DataFetcher::fieldsReceived, this,
            &FetcherApp::onFetcherFieldsReceived);
    connect(serializer, &CV::IPCSerializer::writeFailed, this, &FetcherApp::onStreamWriteFailed);
}

FetcherApp::~FetcherApp()
{
    finish();
    delete serializer;
    stdoutFile.reset();
}

int FetcherApp::finish()
{
    // This order writes the closing cvipc tag after the fetcher's last words and before
    // standard output is closed.
    delete dataFetcher;
    dataFetcher = nullptr;
    delete database;
    database = nullptr;
    serializer->finish();
    return requestedExitCode;
}

bool FetcherApp::readSecret(QString *secret, const QString &name)
{
    QIODevice *input = secretInput;
    if (!input) {
        if (!stdinFile) {
            stdinFile = std::make_unique<QFile>();
            // Unbuffered: read no further than the line, byte by byte.
            stdinFile->open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered,
                            QFileDevice::DontCloseHandle);
        }
        input = stdinFile.get();
    }
    QByteArray line;
    char c;
    while (input->getChar(&c) && c != '\n')
        line.append(c);
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty()) {
        errorText = tr("empty value for %1").arg(name);
        return false;
    }
    *secret = QString::fromUtf8(line);
    line.fill('\0');
    return true;
}

bool FetcherApp::isProgramArgument(const QString &argument)
{
    return QFileInfo(argument).completeBaseName()
           == QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

bool FetcherApp::parseArguments(const QStringList &arguments)
{
    QString *const trimmedOptions[] = { &server, &user, &password, &output, &outputUsername,
                                        &outputPassword };
    const char *const trimmedNames[] = { "server", "user", "password", "output",
                                         "output-username", "output-password" };
    static const QRegularExpression fingerprint(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]{64}")));

    bool passwordFromInput = false;
    bool outputPasswordFromInput = false;
    // The first argument is the program itself, whatever name it was started by; a later
    // bare argument naming the program is passed over too. An option with a value is always
    // read, also an --input file named after the program.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const int equals = argument.indexOf(QLatin1Char('='));
        if (equals < 0) {
            if (isProgramArgument(argument)) {
                continue;
            } else if (argument == QLatin1String("--debug")) {
                debug = true;
            } else if (argument == QLatin1String("--batch")) {
                interactive = 0;
            } else if (argument == QLatin1String("--ignore-version-check")) {
                ignoreVersionCheck = true;
            } else if (argument == QLatin1String("--async")) {
                async = true;
            } else if (argument == QLatin1String("--writeaheadlog")) {
                writeAheadLog = true;
            } else if (argument == QLatin1String("--replacenulls")) {
                replaceNulls = true;
            } else if (argument == QLatin1String("--dumpfields")) {
                dumpFields = true;
            } else if (argument == QLatin1String("--notasks")) {
                dataFetcher->setTasksEnabled(false);
            } else {
                errorText = tr("unrecognized standalone option %1").arg(argument);
                return false;
            }
            continue;
        }

        const QString name = argument.left(equals);
        const QString value = argument.mid(equals + 1);
        if (name == QLatin1String("--input")) {
            if (value.isEmpty()) {
                errorText = tr("empty value for input");
                return false;
            }
            input = value;
            continue;
        }
        if (name == QLatin1String("--output-type")) {
            if (value == QLatin1String("sqlite")) {
                outputType = OutputSQLite;
            } else if (value == QLatin1String("odbc")) {
                outputType = OutputODBC;
            } else {
                errorText = tr("invalid value for output-type");
                return false;
            }
            continue;
        }
        if (name == QLatin1String("--connect-timeout")
            || name == QLatin1String("--idle-timeout")) {
            bool ok = false;
            const int seconds = value.trimmed().toInt(&ok);
            if (!ok || seconds <= 0 || seconds > maxTimeoutSeconds) {
                errorText = tr("invalid value for %1").arg(name.mid(2));
                return false;
            }
            (name == QLatin1String("--connect-timeout") ? connectTimeout : idleTimeout) = seconds;
            continue;
        }
        if (name == QLatin1String("--server-key")) {
            const QString key = value.trimmed();
            if (!fingerprint.match(key).hasMatch()) {
                errorText = tr("invalid value for server-key");
                return false;
            }
            serverKey = key.toLower();
            continue;
        }
        bool known = false;
        for (int option = 0; option < int(sizeof trimmedNames / sizeof *trimmedNames);
             ++option) {
            if (name != QLatin1String("--") + QLatin1String(trimmedNames[option]))
                continue;
            known = true;
            const QString trimmed = value.trimmed();
            if (trimmed.isEmpty()) {
                errorText = tr("empty value for %1").arg(QLatin1String(trimmedNames[option]));
                return false;
            }
            *trimmedOptions[option] = trimmed;
            if (trimmedOptions[option] == &password)
                passwordFromInput = trimmed == QLatin1String(secretFromInput);
            else if (trimmedOptions[option] == &outputPassword)
                outputPasswordFromInput = trimmed == QLatin1String(secretFromInput);
        }
        if (!known) {
            errorText = tr("unrecognized value option %1").arg(name);
            return false;
        }
    }

    // One line each, the log-in password first.
    if (passwordFromInput && !readSecret(&password, QStringLiteral("password")))
        return false;
    if (outputPasswordFromInput && !readSecret(&outputPassword, QStringLiteral("output-password")))
        return false;
    return true;
}

bool FetcherApp::initialize(const QStringList &arguments)
{
    const bool parsed = parseArguments(arguments);
    if (!outputDevice->isOpen()) {
        QTextStream err(stderr);
        err << tr("Critical error: Unable to open stdout for writing, IPC unavailable. "
                  "Aborting.\n");
        err.flush();
        return false;
    }

    dataFetcher->setDebug(debug);
    dataFetcher->setReplaceNulls(replaceNulls);
    dataFetcher->setTimeLimits(connectTimeout * 1000, idleTimeout * 1000);
    if (!serverKey.isEmpty())
        dataFetcher->setServerKey(QByteArray::fromHex(serverKey.toLatin1()));

    const QString banner = versionString();
    if (interactive) {
        QTextStream out(stdout);
        out << banner << "\n\n";
        out.flush();
        if (out.status() != QTextStream::Ok)
            onStreamWriteFailed(out.device()->errorString());
        serializer->xmlWriter()->setAutoFormatting(true);
    } else {
        serializer->verbose(-1, banner);
    }

    if (!parsed) {
        if (interactive) {
            QTextStream err(stderr);
            err << tr("error: %1").arg(errorText);
            usage(err);
            err.flush();
        } else {
            // Batch mode has no other witness: the starter reads only the stream.
            serializer->error(-1, tr("Invalid command line: %1").arg(errorText));
        }
    }
    if (ignoreVersionCheck) {
        serializer->verbose(-1, tr("--ignore-version-check has no effect: the server's "
                                   "protocol version is always checked."));
    }

    // Without its stream the run could not report a source that failed: it does not start.
    if (streamLost)
        return false;

    database->setDriver(outputType);
    if (database->hasError()) {
        serializer->error(-1, tr("Failed to initialize database."));
        return false;
    }
    if (debug)
        serializer->debug(tr("Opening database %1.").arg(output));
    database->open(output, outputUsername, outputPassword);
    if (database->hasError())
        return false;

    dataFetcher->setInputFile(input);
    dataFetcher->setDatabase(database);
    // From here on the data sources report their own query errors.
    disconnect(database, &CV::DatabaseAccess::queryError, this, &FetcherApp::onError);

    if (async) {
        serializer->verbose(-1, tr("Enabling asynchronous mode for database."));
        if (outputType == OutputSQLite)
            database->executeQuery(QStringLiteral("PRAGMA synchronous = OFF;"),
                                   QSourceLocation());
    }
    if (writeAheadLog && outputType == OutputSQLite) {
        serializer->verbose(-1, tr("Enabling Write-Ahead-Log (WAL) mode for SQLite database."));
        database->executeQuery(QStringLiteral("PRAGMA journal_mode = WAL;"), QSourceLocation());
    }
    return parsed;
}

QString FetcherApp::versionString() const
{
    unsigned major = 0;
    unsigned minor = 0;
    unsigned patch = 0;
    cvdb_api_version_decode(profile.protocolVersion, &major, &minor, &patch);
    return QStringLiteral("%1 Data Fetcher %2.%3 for Tallyscope %4")
        .arg(QLatin1String(productWord))
        .arg(major)
        .arg(minor)
        .arg(QLatin1String(tallyscopeVersion));
}

void FetcherApp::usage(QTextStream &stream) const
{
    stream << "\n" << "Options:\n";
    for (const UsageLine &line : usageLines) {
        const QString option = QStringLiteral("  ") + QLatin1String(line.option);
        stream << option.leftJustified(usageDescriptionColumn) << line.description << "\n";
    }
    stream << "\n";
}

bool FetcherApp::connectToServer()
{
    if (debug)
        serializer->debug(tr("Connecting to %1.").arg(server));
    dataFetcher->connectToServer(server, user, password);
    return true;
}

void FetcherApp::requestExit(int code)
{
    requestedExitCode = qMax(requestedExitCode, code);
    // Queued: the loop may not run yet (a failure while connecting), and what is written
    // before control returns to it still belongs in the stream.
    if (!exitPosted) {
        exitPosted = true;
        QMetaObject::invokeMethod(this, &FetcherApp::leaveEventLoop, Qt::QueuedConnection);
    }
}

void FetcherApp::leaveEventLoop()
{
    QCoreApplication::exit(requestedExitCode);
}

void FetcherApp::onFetcherErrorCritical(const QString &text, int id)
{
    serializer->error(id, text);
    requestExit(1);
}

void FetcherApp::onTerminationSignal(int signalNumber)
{
    QString name = QStringLiteral("SIGTERM");
    if (signalNumber == SIGINT)
        name = QStringLiteral("SIGINT");
    else if (signalNumber == SIGHUP)
        name = QStringLiteral("SIGHUP");
    dataFetcher->abortRun(tr("Terminated by %1.").arg(name));
}

void FetcherApp::onStreamReaderGone()
{
    dataFetcher->abortRun(tr("Terminated: the reader of the standard output is gone."));
}

bool FetcherApp::stdoutReaderGone()
{
    // Only a pipe whose reading end has been closed reports an error without being written.
    struct pollfd output = { STDOUT_FILENO, 0, 0 };
    return poll(&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP));
}

void FetcherApp::onStreamWriteFailed(const QString &reason)
{
    if (streamLost)
        return;
    streamLost = true;
    requestedExitCode = 1;
    // A reader that has left is no failure to report: the run ends as it does then.
    const bool readerGone = outputDevice == stdoutFile.get() && stdoutReaderGone();
    if (!readerGone) {
        QTextStream err(stderr);
        err << tr("Critical error: Unable to write to stdout: %1. The run is aborted.\n")
                   .arg(reason);
        err.flush();
    }
    // Ended from the event loop: the failed write may have come from a source in the middle of
    // a reply, which must not lose its connection under it.
    QMetaObject::invokeMethod(
        this,
        [this, readerGone, reason]() {
            if (!dataFetcher)
                return;
            if (readerGone)
                onStreamReaderGone();
            else
                dataFetcher->abortRun(tr("Unable to write to stdout: %1").arg(reason));
        },
        Qt::QueuedConnection);
}

void FetcherApp::onFetcherUpdate(CV::IPCSerializer::MessageTypes type, int id,
                                 const QVariant &value)
{
    serializer->message(type, id, value);
}

void FetcherApp::onFetcherStatusChanged(FetchStatus status)
{
    switch (status) {
    case FetchStatusCanceled:
    case FetchStatusFinished:
        database->close();
        requestExit(0);
        break;
    case FetchStatusAborted:
        database->close();
        requestExit(1);
        break;
    default:
        break;
    }
}

void FetcherApp::onError(const QString &text, const QSqlQuery *query,
                         const QSourceLocation &location)
{
    Q_UNUSED(location)
    if (query)
        serializer->error(-1, text + tr(": Query: %2").arg(query->lastQuery()));
    else
        serializer->error(-1, text);
}

void FetcherApp::onFetcherFieldsReceived()
{
    if (dumpFields)
        dataFetcher->dumpFields(serializer->xmlWriter());
}

} // namespace CVDataFetcher
