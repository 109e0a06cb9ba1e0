/*
 * Runs the program as a child process with export command lines and checks its exit status, exit
 * code, standard output and error, the files it writes and its log. initTestCase starts one shared
 * test server for the whole case. init gives each test function a fresh temporary folder with a
 * copy of the example template, so files from one run never reach the next. runProgram points the
 * program's home, working directory and log into that folder, logText reads the log back,
 * exportArguments builds the shared input and log-in options, and writeVariant derives altered
 * templates by text replacement. Some tests start servers of their own on other addresses to
 * present a changed key or a failing reply.
 */
#include "tablelines.h"
#include "tallyscopeprocess.h"
#include "testserverprocess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// The program `tallyscope` run from the command line the way scripts and cron jobs use it:
// an export of the example report to PDF against cvdb-testserver on 127.0.0.177, a CSV export
// of one of its tables, and the exit codes and output of command lines that are refused.
class TstCommandLineExport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before all functions, init before each one, and each _data
    // function before its test to fill the rows the test fetches.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pdfExport();
    void csvExport();
    void csvExportWithItsRunDatabaseInADropFolder();
    void csvOfUnknownTable();
    void csvOfASourceWithoutRows();
    void csvNames_data();
    void csvNames();
    void refused_data();
    void refused();
    void abortedRunWritesNothing();
    void changedSystemKeyGetsNoLogIn_data();
    void changedSystemKeyGetsNoLogIn();
    void failedFetchFailsTheExport_data();
    void failedFetchFailsTheExport();
    void runWithoutRows_data();
    void runWithoutRows();
    void withoutDisplay_data();
    void withoutDisplay();
    void runDatabasesAreIgnoredInTheCheckout_data();
    void runDatabasesAreIgnoredInTheCheckout();
    void incompleteRunWritesNothing_data();
    void incompleteRunWritesNothing();
    void templateThatCannotBeOpened_data();
    void templateThatCannotBeOpened();
    void inputThatTheTemplateLacks_data();
    void inputThatTheTemplateLacks();

private:
    // Short name for the result of finishTallyscope, whose exitStatus, exitCode, out and err
    // fields the tests read.
    typedef TallyscopeRun Run;
    // Without display, the program's environment names no display and no Qt platform, as
    // that of a scheduled job on a server.
    Run runProgram(const QStringList &arguments, bool display = true);
    // The text of run.log in the work folder, or an empty string when the program wrote no log
    // there.
    QString logText() const;
    // Template, both inputs, server, user and password in the order the export tests pass them; an
    // empty address stands for the shared server's address.
    QStringList exportArguments(const QString &address = QString()) const;
    // The example template with each (before, after) text pair replaced, as name.rdx.
    bool writeVariant(const QString &name, const QList<QPair<QString, QString>> &changes);

    // Shared by every test function: started in initTestCase, stopped in cleanupTestCase.
    TestServerProcess server{ QStringLiteral("127.0.0.177") };
    // Replaced by init before each test function, so destroying the old object removes the
    // previous test's folder and everything written into it.
    std::unique_ptr<QTemporaryDir> work;
};

