// The fetcher programs as Tallyscope runs them: child processes against cvdb-testserver, their
// standard output read as the cvipc document and their run database through SQL.
#include "statsmodel.h"
#include "testserverprocess.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// Three servers are started in initTestCase: the default one, which writes a frame log, one that
// closes the connection during the run, and one that speaks protocol 15.0.
const char defaultAddress[] = "127.0.0.60";
const char closingAddress[] = "127.0.0.61";
const char protocol150Address[] = "127.0.0.62";
// Nothing listens here.
const char silentAddress[] = "127.0.0.79";
// Each row starts a whole program; waitForStarted and waitForFinished each get the full limit.
const int runLimitMs = 120000;

// One element of the stream: its name, id (when it has one) and text or value.
struct Element
{
    QString name;
    // Stays a null QString when the element has no id attribute, which lines() uses to tell a
    // missing id from an empty one.
    QString id;
    QString text;
};

struct Result
{
    // These defaults mark a program that never started, as runProgram returns it in that case.
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
    QList<Element> elements;
    QString xmlError;
    QString version;

    // Each element with that name gives "id text", or only the text when it has no id, in stream
    // order; an error element with id -1 and text "No sources defined." gives "-1 No sources
    // defined.".
    QStringList lines(const QString &name) const
    {
        QStringList found;
        for (const Element &element : elements) {
            if (element.name == name)
                found << (element.id.isNull() ? element.text : element.id + " " + element.text);
        }
        return found;
    }
};

// Reads a batch stream: exactly one well-formed document with the cvipc root.
void readStream(Result &result, const QByteArray &document)
{
    // depth counts open elements: the root sets version to its version attribute, or to "root X"
    // when it is not cvipc, so that the version check fails naming it; only the root's children
    // become Elements, and deeper elements such as the fields inside mappings are skipped.
    QXmlStreamReader reader(document);
    int depth = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QXmlStreamAttributes a = reader.attributes();
        if (depth == 1) {
            result.version = reader.name() == QLatin1String("cvipc")
                                 ? a.value(QLatin1String("version")).toString()
                                 : QStringLiteral("root %1").arg(reader.name());
            continue;
        }
        if (depth != 2)
            continue;
        Element element;
        element.name = reader.name().toString();
        if (a.hasAttribute(QLatin1String("id")))
            element.id = a.value(QLatin1String("id")).toString();
        // Elements without a text attribute, such as those carrying a value attribute, keep that
        // value as their text.
        element.text = a.hasAttribute(QLatin1String("text"))
                           ? a.value(QLatin1String("text")).toString()
                           : a.value(QLatin1String("value")).toString();
        result.elements << element;
    }
    // Content left after the root, or a document that stops early, shows up here, so xmlError is
    // how a test checks for exactly one well-formed document.
    if (reader.hasError())
        result.xmlError = reader.errorString();
}

QString binary(const char *name)
{
    // CV_BIN_DIR names the directory of the built fetcher programs; when it is unset, QDir gives
    // the current directory.
    return QDir(QString::fromLocal8Bit(qgetenv("CV_BIN_DIR"))).filePath(QLatin1String(name));
}

// Writes the input and then closes standard input, so that a program reading its password from
// standard input sees end of file after that line. If the program does not start, the default
// Result is returned.
Result runProgram(const QString &program, const QStringList &arguments,
                  const QByteArray &input = QByteArray())
{
    Result result;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(runLimitMs))
        return result;
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(runLimitMs);
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

Result runFetcher(const char *name, const QStringList &arguments,
                  const QByteArray &input = QByteArray())
{
    // Standard output is parsed as the stream; the raw bytes stay in out for checks on the text
    // around the document.
    Result result = runProgram(binary(name), arguments, input);
    readStream(result, result.out);
    return result;
}

QString dataFile(const char *name)
{
    return QFINDTESTDATA("data") + QLatin1Char('/') + QLatin1String(name);
}

