#include "datafetcher.h"
#include "fetcherapp.h"
#include "fetcherprofile15.h"

#include "databaseaccess.h"

#include "cv_init.h"

#include <QBuffer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using CVDataFetcher::FetcherApp;

namespace {

const CVDataFetcher::FetcherProfile profile151 = CVDataFetcher::fetcherProfile15(0x4080);

QStringList commandLine(const QStringList &options)
{
    return QStringList{ QStringLiteral("/opt/tallyscope/ruruziz151") } + options;
}

QVariant option(FetcherApp &app, const QString &field)
{
    if (field == QLatin1String("interactive"))
        return app.interactive;
    if (field == QLatin1String("debug"))
        return app.debug;
    if (field == QLatin1String("ignoreVersionCheck"))
        return app.ignoreVersionCheck;
    if (field == QLatin1String("server"))
        return app.server;
    if (field == QLatin1String("user"))
        return app.user;
    if (field == QLatin1String("password"))
        return app.password;
    if (field == QLatin1String("input"))
        return app.input;
    if (field == QLatin1String("output"))
        return app.output;
    if (field == QLatin1String("outputUsername"))
        return app.outputUsername;
    if (field == QLatin1String("outputPassword"))
        return app.outputPassword;
    if (field == QLatin1String("outputType"))
        return app.outputType;
    if (field == QLatin1String("async"))
        return app.async;
    if (field == QLatin1String("replaceNulls"))
        return app.replaceNulls;
    if (field == QLatin1String("dumpFields"))
        return app.dumpFields;
    if (field == QLatin1String("writeAheadLog"))
        return app.writeAheadLog;
    if (field == QLatin1String("serverKey"))
        return app.serverKey;
    if (field == QLatin1String("tasksEnabled"))
        return app.fetcher()->isTasksEnabled();
    return QStringLiteral("<no field %1>").arg(field);
}

// The elements of a batch-mode stream between the root's tags.
QString body(const QByteArray &document)
{
    const QString text = QString::fromUtf8(document);
    const QString open = QStringLiteral("<cvipc version=\"1.1\">");
    const int start = text.indexOf(open) + open.size();
    return text.mid(start, text.lastIndexOf(QLatin1String("</cvipc>")) - start);
}

QString queryValue(CV::DatabaseAccess *access, const QString &sql)
{
    access->executeQuery(sql);
    if (access->hasError() || !access->next())
        return QStringLiteral("<no row>");
    return access->record().value(0).toString();
}

const QString banner151 = QStringLiteral("Corvane Data Fetcher 15.1 for Tallyscope 1.2v15");

} // namespace

class tst_FetcherApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parseArguments_data();
    void parseArguments();
    void defaults();
    void usage();
    void versionString_data();
    void versionString();
    void batchStream_data();
    void batchStream();
    void sqlitePragmas_data();
    void sqlitePragmas();
    void databaseOpenFails();
    void exitCodes_data();
    void exitCodes();

private:
    QTemporaryDir dir;
};

void tst_FetcherApp::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(dir.isValid());
}