namespace {
// Passed on the command line only; the PDF test checks that it appears neither in the log nor on
// standard error.
const char commandLinePassword[] = "Cl1-Pa55word";

// Runs an external command and returns its standard output as UTF-8. It returns an empty string if
// the command does not finish within 60 s or exits non-zero, so the caller's contains() checks
// then fail and print the empty text.
QString tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

void TstCommandLineExport::initTestCase()
{
    // Seed 1 fixes the data this server serves; the check of four hosts in the run database rests
    // on it. A failure here ends the whole case with the server's error text.
    QVERIFY2(server.start({ QStringLiteral("--seed=1") }), qPrintable(server.errorString()));
}

void TstCommandLineExport::cleanupTestCase()
{
    // Stopping is checked as well, so a server that ended badly during the tests fails the case
    // here.
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
}

void TstCommandLineExport::init()
{
    // Every run in a folder of its own: the PDF or CSV lands in the current directory and the
    // run database beside the template.
    work.reset(new QTemporaryDir);
    QVERIFY(work->isValid());
    // With CV_SOURCE_DIR unset the path becomes /examples/host-traffic.rdx at the file system
    // root, and the copy below fails.
    const QString source =
        qEnvironmentVariable("CV_SOURCE_DIR") + QStringLiteral("/examples/host-traffic.rdx");
    // The copy is named host-traffic.rdx so that the default output names derived from it are
    // host-traffic.pdf, host-traffic.csv and host-traffic.sqlite.
    QVERIFY(QFile::copy(source, work->filePath("host-traffic.rdx")));
}

// Uses the work folder as home and working directory, so files the program keeps under home, such
// as the remembered keys read in changedSystemKeyGetsNoLogIn, are fresh for each test. It waits up
// to 180 s for the program to end.
TstCommandLineExport::Run TstCommandLineExport::runProgram(const QStringList &arguments,
                                                           bool display)
{
    QProcess process;
    TallyscopeStart start;
    start.home = start.directory = work->path();
    start.log = work->filePath("run.log");
    // False leaves the child without a display, which withoutDisplay relies on.
    start.display = display;
    startTallyscope(&process, arguments, start);
    return finishTallyscope(&process, 180000);
}

QString TstCommandLineExport::logText() const
{
    QFile file(work->filePath("run.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList TstCommandLineExport::exportArguments(const QString &address) const
{
    // The input server and the log-in server are always the same system here.
    const QString system = address.isEmpty() ? server.address() : address;
    return { QStringLiteral("--template=host-traffic.rdx"),
             QStringLiteral("--input-server=%1").arg(system),
             QStringLiteral("--input-day=2024-03-01"),
             QStringLiteral("--server=%1").arg(system),
             QStringLiteral("--user=tester"),
             QStringLiteral("--password=%1").arg(QLatin1String(commandLinePassword)) };
}

// Each call reads the copied example rather than an earlier variant, so changes from two calls
// never stack. Pairs apply in order, and a later pair sees the text left by the earlier ones.
bool TstCommandLineExport::writeVariant(const QString &name,
                                        const QList<QPair<QString, QString>> &changes)
{
    QFile example(work->filePath("host-traffic.rdx"));
    if (!example.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(example.readAll());
    for (const auto &change : changes) {
        // A before text that is absent would leave the template silently unchanged, so the variant
        // is refused and nothing is written.
        if (!text.contains(change.first))
            return false;
        // replace changes every occurrence, not only the first.
        text.replace(change.first, change.second);
    }
    QFile variant(work->filePath(name + ".rdx"));
    // An empty result also counts as failure, since write then returns 0.
    return variant.open(QIODevice::WriteOnly) && variant.write(text.toUtf8()) > 0;
}

void TstCommandLineExport::pdfExport()
{
    // The output name follows the template's: host-traffic.rdx yields host-traffic.pdf in the
    // working directory.
    const Run run = runProgram(QStringList{ "--create-pdf" } + exportArguments());
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QString pdf = work->filePath("host-traffic.pdf");
    QVERIFY(QFile::exists(pdf));

    // pdfinfo and pdftotext must be on the path; without them tool returns empty text and these
    // checks fail.
    const QString info = tool("pdfinfo", { pdf });
    // Exactly one page, followed by a check for an A4 page size.
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
    QVERIFY(info.contains("A4"));
    const QString text = tool("pdftotext", { "-layout", pdf, "-" });
    QVERIFY2(text.contains("Host traffic on 2024-03-01"), qPrintable(text));
    QVERIFY(text.contains("from server 127.0.0.177"));
    QVERIFY(text.contains("Connections by host"));
    QVERIFY(text.contains("Page 1 of 1"));
    // Word boundaries keep a host name from matching inside a longer word.
    for (const char *host : { "Files", "Mail", "Shop", "Web" })
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(host))), host);

    // The fetcher found beside the program wrote what the table shows.
    {
        // A named connection, opened inside a block so the QSqlDatabase and QSqlQuery objects are
        // gone before removeDatabase; Qt warns when a connection is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "pdfExport");
        // The run database sits beside the template and takes its base name.
        db.setDatabaseName(work->filePath("host-traffic.sqlite"));
        QVERIFY(db.open());
        QSqlQuery query("SELECT COUNT(*) FROM hosts", db);
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 4);
    }
    QSqlDatabase::removeDatabase("pdfExport");

    const QString log = logText();
    // The start and end lines show that the run went through startup and left the main event loop
    // normally.
    QVERIFY(log.contains("Starting Corvane Tallyscope version 1.2v15"));
    QVERIFY(log.contains("Writing exported data to file: host-traffic.pdf"));
    QVERIFY(log.contains("Exited main event loop."));
    // The password option is logged masked, and the clear value appears in neither output.
    QVERIFY(log.contains("--password=******"));
    QVERIFY(!log.contains(QLatin1String(commandLinePassword)));
    QVERIFY(!run.err.contains(QLatin1String(commandLinePassword)));
}

void TstCommandLineExport::csvExport()
{
    // Column names given with a space after the comma and in the fetcher's own case, to be split
    // and trimmed by the program.
    const Run run = runProgram(QStringList{ "--create-csv", "--table=hosts",
                                            "--columns=name, Bytes_in" }
                               + exportArguments());
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QFile csv(work->filePath("host-traffic.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    QVERIFY2(text.contains("Files,"), qPrintable(text));
    QVERIFY(text.contains("Web,"));
    // Only the listed columns: Bytes_out, which the hosts table holds, must not appear.
    QVERIFY(!text.contains("Bytes_out"));
    // A CSV export writes no PDF beside it.
    QVERIFY(!QFile::exists(work->filePath("host-traffic.pdf")));
}

// The run database in a folder that the user may write and enter but not list (a drop
// folder, mode 0333), where SQLite works: the export takes its lock there too. The superuser
// may list any folder, so the program then runs as the user nobody (65534), whose run folder
// the test's is.
void TstCommandLineExport::csvExportWithItsRunDatabaseInADropFolder()
{
    // The template's database attribute moves the run database into the drop subfolder. The root
    // element's text must match exactly, or writeVariant fails the test.
    QVERIFY(writeVariant("drop", { { "<corvanetemplate minclientversion=\"1.2\">",
                                     "<corvanetemplate minclientversion=\"1.2\" "
                                     "database=\"drop/host-traffic.sqlite\">" } }));
    const QString folder = work->filePath("drop");
    QVERIFY(QDir().mkdir(folder));
    const QByteArray folderPath = QFile::encodeName(folder);
    TallyscopeStart start;
    start.home = start.directory = work->path();
    start.log = work->filePath("run.log");
    // As the superuser the mode would not hide the listing, so the program runs as user and group
    // 65534 through setpriv. Both folders are given to that user, so the program can write the CSV
    // into the work folder and its database into the drop folder.
    if (::geteuid() == 0) {
        const QString setpriv = QStandardPaths::findExecutable("setpriv");
        if (setpriv.isEmpty())
            QSKIP("Without setpriv the program cannot run as a user who may not list a folder.");
        QCOMPARE(::chown(QFile::encodeName(work->path()).constData(), 65534, 65534), 0);
        QCOMPARE(::chown(folderPath.constData(), 65534, 65534), 0);
        start.wrapper = QStringList{ setpriv, "--reuid=65534", "--regid=65534",
                                     "--clear-groups", "--" };
    }
    // Mode 0333 grants write and enter to everyone and read to no one; it is set after chown, and
    // before the run.
    QCOMPARE(::chmod(folderPath.constData(), 0333), 0);
    QStringList arguments = QStringList{ "--create-csv", "--table=hosts" } + exportArguments();
    // The same options as the other exports, with the drop variant as template, so the CSV is
    // named drop.csv.
    arguments.replaceInStrings("--template=host-traffic.rdx", "--template=drop.rdx");
    // runProgram has no wrapper, so the start is built here with the same home, directory and log.
    QProcess process;
    startTallyscope(&process, arguments, start);
    const Run run = finishTallyscope(&process, 180000);
    // Listed again, so that the test's folder can be removed.
    QCOMPARE(::chmod(folderPath.constData(), 0700), 0);

    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // Critical lines of the log are added to the failure message, since standard error alone may
    // not say why.
    const QStringList errors = logText().split('\n').filter("CriticalError");
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + errors.join('\n')));
    QFile csv(work->filePath("drop.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(csv.readAll());
    QVERIFY2(text.contains("Files,"), qPrintable(text));
    // The drop folder ends up holding only the database: any other file made there by the run,
    // such as a journal or a lock, must be gone.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList("host-traffic.sqlite"));
}

void TstCommandLineExport::csvOfUnknownTable()
{
    // A table the run database does not have.
    const Run run = runProgram(QStringList{ "--create-csv", "--table=no_such_table" }
                               + exportArguments());
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(work->filePath("host-traffic.csv")));
    // The export got as far as naming its file, yet wrote none.
    QVERIFY(logText().contains("Writing exported data to file: host-traffic.csv"));
}

// The source of the table found no rows, so its fetcher wrote no table: the export says so.
void TstCommandLineExport::csvOfASourceWithoutRows()
{
    // The path now names one host instead of the group; per the comment above, the source then
    // finds no rows and no table is written.
    QVERIFY(writeVariant("quiet", { { "path=\"/Sales?Group/\"",
                                      "path=\"/Sales?Group/Files?Host/\"" } }));
    // HOSTS in capitals, with only the template's inputs and no log-in options.
    const Run run = runProgram({ "--create-csv", "--template=quiet.rdx", "--table=HOSTS",
                                 "--input-server=" + server.address(),
                                 "--input-day=2024-03-01" });
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(work->filePath("quiet.csv")));
    const QStringList errors = logText().split('\n').filter(" CriticalError ");
    // Exactly one critical line, ending in the whole message, which names both the table asked for
    // and the source that found no rows.
    QVERIFY2(errors.size() == 1
                 && errors.first().endsWith(" CriticalError The run database has no table HOSTS "
                                            "(it has no tables); no file is written. The source "
                                            "hosts found no rows, so there is no such table."),
             qPrintable(errors.join('\n')));
}

void TstCommandLineExport::csvNames_data()
{
    // Row data: the source id put into the template, the --table value, and the --columns value or
    // a null string for none.
    QTest::addColumn<QString>("sourceId");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    // The names as the run database lists them, whose rows the file must hold; none when the
    // names are refused, with the log's line that says why.
    QTest::addColumn<QString>("listedTable");
    QTest::addColumn<QStringList>("listedColumns");
    QTest::addColumn<QString>("refusal");

    // The fetcher's column names, in the case the run database keeps them.
    const QStringList nameBytes = { "name", "Bytes_in" };
    // Each row's expected columns are the listed names, whatever case the command line used.
    QTest::newRow("fetcher's column as made")
        << "hosts" << "hosts" << "name,Bytes_in" << "hosts" << nameBytes << QString();
    QTest::newRow("fetcher's columns in capitals")
        << "hosts" << "hosts" << "NAME, BYTES_IN" << "hosts" << nameBytes << QString();
    QTest::newRow("fetcher's column in lower case")
        << "hosts" << "hosts" << "name,bytes_in" << "hosts" << nameBytes << QString();
    QTest::newRow("source Hosts as Hosts")
        << "Hosts" << "Hosts" << "name,Bytes_in" << "Hosts" << nameBytes << QString();
    // A null columns value leaves --columns off the command line.
    QTest::newRow("source Hosts as HOSTS, all columns")
        << "Hosts" << "HOSTS" << QString() << "Hosts" << QStringList() << QString();

    // The table the template's files element imports from notes.csv, its name holding a space.
    const QString notes = "Host notes";
    QTest::newRow("import's Owner as Owner")
        << "hosts" << notes << "Host name,Owner" << notes
        << QStringList{ "Host name", "Owner" } << QString();
    QTest::newRow("import's Owner as owner, its table in lower case")
        << "hosts" << "host notes" << "host name,owner" << notes
        << QStringList{ "Host name", "Owner" } << QString();
    QTest::newRow("import's Owner as OWNER")
        << "hosts" << notes << "Host name,OWNER" << notes
        << QStringList{ "Host name", "Owner" } << QString();
    // SQLite folds the case of ASCII letters only.
    QTest::newRow("import's Größe as Größe")
        << "hosts" << notes << "Host name,Größe" << notes
        << QStringList{ "Host name", "Größe" } << QString();
    QTest::newRow("import's Größe as GRÖßE")
        << "hosts" << notes << "Host name,GRÖßE" << notes
        << QStringList{ "Host name", "Größe" } << QString();
    QTest::newRow("import's Größe as größe, its table in capitals")
        << "hosts" << "HOST NOTES" << "größe,host name" << notes
        << QStringList{ "Größe", "Host name" } << QString();
    // A column named by an SQL keyword is exported like any other.
    QTest::newRow("keyword column select")
        << "hosts" << notes << "select,owner" << notes << QStringList{ "select", "Owner" }
        << QString();

    // Refused rows carry no listed table; the refusal text is the start of the log's critical
    // message, since the rest lists the table's columns or the database's tables.
    QTest::newRow("column with a double quote")
        << "hosts" << "hosts" << "name,Bytes_in\"" << QString() << QStringList()
        << "Table hosts has no column Bytes_in\" (its columns: name, ";
    QTest::newRow("column that ends the statement")
        << "hosts" << "hosts" << "name FROM hosts; DROP TABLE hosts; --" << QString()
        << QStringList()
        << "Table hosts has no column name FROM hosts; DROP TABLE hosts; -- (its columns: ";
    QTest::newRow("table that ends the statement")
        << "hosts" << "hosts; DROP TABLE hosts; --" << QString() << QString() << QStringList()
        << "The run database has no table hosts; DROP TABLE hosts; -- (its tables: ";
    // The option drops the double quotes of its value.
    QTest::newRow("table with double quotes")
        << "hosts" << "hosts\"; DROP TABLE hosts; --" << "name" << QString() << QStringList()
        << "The run database has no table hosts; DROP TABLE hosts; -- (its tables: ";
}

// The table and columns of a CSV export named in any case: the export writes the columns the
// run database lists under those names, and refuses a name it does not list; no name is more
// than a name.
void TstCommandLineExport::csvNames()
{
    QFETCH(QString, sourceId);
    QFETCH(QString, table);
    QFETCH(QString, columns);
    QFETCH(QString, listedTable);
    QFETCH(QStringList, listedColumns);
    QFETCH(QString, refusal);
    // The header row gives the imported columns, including a keyword and a name with non-ASCII
    // letters; the two rows give the count of two checked below.
    QFile notes(work->filePath("notes.csv"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("Host name,select,Owner,Größe\nWeb,1,Ann,10\nMail,2,Bob,20\n");
    notes.close();
    // Two changes: the source's id, and a files element inserted before the sources element.
    QVERIFY(writeVariant("names",
                         { { "<source id=\"hosts\"", "<source id=\"" + sourceId + "\"" },
                           { "  <sources>",
                             "  <files><file type=\"csv\" header=\"true\" path=\"notes.csv\" "
                             "tablename=\"Host notes\"/></files>\n  <sources>" } }));
    QStringList arguments = { "--create-csv", "--template=names.rdx", "--table=" + table,
                              "--input-server=" + server.address(), "--input-day=2024-03-01" };
    // isNull, not isEmpty, so only rows with a null value leave the option out.
    if (!columns.isNull())
        arguments << "--columns=" + columns;
    const Run run = runProgram(arguments);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // A null listed table marks a row the export must refuse with exit code 1.
    const int exitCode = listedTable.isNull() ? 1 : 0;
    const QStringList errors = logText().split('\n').filter(" CriticalError ");
    QVERIFY2(run.exitCode == exitCode, qPrintable(errors.join('\n')));
    const QString csv = work->filePath("names.csv");
    // The CSV exists exactly when the export succeeds.
    QCOMPARE(QFile::exists(csv), exitCode == 0);
    if (exitCode == 1) {
        QVERIFY2(errors.size() == 1 && errors.first().contains(refusal),
                 qPrintable(errors.join('\n')));
    }

    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "csvNames");
        db.setDatabaseName(work->filePath("names.sqlite"));
        QVERIFY(db.open());
        if (exitCode == 0) {
            // The rows of the table and columns under their listed names, as read from the run
            // database, must be the CSV's lines; an empty result would make the comparison hold
            // vacuously, hence the check.
            const QStringList wanted = tableLines(db, listedTable, listedColumns);
            QVERIFY(!wanted.isEmpty());
            QCOMPARE(csvLines(csv), wanted);
        }
        // Whatever the names held, the run's tables are all there.
        QSqlQuery query("SELECT (SELECT count(*) FROM hosts), (SELECT count(*) FROM "
                        "\"Host notes\")",
                        db);
        // Four hosts from the server and two rows of notes.csv: no name given on the command line
        // changed either table.
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 4);
        QCOMPARE(query.value(1).toInt(), 2);
    }
    // Removed after the block ends, so no object still uses the connection.
    QSqlDatabase::removeDatabase("csvNames");
}