// Arguments for the server's default user; a password other than the default makes the log-in
// fail.
QStringList login(const char *address, const char *password = TestServerProcess::defaultPassword)
{
    return { QStringLiteral("--server=") + QLatin1String(address),
             QStringLiteral("--user=") + QLatin1String(TestServerProcess::defaultUser),
             QStringLiteral("--password=") + QLatin1String(password) };
}

// The field maps that the model's server announces, as --dumpfields writes them: per section
// the max attributes and the id -> name maps.
using Mappings = QMap<QString, QMap<uint, QString>>;

Mappings modelMappings()
{
    // Builds what --dumpfields must write: value type 0 named StatisticsObject, then, for each
    // family, its totals and graphs maps, where the NAT family puts every field into both maps.
    // The "max" entry joins one string per part in family order, for example "fields/totals 3;"
    // for a family with three totals fields, in the same form that streamMappings builds, so whole
    // maps can be compared.
    Mappings mappings;
    mappings["valuetypes"][0] = QStringLiteral("StatisticsObject");
    for (const TestModel::ValueType &type : TestModel::valueTypes())
        mappings["valuetypes"][type.id] = QString::fromUtf8(type.name);
    const QPair<QString, TestModel::Family> families[] = {
        { QStringLiteral("fields"), TestModel::StatisticsFamily },
        { QStringLiteral("channels"), TestModel::ChannelFamily },
        { QStringLiteral("NAT"), TestModel::NatFamily },
    };
    for (const auto &family : families) {
        const TestModel::FieldList &fields = TestModel::fields(family.second);
        const bool nat = family.second == TestModel::NatFamily;
        QMap<uint, QString> &totals = mappings[family.first + "/totals"];
        QMap<uint, QString> &graphs = mappings[family.first + "/graphs"];
        for (const TestModel::Field &field : fields.totals) {
            totals[field.id] = QString::fromUtf8(field.name);
            if (nat)
                graphs[field.id] = QString::fromUtf8(field.name);
        }
        for (const TestModel::Field &field : fields.graphs) {
            graphs[field.id] = QString::fromUtf8(field.name);
            if (nat)
                totals[field.id] = QString::fromUtf8(field.name);
        }
        mappings["max"][0] += QStringLiteral("%1/totals %2;").arg(family.first).arg(fields.totals.size());
        mappings["max"][0] += QStringLiteral("%1/graphs %2;").arg(family.first).arg(fields.graphs.size());
    }
    return mappings;
}

// The <mappings> element of a stream, read the same way.
Mappings streamMappings(const QByteArray &document, int *count)
{
    // Reads start elements at any depth: a fields, channels or NAT element selects the section, a
    // totals or graphs element selects the current part and adds its max attribute to "max", and
    // each field element goes into the current part; count gets the number of mappings elements.
    Mappings mappings;
    *count = 0;
    QXmlStreamReader reader(document);
    QString section;
    QString part;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        const QXmlStreamAttributes a = reader.attributes();
        if (name == QLatin1String("mappings")) {
            ++*count;
        } else if (name == QLatin1String("valuetype")) {
            mappings["valuetypes"][a.value("id").toUInt()] = a.value("name").toString();
        } else if (name == QLatin1String("fields") || name == QLatin1String("channels")
                   || name == QLatin1String("NAT")) {
            section = name;
        } else if (name == QLatin1String("totals") || name == QLatin1String("graphs")) {
            part = section + "/" + name;
            // Creates the part's map even when no field follows, so that an empty part still
            // appears among the keys.
            mappings[part];
            mappings["max"][0] += QStringLiteral("%1 %2;").arg(part, a.value("max").toString());
        } else if (name == QLatin1String("field")) {
            mappings[part][a.value("id").toUInt()] = a.value("name").toString();
        }
    }
    return mappings;
}

// Counts the occurrences of " AUTH " in the server's frame log as the log-in frames so far, or
// returns -1 if the log cannot be opened; tests compare the counts before and after a run, so
// earlier frames do not matter.
int authFrames(const QString &frameLog)
{
    QFile file(frameLog);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().count(" AUTH ");
}

} // namespace