void tst_FetcherApp::parseArguments_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("standardInput");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");

    auto row = [](const char *name, const QStringList &options, const QString &error,
                  const QString &field = QString(), const QVariant &value = QVariant(),
                  const QByteArray &input = QByteArray()) {
        QTest::newRow(name) << options << input << error << field << value;
    };

    row("--server with blanks", { "--server=  cv.example  " }, "", "server", "cv.example");
    row("--user", { "--user=admin" }, "", "user", "admin");
    row("--password", { "--password= secret " }, "", "password", "secret");
    row("--input of one blank", { "--input= " }, "", "input", " ");
    row("--input with =", { "--input=a=b.xml" }, "", "input", "a=b.xml");
    row("--input named like the program", { "--input=/tmp/ruruziz151.xml" }, "", "input",
        "/tmp/ruruziz151.xml");
    row("--output", { "--output= run.db" }, "", "output", "run.db");
    row("--output-username", { "--output-username=dbuser" }, "", "outputUsername", "dbuser");
    row("--output-password", { "--output-password=dbpass" }, "", "outputPassword", "dbpass");
    row("--output-type=sqlite", { "--output-type=odbc", "--output-type=sqlite" }, "",
        "outputType", 0);
    row("--output-type=odbc", { "--output-type=odbc" }, "", "outputType", 1);
    row("given twice takes the last", { "--server=a", "--server=b" }, "", "server", "b");
    row("--debug", { "--debug" }, "", "debug", true);
    row("--batch", { "--batch" }, "", "interactive", 0);
    row("--ignore-version-check", { "--ignore-version-check" }, "", "ignoreVersionCheck", true);
    row("--async", { "--async" }, "", "async", true);
    row("--writeaheadlog", { "--writeaheadlog" }, "", "writeAheadLog", true);
    row("--replacenulls", { "--replacenulls" }, "", "replaceNulls", true);
    row("--dumpfields", { "--dumpfields" }, "", "dumpFields", true);
    row("--notasks", { "--notasks" }, "", "tasksEnabled", false);
    row("--server-key upper case", { "--server-key=" + QString(64, 'A') }, "", "serverKey",
        QString(64, 'a'));

    row("--password=- reads a line", { "--password=-" }, "", "password", "from stdin",
        "from stdin\nrest\n");
    row("--password=- keeps blanks", { "--password=-" }, "", "password", " a b ", " a b \r\n");
    row("--password=- without a line end", { "--password=-" }, "", "password", "last", "last");
    row("both from stdin, password first", { "--output-password=-", "--password=-" }, "",
        "outputPassword", "second", "first\nsecond\n");
    row("both from stdin, log-in password", { "--output-password=-", "--password=-" }, "",
        "password", "first", "first\nsecond\n");
    row("--password=- with nothing to read", { "--password=-" }, "empty value for password");
    row("--password=- with an empty line", { "--password=-" }, "empty value for password",
        QString(), QVariant(), "\nsecret\n");
    row("--output-password=- at the end of input", { "--password=-", "--output-password=-" },
        "empty value for output-password", QString(), QVariant(), "first\n");

    row("empty --server", { "--server=" }, "empty value for server");
    row("blank --server", { "--server=   " }, "empty value for server");
    row("empty --user", { "--user=" }, "empty value for user");
    row("empty --password", { "--password= " }, "empty value for password");
    row("empty --input", { "--input=" }, "empty value for input");
    row("empty --output", { "--output=" }, "empty value for output");
    row("empty --output-username", { "--output-username=" }, "empty value for output-username");
    row("empty --output-password", { "--output-password=" }, "empty value for output-password");
    row("--output-type=SQLite", { "--output-type=SQLite" }, "invalid value for output-type");
    row("--output-type= sqlite", { "--output-type= sqlite" }, "invalid value for output-type");
    row("empty --output-type", { "--output-type=" }, "invalid value for output-type");
    row("--server-key of 63 digits", { "--server-key=" + QString(63, 'a') },
        "invalid value for server-key");
    row("--server-key not hex", { "--server-key=" + QString(64, 'g') },
        "invalid value for server-key");
    row("--server without =", { "--server" }, "unrecognized standalone option --server");
    row("--batch with =", { "--batch=yes" }, "unrecognized value option --batch");
    row("--Server in capitals", { "--Server=x" }, "unrecognized value option --Server");
    row("unknown value option", { "--colour=red" }, "unrecognized value option --colour");
    row("unknown standalone option", { "-v" }, "unrecognized standalone option -v");
    row("another program's name", { "/opt/tallyscope/ruruziz151" },
        "unrecognized standalone option /opt/tallyscope/ruruziz151");
    // This program is tst_fetcherapp: a bare argument naming it is passed over wherever it
    // stands, an option with a value never.
    const QString program = QCoreApplication::applicationFilePath();
    row("the program's name again", { "--batch", program, "--server=after" }, "", "server",
        "after");
    row("the program's name last", { "--server=before", program }, "", "server", "before");
    row("the program's name without directory",
        { QFileInfo(program).fileName(), "--server=after" }, "", "server", "after");
    row("a file named after the program", { "/tmp/tst_fetcherapp.xml", "--user=after" }, "",
        "user", "after");
    row("--input named like this program", { "--input=/tmp/tst_fetcherapp.xml" }, "", "input",
        "/tmp/tst_fetcherapp.xml");
    row("two errors, the first counts", { "--x", "--server=" }, "unrecognized standalone option --x");
    row("options after an error are not read", { "--x", "--server=late" },
        "unrecognized standalone option --x", "server", "");
}