void TstCommandLineExport::refused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Whether the options list must be printed on standard output.
    QTest::addColumn<bool>("usage");

    const QString templateMessage =
        "Command line export requires template argument (ex: --template=template.rdx).";
    // A null message means the output begins with the options list itself.
    QTest::newRow("unknown option") << QStringList{ "--bogus" } << QString() << true;
    QTest::newRow("unknown option before export")
        << QStringList{ "--bogus", "--create-pdf", "--template=host-traffic.rdx" } << QString()
        << true;
    QTest::newRow("unknown option after export")
        << QStringList{ "--create-pdf", "--template=host-traffic.rdx", "--bogus" } << QString()
        << true;
    QTest::newRow("server of blanks") << QStringList{ "--server=   " } << QString() << true;
    QTest::newRow("empty password") << QStringList{ "--password=" } << QString() << true;
    QTest::newRow("debug with value") << QStringList{ "--debug=1" } << QString() << true;
    QTest::newRow("loglevel without value") << QStringList{ "--loglevel=" } << QString() << true;
    // Rows with a message expect it first, followed by a blank line and the options list.
    QTest::newRow("pdf without template") << QStringList{ "--create-pdf" } << templateMessage
                                          << true;
    QTest::newRow("csv without table")
        << QStringList{ "--create-csv", "--template=host-traffic.rdx" }
        << "CSV export requires table name argument (ex: --table=source_1)." << true;
    // The command line itself is valid, so no options list is printed; the failure comes from the
    // export after the event loop has started.
    QTest::newRow("missing template")
        << QStringList{ "--create-pdf", "--template=no-such-template.rdx" } << QString()
        << false;
}