class tst_Fetcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void runs_data();
    void runs();
    void serverKeyMismatchSendsNoPassword();
    void dumpFields();
    void interactiveOutput();
    void interactiveCommandLineError();
    void taskReporting_data();
    void taskReporting();
    void walMode();
    void standardOutputClosed();

private:
    // Holds the frame log, the databases of the runs and the copied input; QTemporaryDir removes
    // it when the test object is destroyed.
    QTemporaryDir dir;
    std::unique_ptr<TestServerProcess> server;
    std::unique_ptr<TestServerProcess> closingServer;
    std::unique_ptr<TestServerProcess> server150;
    QString frameLog;
};

// --print-fingerprint lets the test read the server's key fingerprint, which must have 64
// characters and is used by serverKeyMismatchSendsNoPassword; --frame-log gives authFrames its
// log.
void tst_Fetcher::initTestCase()
{
    QVERIFY(dir.isValid());
    frameLog = dir.filePath(QStringLiteral("frames.log"));
    server = std::make_unique<TestServerProcess>(QLatin1String(defaultAddress));
    QVERIFY2(server->start({ QStringLiteral("--seed=60"), QStringLiteral("--print-fingerprint"),
                             QStringLiteral("--frame-log=") + frameLog }),
             qPrintable(server->errorString()));
    QCOMPARE(server->fingerprint().size(), 64);
    closingServer = std::make_unique<TestServerProcess>(QLatin1String(closingAddress));
    // Frames 5 to 8 are the field-definition requests.
    QVERIFY2(closingServer->start({ QStringLiteral("--scenario=close-after=6") }),
             qPrintable(closingServer->errorString()));
    server150 = std::make_unique<TestServerProcess>(QLatin1String(protocol150Address));
    QVERIFY2(server150->start({ QStringLiteral("--protocol=15.0") }),
             qPrintable(server150->errorString()));
    // An input file whose name matches the program, for the row "input named like the program".
    QVERIFY(QFile::copy(dataFile("empty_sources.xml"), dir.filePath("fetcher151.xml")));
}

void tst_Fetcher::cleanupTestCase()
{
    QVERIFY2(server->stop(), qPrintable(server->errorString()));
    QVERIFY2(closingServer->stop(), qPrintable(closingServer->errorString()));
    QVERIFY2(server150->stop(), qPrintable(server150->errorString()));
}