void tst_FetcherApp::parseArguments()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, standardInput);
    QFETCH(QString, error);
    QFETCH(QString, field);
    QFETCH(QVariant, value);

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    QBuffer input(&standardInput);
    input.open(QIODevice::ReadOnly);
    FetcherApp app(profile151, &output, &input);
    QCOMPARE(app.parseArguments(commandLine(options)), error.isEmpty());
    QCOMPARE(app.lastError(), error);
    if (!field.isEmpty())
        QCOMPARE(option(app, field), value);
}

void tst_FetcherApp::defaults()
{
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    FetcherApp app(profile151, &output);
    QVERIFY(app.parseArguments(commandLine({})));
    QCOMPARE(app.interactive, 1);
    QCOMPARE(app.outputType, 0);
    QVERIFY(!app.debug && !app.ignoreVersionCheck && !app.async && !app.replaceNulls
            && !app.dumpFields && !app.writeAheadLog);
    QVERIFY(app.server.isEmpty() && app.user.isEmpty() && app.password.isEmpty()
            && app.input.isEmpty() && app.output.isEmpty() && app.outputUsername.isEmpty()
            && app.outputPassword.isEmpty() && app.serverKey.isEmpty());
    QVERIFY(app.fetcher()->isTasksEnabled());
}

void tst_FetcherApp::usage()
{
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    FetcherApp app(profile151, &output);
    QString text;
    QTextStream stream(&text);
    app.usage(stream);
    stream.flush();
    QCOMPARE(text, QStringLiteral(
        "\n"
        "Options:\n"
        "  --server=<address>                Address to CVDB server.\n"
        "  --user=<User>                     User to use at login.\n"
        "  --password=<password>             Password to use at login.\n"
        "  --output-type=<sqlite|odbc>       Output format type.\n"
        "  --output=<filename>               Specify output file for SQLite mode.\n"
        "  --output-username=<username>      Specify output target username.\n"
        "  --output-password=<password>      Specify output target password.\n"
        "                                    A password of - is read from standard input.\n"
        "  --input=<filename>                Input XML file with source definitions.\n"
        "  --server-key=<fingerprint>        SHA-256 fingerprint of the server's key.\n"
        "  --connect-timeout=<seconds>       Limit of connect, handshake, login (30).\n"
        "  --idle-timeout=<seconds>          Limit of a silent server in a run (300).\n"
        "  --batch                           Non-interactive batch mode.\n"
        "  --async                           Boosts SQLite performance.\n"
        "  --writeaheadlog                   SQLite write logs for perf. increase.\n"
        "  --notasks                         Disable all task reporting IPC messages.\n"
        "\n"));
}

void tst_FetcherApp::versionString_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("banner");
    QTest::newRow("0x4080") << 0x4080 << banner151;
    QTest::newRow("0x4003") << 0x4003 << "Corvane Data Fetcher 15.0 for Tallyscope 1.2v15";
    QTest::newRow("0x3082") << 0x3082 << "Corvane Data Fetcher 14.1 for Tallyscope 1.2v15";
    QTest::newRow("0x2007") << 0x2007 << "Corvane Data Fetcher 13.0 for Tallyscope 1.2v15";
}

void tst_FetcherApp::versionString()
{
    QFETCH(int, word);
    QFETCH(QString, banner);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    FetcherApp app(CVDataFetcher::fetcherProfile15(quint16(word)), &output);
    QCOMPARE(app.versionString(), banner);
}

void tst_FetcherApp::batchStream_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("initialized");
    QTest::addColumn<QString>("stream");

    const QString verboseBanner = "<verbose id=\"-1\" text=\"" + banner151 + "\"/>";
    QTest::newRow("banner only") << QStringList() << true << verboseBanner;
    QTest::newRow("command-line error") << QStringList{ "--bogus", "--debug" } << false
        << verboseBanner
               + "<error id=\"-1\" text=\"Invalid command line: unrecognized standalone option "
                 "--bogus\"/>";
    QTest::newRow("--ignore-version-check") << QStringList{ "--ignore-version-check" } << true
        << verboseBanner
               + "<verbose id=\"-1\" text=\"--ignore-version-check has no effect: the server's "
                 "protocol version is always checked.\"/>";
    QTest::newRow("--debug") << QStringList{ "--debug", "--output=:memory:" } << true
        << verboseBanner + "<debug text=\"Opening database :memory:.\"/>";
}