void TstCommandLineExport::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QFETCH(bool, usage);
    const Run run = runProgram(arguments);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    // The options list's first line shows that usage was printed.
    QCOMPARE(run.out.contains("\nOptions:\n  --server=<IP-address>\t\t\t\t\t IP-address to server.\n"),
             usage);
    if (!message.isEmpty())
        QVERIFY(run.out.startsWith(message + "\n\nOptions:\n"));
    else if (usage)
        QVERIFY(run.out.startsWith("\nOptions:\n"));
    // Nothing exported, in the form of a file with either extension.
    QCOMPARE(QDir(work->path()).entryList({ "*.pdf", "*.csv" }, QDir::Files), QStringList());
    QVERIFY(!logText().contains("Writing exported data to file"));
    // A refused command line ends before the event loop; an export that cannot start after it.
    QVERIFY(logText().contains("Starting Corvane Tallyscope version 1.2v15"));
    QCOMPARE(logText().contains("Exited main event loop."), !usage);
}

void TstCommandLineExport::abortedRunWritesNothing()
{
    // QFINDTESTDATA locates the file among the test's data; the copy's name gives broken.pdf as
    // the output name.
    QVERIFY(QFile::copy(QFINDTESTDATA("data/broken.rdx"), work->filePath("broken.rdx")));
    const Run run = runProgram({ "--create-pdf", "--template=broken.rdx" });
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(work->filePath("broken.pdf")));
    // Unlike a refused command line, this run reaches the event loop and leaves it, still ending
    // with 1.
    QVERIFY(logText().contains("Exited main event loop."));
    QVERIFY(!logText().contains("Writing exported data to file"));
}