// Each row runs in batch mode with SQLite output to runs.db and must end with exit code 1 and one
// error whose text starts with error, or two when then is set, the second starting with then.
void tst_Fetcher::runs_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");
    // The start of a second error, for a run that reports one more failure; empty: none.
    QTest::addColumn<QString>("then");

    const QString empty = QStringLiteral("--input=") + dataFile("empty_sources.xml");
    const QString db = QStringLiteral("--output=") + dir.filePath("runs.db");
    const QString noSources = QStringLiteral("-1 No sources defined.");
    const QString connectionError = QStringLiteral("-1 CVDB connection error: ");
    // The row's own arguments come after the shared ones, so the row with an unopenable database
    // passes a second --output after runs.db.
    auto row = [&](const char *name, const char *program, const QStringList &arguments,
                   const QString &error, const QByteArray &input = QByteArray(),
                   const QString &then = QString()) {
        QTest::newRow(name) << program
                            << QStringList{ "--batch", "--output-type=sqlite", db } + arguments
                            << input << error << then;
    };

    row("no sources", "fetcher151", login(defaultAddress) << empty, noSources);
    row("15.0 against a 15.0 server", "fetcher150", login(protocol150Address) << empty,
        noSources);
    row("command-line error", "fetcher151", { "--bogus" },
        "-1 Invalid command line: unrecognized standalone option --bogus");
    // The attempt is made all the same, and its own failure follows.
    row("no server address", "fetcher151", { empty },
        "-1 No server address/hostname supplied.", QByteArray(), connectionError);
    // The directory does not exist, so opening the SQLite file fails; only the start of the
    // message is compared, since the driver's own error follows it.
    row("database cannot be opened", "fetcher151",
        login(defaultAddress) << empty << "--output=" + dir.filePath("no/such/dir/run.db"),
        "-1 Failed to connect to the database " + dir.filePath("no/such/dir/run.db")
            + " with the following error: ");
    row("wrong password", "fetcher151", login(defaultAddress, "wrong") << empty,
        connectionError + "Authentication Failed");
    row("unreachable server", "fetcher151", login(silentAddress) << empty, connectionError);
    // Reading finds the end, or writing the field requests does (from server, broken pipe).
    row("server closes mid-run", "fetcher151", login(closingAddress) << empty,
        connectionError + "Disconnected from ");
    row("15.0 against a 15.1 server", "fetcher150", login(defaultAddress) << empty,
        connectionError + "This system is running an incompatible version of Corvane DB "
                          "protocol.\nClient version is 15.0, server version is 15.1");
    row("15.1 against a 15.0 server", "fetcher151", login(protocol150Address) << empty,
        connectionError + "This system is running an incompatible version of Corvane DB "
                          "protocol.\nClient version is 15.1, server version is 15.0");
    // With this option, fetcher150 still refuses the 15.1 server with the same message.
    row("--ignore-version-check changes nothing", "fetcher150",
        login(defaultAddress) << empty << "--ignore-version-check",
        connectionError + "This system is running an incompatible version");
    // --password=- makes the fetcher read the password from standard input; the input column holds
    // the line written there, right in this row and wrong in the next.
    row("password from standard input", "fetcher151",
        QStringList{ "--server=127.0.0.60", "--user=tester", "--password=-", empty }, noSources,
        "tallyscope\n");
    row("wrong password from standard input", "fetcher151",
        QStringList{ "--server=127.0.0.60", "--user=tester", "--password=-", empty },
        connectionError + "Authentication Failed", "tallyscope-not\n");
    row("input named like the program", "fetcher151",
        login(defaultAddress) << "--input=" + dir.filePath("fetcher151.xml"), noSources);
}

void tst_Fetcher::runs()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    QFETCH(QString, error);
    QFETCH(QString, then);

    // Besides the error, every run must exit normally with code 1 and write a well-formed stream
    // of version 1.1 whose first element is a verbose banner naming the program's protocol.
    const Result result = runFetcher(qPrintable(program), arguments, input);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.xmlError.isEmpty(), qPrintable(result.xmlError + "\n" + result.out));
    QCOMPARE(result.version, QStringLiteral("1.1"));
    QCOMPARE(result.exitCode, 1);
    const QStringList errors = result.lines("error");
    QCOMPARE(errors.size(), then.isEmpty() ? 1 : 2);
    QVERIFY2(errors.first().startsWith(error), qPrintable(errors.first()));
    if (!then.isEmpty())
        QVERIFY2(errors.last().startsWith(then), qPrintable(errors.last()));
    QCOMPARE(result.elements.first().name, QStringLiteral("verbose"));
    QCOMPARE(result.elements.first().text,
             program == "fetcher151" ? "Corvane Data Fetcher 15.1 for Tallyscope 1.2v15"
                                     : "Corvane Data Fetcher 15.0 for Tallyscope 1.2v15");
    // A sanitizer report of the program fails the row.
    QVERIFY2(!result.err.contains("Sanitizer"), result.err.constData());
}