void tst_FetcherApp::batchStream()
{
    QFETCH(QStringList, options);
    QFETCH(bool, initialized);
    QFETCH(QString, stream);

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    {
        FetcherApp app(profile151, &output);
        QCOMPARE(app.initialize(commandLine(QStringList{ "--batch" } + options)), initialized);
    }
    QCOMPARE(body(output.data()), stream);
}

void tst_FetcherApp::sqlitePragmas_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("synchronous");
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<QStringList>("verbose");

    const QString async = QStringLiteral("Enabling asynchronous mode for database.");
    const QString wal =
        QStringLiteral("Enabling Write-Ahead-Log (WAL) mode for SQLite database.");
    QTest::newRow("no flags") << QStringList() << "2" << "delete" << QStringList();
    QTest::newRow("--async") << QStringList{ "--async" } << "0" << "delete"
                             << QStringList{ async };
    QTest::newRow("--writeaheadlog") << QStringList{ "--writeaheadlog" } << "2" << "wal"
                                     << QStringList{ wal };
    QTest::newRow("both") << QStringList{ "--writeaheadlog", "--async" } << "0" << "wal"
                          << QStringList{ async, wal };
}

void tst_FetcherApp::sqlitePragmas()
{
    QFETCH(QStringList, options);
    QFETCH(QString, synchronous);
    QFETCH(QString, journalMode);
    QFETCH(QStringList, verbose);

    const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".db");
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    {
        FetcherApp app(profile151, &output);
        QVERIFY(app.initialize(commandLine(QStringList{ "--batch", "--output=" + path }
                                           + options)));
        // synchronous belongs to the connection: only the fetcher's own one shows it.
        QCOMPARE(queryValue(app.databaseAccess(), QStringLiteral("PRAGMA synchronous")),
                 synchronous);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                    QStringLiteral("check"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
        QCOMPARE(query.value(0).toString(), journalMode);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    QStringList written;
    const QString text = body(output.data());
    QRegularExpression element(QStringLiteral("<verbose id=\"-1\" text=\"([^\"]*)\"/>"));
    for (auto it = element.globalMatch(text); it.hasNext();)
        written << it.next().captured(1);
    QCOMPARE(written, QStringList{ banner151 } + verbose);
}

void tst_FetcherApp::databaseOpenFails()
{
    const QString path = dir.filePath(QStringLiteral("missing/dir/run.db"));
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    {
        FetcherApp app(profile151, &output);
        QVERIFY(!app.initialize(commandLine({ "--batch", "--output=" + path })));
    }
    const QString stream = body(output.data());
    QVERIFY2(stream.contains("<error id=\"-1\" text=\"Failed to connect to the database " + path
                             + " with the following error: "),
             qPrintable(stream));
}

// -1 in the list stands for a critical error of the data fetcher.
void tst_FetcherApp::exitCodes_data()
{
    QTest::addColumn<QList<int>>("events");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("finished") << QList<int>{ 9 } << 0;
    QTest::newRow("canceled") << QList<int>{ 7 } << 0;
    QTest::newRow("aborted") << QList<int>{ 8 } << 1;
    QTest::newRow("finished, then aborted") << QList<int>{ 9, 8 } << 1;
    QTest::newRow("aborted, then finished") << QList<int>{ 8, 9 } << 1;
    QTest::newRow("critical error") << QList<int>{ -1 } << 1;
    QTest::newRow("aborted with a critical error, then finished") << QList<int>{ 8, -1, 9 } << 1;
    QTest::newRow("fetching, then finished") << QList<int>{ 4, 6, 9 } << 0;
}

void tst_FetcherApp::exitCodes()
{
    QFETCH(QList<int>, events);
    QFETCH(int, exitCode);

    QBuffer output;
    output.open(QIODevice::WriteOnly);
    {
        FetcherApp app(profile151, &output);
        // As when the connection fails before the event loop runs: the loop still ends.
        for (int event : events) {
            if (event < 0)
                app.onFetcherErrorCritical(QStringLiteral("Session not ready, aborting fetch."), -1);
            else
                app.onFetcherStatusChanged(FetchStatus(event));
        }
        QCOMPARE(QCoreApplication::exec(), exitCode);
        QCOMPARE(app.exitCode(), exitCode);
    }
    QCOMPARE(output.data().contains("<error id=\"-1\" text=\"Session not ready, aborting fetch.\"/>"),
             events.contains(-1));
}

QTEST_GUILESS_MAIN(tst_FetcherApp)
#include "tst_fetcherapp.moc"