void TstCommandLineExport::failedFetchFailsTheExport_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("password");
    // The password goes into the template in place of its own; the error text is matched on a
    // critical log line.
    QTest::addColumn<QString>("error");

    // Nothing listens on 127.0.0.205 in the test's network.
    QTest::newRow("pdf, nothing listens") << "--create-pdf" << "127.0.0.205" << "tallyscope"
                                          << "Failed to connect to host";
    QTest::newRow("csv, nothing listens") << "--create-csv" << "127.0.0.205" << "tallyscope"
                                          << "Failed to connect to host";
    // The shared server, answering, but given a wrong password through the template.
    QTest::newRow("pdf, wrong password") << "--create-pdf" << server.address() << "wrong"
                                         << "Authentication Failed";
    QTest::newRow("csv, wrong password") << "--create-csv" << server.address() << "wrong"
                                         << "Authentication Failed";
}

void TstCommandLineExport::failedFetchFailsTheExport()
{
    QFETCH(QString, mode);
    QFETCH(QString, address);
    QFETCH(QString, password);
    QFETCH(QString, error);
    // The template's password attribute is replaced; the example must hold exactly this text, or
    // writeVariant fails.
    QVERIFY(writeVariant("failing", { { "password=\"tallyscope\"",
                                        QString("password=\"%1\"").arg(password) } }));
    // No log-in options on the command line, only the template's inputs; --table is passed for
    // both modes.
    const Run run = runProgram({ mode, "--template=failing.rdx", "--table=hosts",
                                 "--input-server=" + address, "--input-day=2024-03-01" });
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QDir(work->path()).entryList({ "*.pdf", "*.csv" }, QDir::Files), QStringList());
    // What went wrong is in the log at the level a scheduled run keeps.
    const QString log = logText();
    // The error text is escaped so it matches literally, after any text on a critical line.
    const QRegularExpression errorLine(" CriticalError .*" + QRegularExpression::escape(error));
    QVERIFY2(log.contains(errorLine), qPrintable(log));
    QVERIFY(!log.contains("Writing exported data to file"));
    // The run still leaves the event loop normally, and ends with 1.
    QVERIFY(log.contains("Exited main event loop."));
}