void tst_Fetcher::serverKeyMismatchSendsNoPassword()
{
    QStringList common = QStringList{ "--batch", "--input=" + dataFile("empty_sources.xml"),
                                            "--output=" + dir.filePath("key.db") }
                               + login(defaultAddress);

    // The AUTH frames counted before the first run are the baseline for this test.
    const int before = authFrames(frameLog);
    // The fingerprint is given in upper case, and this run still logs in once: exactly one new
    // AUTH frame.
    const Result pinned = runFetcher("fetcher151", QStringList(common) << "--server-key="
                                                       + server->fingerprint().toUpper());
    QCOMPARE(pinned.lines("error"), QStringList{ "-1 No sources defined." });
    QCOMPARE(authFrames(frameLog), before + 1);
    // After the log-in the fetcher names the key, for Tallyscope to remember.
    const QString keyLine = "Server key: " + server->fingerprint();
    QStringList keyLines = pinned.lines("verbose").filter("Server key: ");
    QCOMPARE(keyLines.size(), 1);
    QVERIFY2(keyLines.first().endsWith(keyLine), qPrintable(keyLines.first()));

    QString other = server->fingerprint();
    // Setting the first character to '0', or to '1' when it already is '0', always gives a
    // fingerprint that differs from the server's.
    other[0] = other.at(0) == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    const Result mismatch = runFetcher("fetcher151", QStringList(common) << "--server-key=" + other);
    QCOMPARE(mismatch.exitCode, 1);
    QVERIFY2(mismatch.xmlError.isEmpty(), qPrintable(mismatch.xmlError));
    const QStringList errors = mismatch.lines("error");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith("-1 CVDB connection error: "), qPrintable(errors.first()));
    // The count is unchanged after the refused key: no AUTH frame was sent, so the password never
    // reached the server.
    QCOMPARE(authFrames(frameLog), before + 1);
    // The refused key is named too, so that Tallyscope can say which key the server showed.
    keyLines = mismatch.lines("verbose").filter("Server key: ");
    QCOMPARE(keyLines.size(), 1);
    QVERIFY2(keyLines.first().endsWith(keyLine), qPrintable(keyLines.first()));

    // A log-in that fails names no key: nothing is learnt from it.
    const QStringList wrong = QStringList{ "--batch", "--input=" + dataFile("empty_sources.xml"),
                                           "--output=" + dir.filePath("key.db") }
                              + login(defaultAddress, "wrong");
    const Result refused = runFetcher("fetcher151", wrong);
    QCOMPARE(refused.exitCode, 1);
    QCOMPARE(refused.lines("verbose").filter("Server key: "), QStringList());
}

void tst_Fetcher::dumpFields()
{
    // --dumpfields must write exactly one mappings element whose maps all equal the model's;
    // comparing the key lists as well catches sections that only the stream has.
    const Result result = runFetcher(
        "fetcher151", login(defaultAddress) << "--batch" << "--dumpfields"
                          << "--input=" + dataFile("empty_sources.xml")
                          << "--output=" + dir.filePath("dump.db"));
    QVERIFY2(result.xmlError.isEmpty(), qPrintable(result.xmlError));
    QCOMPARE(result.exitCode, 1);
    int count = 0;
    const Mappings mappings = streamMappings(result.out, &count);
    QCOMPARE(count, 1);
    const Mappings expected = modelMappings();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(mappings.value(it.key()), it.value());
    QCOMPARE(mappings.keys(), expected.keys());

    // Banner first, the mappings once the fields are in, then the end for no sources.
    QStringList order;
    // Only the first verbose element is kept, so that the number of later status lines does not
    // change the order being checked.
    for (const Element &element : result.elements) {
        if (element.name != QLatin1String("verbose") || order.isEmpty())
            order << element.name;
    }
    QCOMPARE(order, (QStringList{ "verbose", "mappings", "error" }));
    QCOMPARE(result.lines("error"), QStringList{ "-1 No sources defined." });
}