void TstCommandLineExport::runWithoutRows_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("line");

    // The page query in the example template, replaced by each row's query.
    const QString table = "SELECT name, Bytes_in, Bytes_out, Connections FROM hosts";
    // The empty source's table is missing, so the page's query fails with a plain Error that names
    // the source, and the run still ends 0.
    QTest::newRow("pages read the empty source")
        << table << 0 << " Error .*no such table: hosts.* The source hosts found no rows";
    // A different missing table is a critical error and ends the run with 1, even though the empty
    // source is named in the query.
    QTest::newRow("a mistyped table, the empty source named")
        << "SELECT name AS hosts FROM hots" << 1 << " CriticalError .*no such table: hots";
}

// The server answers, but the host has no children: the source finds no rows and writes no
// table. The pages' queries of it find none, which is no error of the run; any other failure
// of a statement is, also when it names the source.
void TstCommandLineExport::runWithoutRows()
{
    QFETCH(QString, query);
    QFETCH(int, exitCode);
    QFETCH(QString, line);
    const QString table = "SELECT name, Bytes_in, Bytes_out, Connections FROM hosts";
    // Two changes: the source path points at a host, and the page query becomes the row's.
    QVERIFY(writeVariant("quiet", { { "path=\"/Sales?Group/\"",
                                      "path=\"/Sales?Group/Files?Host/\"" },
                                    { table, query } }));
    const Run run = runProgram({ "--create-pdf", "--template=quiet.rdx",
                                 "--input-server=" + server.address(),
                                 "--input-day=2024-03-01" });
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    // The PDF exists, and its writing is logged, exactly when the run ends 0.
    QCOMPARE(QFile::exists(work->filePath("quiet.pdf")), exitCode == 0);
    QCOMPARE(logText().contains("Writing exported data to file: quiet.pdf"), exitCode == 0);
    QVERIFY2(logText().contains(QRegularExpression(line)), qPrintable(logText()));
}

void TstCommandLineExport::withoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    // --help prints the options list and ends with 1.
    QTest::newRow("help") << QStringList{ "--help" } << 1 << QString() << "\nOptions:\n"
                          << QString();
    QTest::newRow("pdf export") << (QStringList{ "--create-pdf" } + exportArguments()) << 0
                                << "host-traffic.pdf" << QString() << QString();
    QTest::newRow("csv export")
        << (QStringList{ "--create-csv", "--table=hosts" } + exportArguments()) << 0
        << "host-traffic.csv" << QString() << QString();
    // The window cannot be shown: a message and an end, never a window nobody sees.
    QTest::newRow("window") << QStringList() << 1 << QString() << QString()
                            << "No display is available for the window";
}

void TstCommandLineExport::withoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, file);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // Without display, for every row.
    const Run run = runProgram(arguments, false);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == exitCode, qPrintable(run.err));
    if (!file.isEmpty())
        QVERIFY(QFile::exists(work->filePath(file)));
    // An empty expectation passes any output, since every string starts with and contains the
    // empty string.
    QVERIFY2(run.out.startsWith(out), qPrintable(run.out));
    QVERIFY2(run.err.contains(err), qPrintable(run.err));
}

void TstCommandLineExport::runDatabasesAreIgnoredInTheCheckout_data()
{
    QTest::addColumn<QString>("path");
    // Each file a run may leave beside the example template in the source tree.
    QTest::newRow("database") << "examples/host-traffic.sqlite";
    QTest::newRow("write-ahead log") << "examples/host-traffic.sqlite-wal";
    QTest::newRow("shared memory") << "examples/host-traffic.sqlite-shm";
    QTest::newRow("journal") << "examples/host-traffic.sqlite-journal";
    QTest::newRow("lock of a run") << "examples/host-traffic.sqlite.lock";
}

void TstCommandLineExport::runDatabasesAreIgnoredInTheCheckout()
{
    QFETCH(QString, path);
    // The checkout's ignore rules in a repository of their own: the source tree need not be
    // a git checkout.
    QTemporaryDir repository;
    QVERIFY(repository.isValid());
    QVERIFY(QFile::copy(qEnvironmentVariable("CV_SOURCE_DIR") + "/.gitignore",
                        repository.filePath(".gitignore")));
    QProcess git;
    git.setWorkingDirectory(repository.path());
    // A fresh repository, so the only rules checked are those of the copied .gitignore.
    git.start("git", { "init", "-q" });
    QVERIFY(git.waitForFinished(30000));
    QCOMPARE(git.exitCode(), 0);
    // check-ignore -q exits 0 when the path is ignored and 1 when it is not; the file need not
    // exist.
    git.start("git", { "check-ignore", "-q", path });
    QVERIFY(git.waitForFinished(30000));
    QCOMPARE(git.exitCode(), 0);
}

void TstCommandLineExport::changedSystemKeyGetsNoLogIn_data()
{
    // A list, because the CSV mode also needs its table option.
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QString>("file");
    QTest::newRow("pdf") << QStringList{ "--create-pdf" } << "host-traffic.pdf";
    QTest::newRow("csv") << QStringList{ "--create-csv", "--table=hosts" } << "host-traffic.csv";
}

// Trust on first use from the command line: the first export learns the system's key from the
// fetcher it starts; a later export finds another server with another key on that address,
// and its fetcher, given the remembered key, sends that server no log-in.
void TstCommandLineExport::changedSystemKeyGetsNoLogIn()
{
    QFETCH(QStringList, mode);
    QFETCH(QString, file);
    // A server of this test's own, so the shared server and its key are untouched.
    const QString address = QStringLiteral("127.0.0.223");
    // Under the program's home, which runProgram sets to the work folder, so the file starts
    // absent in each test.
    const QString known = work->filePath(".Valmora/known_systems");

    TestServerProcess first(address);
    // The printed fingerprint lets the test compare it with what the program remembered.
    QVERIFY2(first.start({ "--seed=1", "--print-fingerprint" }),
             qPrintable(first.errorString()));
    Run run = runProgram(mode + exportArguments(address));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QVERIFY(QFile::exists(work->filePath(file)));
    // The first export has no remembered key, so no key option is logged.
    QVERIFY(!logText().contains("--server-key="));
    QVERIFY2(first.stop(), qPrintable(first.errorString()));
    {
        QFile keys(known);
        QVERIFY(keys.open(QIODevice::ReadOnly));
        // The remembered entry is the address, a space and the fingerprint, as the file's last
        // line.
        const QByteArray line = address.toLatin1() + ' ' + first.fingerprint().toLatin1() + '\n';
        QVERIFY2(keys.readAll().endsWith(line), qPrintable(known));
        struct stat info;
        QCOMPARE(stat(QFile::encodeName(known).constData(), &info), 0);
        // Only the owner may read or write the remembered keys.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    // Removed so that the second run's missing file and its log belong to it alone.
    QVERIFY(QFile::remove(work->filePath(file)));
    QVERIFY(QFile::remove(work->filePath("run.log")));
    const QString frames = work->filePath("frames.log");
    TestServerProcess second(address);
    // Seed 2 gives the second server another key; its frame log records what it received.
    QVERIFY2(second.start({ "--seed=2", "--print-fingerprint", "--frame-log=" + frames }),
             qPrintable(second.errorString()));
    run = runProgram(mode + exportArguments(address));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QVERIFY(!QFile::exists(work->filePath(file)));
    const QString log = logText();
    // The second run hands the remembered key to its fetcher, visible in the logged command line.
    QVERIFY2(log.contains("--server-key=" + first.fingerprint()), qPrintable(log));
    const QString message = "The key of system " + address + " is not the one remembered for "
                            "it: remembered " + first.fingerprint() + ", offered "
                            + second.fingerprint() + ". No log-in was sent. If the system's key "
                            "was changed on purpose, remove the line of " + address + " from "
                            + known + ".";
    // The message names both keys and the line of the known systems file to remove.
    QVERIFY2(log.contains(message), qPrintable(log));
    QVERIFY2(second.stop(), qPrintable(second.errorString()));
    QFile frameLog(frames);
    QVERIFY(frameLog.open(QIODevice::ReadOnly));
    const QByteArray received = frameLog.readAll();
    // The fetcher connected, but sent no AUTH frame to the server with the other key.
    QVERIFY2(received.contains("#1 connect "), received.constData());
    QVERIFY2(!received.contains(" AUTH "), received.constData());
}

void TstCommandLineExport::incompleteRunWritesNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("scenario");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("error");

    // The example's path, the text most rows replace.
    const QString path = "path=\"/Sales?Group/\"";
    const QString lab = "Simulated failure for \"/Lab?Group/\"";
    // The server refuses the group Lab; Sales it answers.
    const QStringList refuseLab{ "--scenario=fail-path=/Lab?Group/" };
    // The source now asks for the refused group only.
    QTest::newRow("pdf, source refused")
        << "--create-pdf" << "127.0.0.120" << refuseLab << path << "path=\"/Lab?Group/\""
        << lab;
    // Sales is answered and Lab refused, so the run holds only part of its data.
    QTest::newRow("csv, one path of two refused")
        << "--create-csv" << "127.0.0.120" << refuseLab << path
        << "path=\"/Sales?Group/;/Lab?Group/\"" << lab;
    // This server's scenario corrupts the replies; the path stays as it is.
    QTest::newRow("pdf, reply unreadable")
        << "--create-pdf" << "127.0.0.122" << QStringList{ "--scenario=corrupt-data=name-cut" }
        << path << path << "cannot be read";
    // The path stays on Sales, so the refused group is never asked for; the page query names a
    // column the table lacks.
    QTest::newRow("pdf, page query fails")
        << "--create-pdf" << "127.0.0.120" << refuseLab << "FROM hosts WHERE Connections"
        << "FROM hosts WHERE Sessions" << "no such column: Sessions";
}