void tst_Fetcher::interactiveOutput()
{
    // Without --batch the banner and an empty line come before the document, which is indented
    // four spaces per level, ends with a newline and must still parse as one stream.
    const Result result = runFetcher(
        "fetcher151", login(defaultAddress) << "--input=" + dataFile("empty_sources.xml")
                          << "--output=" + dir.filePath("interactive.db"));
    QCOMPARE(result.exitCode, 1);
    const QByteArray banner = "Corvane Data Fetcher 15.1 for Tallyscope 1.2v15\n\n";
    QVERIFY2(result.out.startsWith(banner), result.out.constData());
    const QByteArray document = result.out.mid(banner.size());
    QVERIFY2(document.contains("\n    <verbose id=\"-1\" text=\"CVDB status: "),
             document.constData());
    QVERIFY(document.endsWith("\n</cvipc>\n"));
    Result rest;
    readStream(rest, document);
    QVERIFY2(rest.xmlError.isEmpty(), qPrintable(rest.xmlError));
    QCOMPARE(rest.lines("error"), QStringList{ "-1 No sources defined." });
}

void tst_Fetcher::interactiveCommandLineError()
{
    // Without --batch a command-line error goes to standard error followed by the option help,
    // which ends with the --notasks line; :memory: keeps the run from writing a file.
    const Result result = runFetcher("fetcher151", { "--server", "--output=:memory:" });
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.err.startsWith("error: unrecognized standalone option --server\nOptions:\n"
                                   "  --server=<address>                Address to CVDB server.\n"),
             result.err.constData());
    QVERIFY(result.err.endsWith("Disable all task reporting IPC messages.\n\n"));
    // Interactive use sees the error on standard error; the stream does not repeat it.
    QVERIFY(!result.out.contains("<error"));
}

void tst_Fetcher::taskReporting_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("warnings");
    // The source without a task attribute says so itself, also without task reporting.
    const QString noTask = QStringLiteral("-1 No task attribute in datasource unnamed-source, "
                                          "progress might be incorrect.");
    QTest::newRow("tasks") << QStringList()
        << QStringList{ "-1 Failed to register task -1: ID is invalid.",
                        "4 Failed to register task 4: ID already in use.", noTask };
    QTest::newRow("--notasks") << QStringList{ "--notasks" } << QStringList{ noTask };
}

// task_ids.xml holds an invalid task id, a duplicate one and a source without a task attribute;
// the warnings must come in that order, and --notasks drops only the two registration warnings.
void tst_Fetcher::taskReporting()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, warnings);
    const Result result = runFetcher(
        "fetcher151", login(defaultAddress) << "--batch" << "--input=" + dataFile("task_ids.xml")
                          << "--output=" + dir.filePath("tasks.db") << options);
    QVERIFY2(result.xmlError.isEmpty(), qPrintable(result.xmlError));
    QCOMPARE(result.lines("warning"), warnings);
}

void tst_Fetcher::walMode()
{
    const QString path = dir.filePath(QStringLiteral("wal.db"));
    // --async and --writeaheadlog must each be announced as a verbose line, and the journal mode
    // must still be WAL when the file is opened again after the program has ended.
    const Result result = runFetcher(
        "fetcher151", login(defaultAddress) << "--batch" << "--async" << "--writeaheadlog"
                          << "--input=" + dataFile("empty_sources.xml") << "--output=" + path);
    QVERIFY2(result.xmlError.isEmpty(), qPrintable(result.xmlError));
    const QStringList verbose = result.lines("verbose");
    QVERIFY(verbose.contains("-1 Enabling asynchronous mode for database."));
    QVERIFY(verbose.contains("-1 Enabling Write-Ahead-Log (WAL) mode for SQLite database."));
    {
        // A connection name of its own keeps this connection apart from Qt's default one.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "wal");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("wal"));
}

void tst_Fetcher::standardOutputClosed()
{
    // The shell passes the binary as $0 and starts it with standard output closed (>&-); the
    // fetcher must then write exactly this line to standard error and exit with 1.
    const Result result = runProgram(QStringLiteral("/bin/sh"),
                                     { "-c", "exec \"$0\" --batch --output=:memory: >&-",
                                       binary("fetcher151") });
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("Critical error: Unable to open stdout for writing, IPC "
                                    "unavailable. Aborting.\n"));
}

QTEST_GUILESS_MAIN(tst_Fetcher)
#include "tst_fetcher.moc"