// A run that lost part of its data, or reported an error, writes no file and ends with 1;
// the log names what failed.
void TstCommandLineExport::incompleteRunWritesNothing()
{
    QFETCH(QString, mode);
    QFETCH(QString, address);
    QFETCH(QStringList, scenario);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, error);
    // Each row starts its own server on its own address with its scenario.
    TestServerProcess failing(address);
    QVERIFY2(failing.start(QStringList{ "--seed=1" } + scenario),
             qPrintable(failing.errorString()));
    QVERIFY(writeVariant("incomplete", { { before, after } }));
    const Run run = runProgram({ mode, "--template=incomplete.rdx", "--table=hosts",
                                 "--input-server=" + address, "--input-day=2024-03-01" });
    // The stop's result is checked right after the run, so a server that ended under its scenario
    // fails the row.
    QVERIFY2(failing.stop(), qPrintable(failing.errorString()));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QDir(work->path()).entryList({ "*.pdf", "*.csv" }, QDir::Files), QStringList());
    const QString log = logText();
    const QRegularExpression errorLine(" CriticalError .*" + QRegularExpression::escape(error));
    QVERIFY2(log.contains(errorLine), qPrintable(log));
    // The log states that no file is written, besides naming the failure.
    QVERIFY2(log.contains("no file is written."), qPrintable(log));
    QVERIFY(!log.contains("Writing exported data to file"));
    QVERIFY(log.contains("Exited main event loop."));
}

void TstCommandLineExport::templateThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "no-such-template.rdx" << "No such file or directory";
    // The folder made by the test function has this name.
    QTest::newRow("a folder") << "folder.rdx" << "is a directory";
}

// The export ends 1 and its log says which template could not be opened and why.
void TstCommandLineExport::templateThatCannotBeOpened()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    // Made for both rows; only the second names it as the template.
    QVERIFY(QDir(work->path()).mkdir("folder.rdx"));
    const Run run = runProgram({ "--create-pdf", "--template=" + name });
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QDir(work->path()).entryList({ "*.pdf" }, QDir::Files), QStringList());
    const QString log = logText();
    // The template's name, escaped, then the reason anywhere after aborting; only the log's last
    // 1500 characters are printed on failure.
    QVERIFY2(log.contains(QRegularExpression(
                 " CriticalError Unable to open local template file "
                 + QRegularExpression::escape(name) + ", aborting: .*" + reason)),
             qPrintable(log.right(1500)));
}

void TstCommandLineExport::inputThatTheTemplateLacks_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");
    // Input options are matched by exact name: both a typo and a change of case are refused.
    QTest::newRow("pdf, --input-dya for day")
        << QStringList{ "--create-pdf", "--input-dya=2024-03-02" }
        << "--input-dya names no input of the template (its inputs: server, day).";
    QTest::newRow("csv, --input-Day")
        << QStringList{ "--create-csv", "--table=hosts", "--input-Day=2024-03-02" }
        << "--input-Day names no input of the template (its inputs: server, day).";
}

// A mistyped input is no report of the default value: the export ends 1 before it fetches,
// naming the option and the template's inputs, and writes nothing.
void TstCommandLineExport::inputThatTheTemplateLacks()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    // The row's option comes before the valid inputs, so all of the template's inputs are also
    // given.
    const Run run = runProgram(arguments + exportArguments());
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(QDir(work->path()).entryList({ "*.pdf", "*.csv" }, QDir::Files), QStringList());
    const QString log = logText();
    // At CriticalError, so that the default log level shows why.
    QVERIFY2(log.contains("CriticalError Loading template failed: " + reason),
             qPrintable(log.right(1500)));
    QVERIFY(log.contains("Template processing aborted, no file is written."));
    // The log shows no program started.
    QVERIFY(!log.contains("Starting program: "));
    // Nor was a run database made beside the template.
    QVERIFY(!QFile::exists(work->filePath("host-traffic.sqlite")));
}

// A test main without a GUI application, so the test itself needs no display.
QTEST_GUILESS_MAIN(TstCommandLineExport)
#include "tst_commandlineexport.moc"
