/*
 * Tests run the tallyscope program as a child process to export one table to CSV while its run
 * database lives on a PostgreSQL server reached over ODBC. The test keeps a second connection of
 * its own to inspect what the run left there. initTestCase starts the test server and opens that
 * connection. init and cleanup drop every table in ownTables and give each test a fresh work
 * folder. Each test writes a template into that folder, calls runExport, and then checks the exit
 * code, the CSV, the log, and the server tables through rowCount, nullParentCount, constraintKinds
 * and the tableLines and csvLines helpers.
 */
#include "tablelines.h"
#include "tallyscopeprocess.h"
#include "testserverprocess.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The program `tallyscope` exporting a table from a run database on PostgreSQL (the server of
// the ctest fixture "postgres", reached through unixODBC), fetched by the real fetcher151
// against cvdb-testserver on 127.0.0.159, with a template's default settings: without
// dbnullstr the fetcher writes NULL where the server sends no text, in key columns too.
class TstCommandLineExportOdbc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void exampleOnAServerDatabase();
    void everyKeyedKind_data();
    void everyKeyedKind();
    void csvNames_data();
    void csvNames();

private:
    typedef TallyscopeRun Run;
    QString connection() const;
    Run runExport(const QString &templateName, const QString &table,
                  const QStringList &more = QStringList());
    // The example on the server database as host-traffic.rdx, its source named sourceId and
    // the given files element before its sources.
    bool writeExample(const QString &sourceId, const QString &files);
    // The rows of the table and the kinds of its constraints, through the test's own
    // connection to the server.
    int rowCount(const QString &table);
    int nullParentCount(const QString &table);
    QStringList constraintKinds(const QString &table);
    void dropTables();

    // The fetcher is sent to this server through --input-server; initTestCase starts it with
    // --seed=1 and cleanupTestCase stops it.
    TestServerProcess server{ QStringLiteral("127.0.0.159") };
    // Replaced in init for every test function and data row, so each run gets its own HOME, log,
    // template and CSV, and nothing is carried over.
    std::unique_ptr<QTemporaryDir> work;
    // The connection named "check" is opened in initTestCase and removed in cleanupTestCase. It is
    // separate from tallyscope's own connection and is used only to count, inspect and drop
    // tables.
    QSqlDatabase db;
};

namespace {

// The tables this test makes in the shared database.
const QStringList ownTables = { "cle_hosts", "cle_list", "cle_recursive", "cle_item",
                                "cle_merged", "cle_graph", "cle_totals", "cle_subcountlist",
                                "cle_subcountgraph", "cle_subcount", "cle_duration",
                                "cle_subitemlist", "cle_subitem", "cle_notes",
                                "\"cle notes\"", "cle_cases" };

} // namespace

// The ODBC connection string is built from the DSN, user and password that the ctest fixture
// exports. It is spliced into each template's database attribute, so the tallyscope run opens the
// same server database that db reads.
QString TstCommandLineExportOdbc::connection() const
{
    return QStringLiteral("%1;UID=%2;PWD=%3")
        .arg(qEnvironmentVariable("CV_PG_DSN"), qEnvironmentVariable("CV_PG_USER"),
             qEnvironmentVariable("CV_PG_PASSWORD"));
}

void TstCommandLineExportOdbc::initTestCase()
{
    // Without CV_PG_DSN there is no server to test against, so the case stops here rather than
    // failing every test on an unopened connection.
    QVERIFY2(!qEnvironmentVariable("CV_PG_DSN").isEmpty(),
             "run under ctest: the server comes from the fixture postgres");
    QVERIFY2(server.start({ QStringLiteral("--seed=1") }), qPrintable(server.errorString()));
    // A named connection leaves Qt's default connection untouched; because of that name,
    // cleanupTestCase must release db before removeDatabase.
    db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), QStringLiteral("check"));
    db.setDatabaseName(qEnvironmentVariable("CV_PG_DSN"));
    db.setUserName(qEnvironmentVariable("CV_PG_USER"));
    db.setPassword(qEnvironmentVariable("CV_PG_PASSWORD"));
    QVERIFY2(db.open(), qPrintable(db.lastError().text()));
}

void TstCommandLineExportOdbc::cleanupTestCase()
{
    dropTables();
    db.close();
    // Assigning an empty QSqlDatabase releases this handle, which removeDatabase needs so that it
    // is not still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    QVERIFY2(server.stop(), qPrintable(server.errorString()));
}

void TstCommandLineExportOdbc::init()
{
    // Tables are dropped before each test as well as after it. Tables left by an aborted earlier
    // run therefore cannot add rows to this run's counts or collide with its CREATE TABLE.
    dropTables();
    work.reset(new QTemporaryDir);
    QVERIFY(work->isValid());
}

void TstCommandLineExportOdbc::cleanup()
{
    dropTables();
}

void TstCommandLineExportOdbc::dropTables()
{
    // DROP TABLE IF EXISTS makes an absent table no error, and the result is ignored. The list
    // holds "cle notes" already quoted because the name contains a blank.
    for (const QString &table : ownTables)
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS ") + table);
}

// Runs tallyscope with both HOME and the current folder set to the work folder, so the bare
// template name resolves there and the CSV appears beside it under the template's base name. Extra
// arguments such as --columns follow the fixed four. The call blocks up to 180000 ms.
TstCommandLineExportOdbc::Run TstCommandLineExportOdbc::runExport(const QString &templateName,
                                                                  const QString &table,
                                                                  const QStringList &more)
{
    QProcess process;
    TallyscopeStart start;
    start.home = start.directory = work->path();
    start.log = work->filePath("run.log");
    const QStringList arguments = { "--create-csv", "--template=" + templateName,
                                    "--table=" + table, "--input-server=" + server.address() };
    startTallyscope(&process, arguments + more, start);
    return finishTallyscope(&process, 180000);
}

int TstCommandLineExportOdbc::rowCount(const QString &table)
{
    QSqlQuery query(db);
    // Returns -1 when the table is missing or the query fails; no QCOMPARE against a real count
    // matches -1. The name is spliced into the SQL unquoted, so only the test's own names are
    // passed.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM ") + table) || !query.next())
        return -1;
    return query.value(0).toInt();
}

int TstCommandLineExportOdbc::nullParentCount(const QString &table)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE parent IS NULL").arg(table))
        || !query.next())
        return -1;
    return query.value(0).toInt();
}

QStringList TstCommandLineExportOdbc::constraintKinds(const QString &table)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT constraint_type FROM "
                                 "information_schema.table_constraints "
                                 "WHERE table_name = ? ORDER BY constraint_type"));
    query.addBindValue(table);
    QStringList kinds;
    // On failure the driver's message becomes the only element, so a QCOMPARE against {"UNIQUE"}
    // fails and shows that text. table_name is matched exactly, so the stored lower-case name must
    // be passed.
    if (!query.exec())
        return { query.lastError().text() };
    while (query.next())
        kinds << query.value(0).toString();
    return kinds;
}

// The example with the data source added (and its table renamed, to keep to a table of this
// test's own): its plain list has no parent.
void TstCommandLineExportOdbc::exampleOnAServerDatabase()
{
    // CV_SOURCE_DIR points at the source tree, which holds the shipped example template.
    QFile example(qEnvironmentVariable("CV_SOURCE_DIR") + "/examples/host-traffic.rdx");
    QVERIFY(example.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(example.readAll());
    // Adding databasetype and database right after this opening tag moves the example's run
    // database onto the server.
    const QString root = QStringLiteral("<corvanetemplate minclientversion=\"1.2\"");
    QVERIFY(text.contains(root));
    text.replace(root, root + QStringLiteral(" databasetype=\"odbc\" database=\"%1\"")
                                  .arg(connection()));
    // The word boundaries rename hosts only where it stands as a whole word, so host-traffic stays
    // unchanged. The renamed table cle_hosts is in ownTables and is dropped between tests.
    text.replace(QRegularExpression(QStringLiteral("\\bhosts\\b")), QStringLiteral("cle_hosts"));
    QFile variant(work->filePath("host-traffic.rdx"));
    QVERIFY(variant.open(QIODevice::WriteOnly));
    variant.write(text.toUtf8());
    variant.close();

    const Run run = runExport(QStringLiteral("host-traffic.rdx"), QStringLiteral("cle_hosts"));
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QFile csv(work->filePath("host-traffic.csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString rows = QString::fromUtf8(csv.readAll());
    for (const char *host : { "Files", "Mail", "Shop", "Web" })
        QVERIFY2(rows.contains(QLatin1String(host)), qPrintable(rows));
    QCOMPARE(rowCount(QStringLiteral("cle_hosts")), 4);
    // All 4 rows have a NULL parent. The plain list has no parent, and without dbnullstr the
    // fetcher writes NULL there.
    QCOMPARE(nullParentCount(QStringLiteral("cle_hosts")), 4);
    // A UNIQUE constraint and no primary key: PostgreSQL refuses NULL in primary-key columns, and
    // the parent column holds NULL.
    QCOMPARE(constraintKinds(QStringLiteral("cle_hosts")), QStringList({ "UNIQUE" }));
}

void TstCommandLineExportOdbc::everyKeyedKind_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("children");

    // The trailing blank lets the next attribute be appended straight after it.
    const QString day = QStringLiteral("interval=\"day,2024-03-01\" ");
    QTest::newRow("list") << "cle_list" << "type=\"list\" " + day + "path=\"/Lab?Group/\""
                          << QString();
    QTest::newRow("recursivelist")
        << "cle_recursive"
        << "type=\"recursivelist\" " + day + "path=\"/Lab?Group/\" depth=\"2\"" << QString();
    QTest::newRow("item") << "cle_item" << "type=\"item\" " + day + "path=\"/Lab?Group/*?Host/\""
                          << QString();
    // mergedlist gives its paths as child elements, which fill the children column. Every other
    // row passes a null QString, which arg inserts as nothing.
    QTest::newRow("mergedlist") << "cle_merged" << "type=\"mergedlist\" " + day + "operand=\"and\""
                                << "<path>/Sales?Group/Web?Host/</path>"
                                   "<path>/Sales?Group/Mail?Host/</path>";
    QTest::newRow("graph")
        << "cle_graph"
        << "type=\"graph\" " + day + "numvalues=\"24\" path=\"/Sales?Group/Web?Host/\""
        << QString();
    // totalsgraph is the one row that uses a week interval with its own start, instead of the
    // shared day.
    QTest::newRow("totalsgraph")
        << "cle_totals"
        << "type=\"totalsgraph\" interval=\"week,2024-03-04\" path=\"/Sales?Group/Web?Host/\""
        << QString();
    QTest::newRow("subscribercountlist")
        << "cle_subcountlist"
        << "type=\"subscribercountlist\" " + day + "path=\"/Subscribers?Group/\"" << QString();
    QTest::newRow("subscribercountgraph")
        << "cle_subcountgraph"
        << "type=\"subscribercountgraph\" " + day
               + "numvalues=\"24\" path=\"/Subscribers?Group/alice?Subscriber/\""
        << QString();
    QTest::newRow("subscribercount")
        << "cle_subcount"
        << "type=\"subscribercount\" " + day + "path=\"/Subscribers?Group/\"" << QString();
    QTest::newRow("durationlist")
        << "cle_duration"
        << "type=\"durationlist\" " + day + "path=\"/Sales?Group/Web?Host/\"" << QString();
    QTest::newRow("subitemcountlist")
        << "cle_subitemlist"
        << "type=\"subitemcountlist\" " + day + "path=\"/Sales?Group/\"" << QString();
    // Two paths in one attribute, separated by a semicolon.
    QTest::newRow("subitemcount")
        << "cle_subitem"
        << "type=\"subitemcount\" " + day + "path=\"/Sales?Group/;/Lab?Group/\"" << QString();
}

// A source of every kind that has a key, in a template of its own on the server database,
// its texts the server does not send NULL: the export ends well, and the table keeps its
// rows under a key of the same columns.
void TstCommandLineExportOdbc::everyKeyedKind()
{
    QFETCH(QString, table);
    QFETCH(QString, attributes);
    QFETCH(QString, children);

    QFile file(work->filePath("kind.rdx"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A minimal template: one text input filled by --input-server, one login, one server, a single
    // source built from the row's id and attributes, and an empty book. The placeholders %1 to %4
    // are filled in order by the multi-argument arg.
    file.write(QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<corvanetemplate minclientversion=\"1.2\" databasetype=\"odbc\" "
                   "database=\"%1\">\n"
                   "  <inputs><input id=\"server\" type=\"text\" label=\"Server\"/></inputs>\n"
                   "  <logins><login id=\"demo\" username=\"tester\" password=\"tallyscope\"/>"
                   "</logins>\n"
                   "  <servers><server id=\"stats\" address=\"$server\" login=\"demo\" "
                   "version=\"15.1\"/></servers>\n"
                   "  <sources><source id=\"%2\" server=\"stats\" %3>%4</source></sources>\n"
                   "  <book/>\n"
                   "</corvanetemplate>\n")
                   .arg(connection(), table, attributes, children)
                   .toUtf8());
    file.close();

    const Run run = runExport(QStringLiteral("kind.rdx"), table);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // The CSV takes its name from kind.rdx.
    QVERIFY(QFile::exists(work->filePath("kind.csv")));
    // A positive count shows the export also wrote its rows into the server table, not only into
    // the file.
    QVERIFY(rowCount(table) > 0);
    QCOMPARE(constraintKinds(table), QStringList({ "UNIQUE" }));
}

// Edits the example like exampleOnAServerDatabase does, but reports problems by returning false so
// that csvNames can QVERIFY the call. It also inserts the files element, so the CSV imports become
// tables beside the source. It returns true only when some bytes were written, and the file is
// closed when variant leaves scope.
bool TstCommandLineExportOdbc::writeExample(const QString &sourceId, const QString &files)
{
    QFile example(qEnvironmentVariable("CV_SOURCE_DIR") + "/examples/host-traffic.rdx");
    if (!example.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(example.readAll());
    const QString root = QStringLiteral("<corvanetemplate minclientversion=\"1.2\"");
    const QString sources = QStringLiteral("  <sources>");
    if (!text.contains(root) || !text.contains(sources))
        return false;
    text.replace(root, root + QStringLiteral(" databasetype=\"odbc\" database=\"%1\"")
                                  .arg(connection()));
    text.replace(QRegularExpression(QStringLiteral("\\bhosts\\b")), sourceId);
    // The files element goes on its own line directly before "  <sources>".
    text.replace(sources, files + QLatin1Char('\n') + sources);
    QFile variant(work->filePath("host-traffic.rdx"));
    return variant.open(QIODevice::WriteOnly) && variant.write(text.toUtf8()) > 0;
}

// Each row gives a source id, the --table value and the --columns value, followed by the expected
// outcome. A non-null listedTable and listedColumns mean the server's rows under those names must
// equal the CSV; an empty listedColumns means no column list. A null listedTable means a refusal
// whose text must appear in the single CriticalError line.
void TstCommandLineExportOdbc::csvNames_data()
{
    QTest::addColumn<QString>("sourceId");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    // The names as the run database lists them, whose rows the file must hold; none when the
    // names are refused, with the log's line that says why.
    QTest::addColumn<QString>("listedTable");
    QTest::addColumn<QStringList>("listedColumns");
    QTest::addColumn<QString>("refusal");

    // The fetcher makes its table under a bare name, which PostgreSQL folds to lower case,
    // and its columns in lower case.
    const QStringList nameBytes = { "name", "bytes_in" };
    QTest::newRow("fetcher's column as the template names it")
        << "cle_hosts" << "cle_hosts" << "name,Bytes_in" << "cle_hosts" << nameBytes
        << QString();
    QTest::newRow("fetcher's columns in capitals")
        << "cle_hosts" << "cle_hosts" << "NAME, BYTES_IN" << "cle_hosts" << nameBytes
        << QString();
    QTest::newRow("fetcher's column in lower case")
        << "cle_hosts" << "cle_hosts" << "name,bytes_in" << "cle_hosts" << nameBytes
        << QString();
    // The source Cle_Hosts is created under a bare name, which PostgreSQL folds to cle_hosts, so
    // the listed name stays lower case.
    QTest::newRow("source Cle_Hosts as Cle_Hosts")
        << "Cle_Hosts" << "Cle_Hosts" << "name,Bytes_in" << "cle_hosts" << nameBytes
        << QString();
    QTest::newRow("source Cle_Hosts as CLE_HOSTS, all columns")
        << "Cle_Hosts" << "CLE_HOSTS" << QString() << "cle_hosts" << QStringList() << QString();

    // A CSV file's header makes quoted names, kept as they are.
    QTest::newRow("import's Owner as Owner")
        << "cle_hosts" << "cle_notes" << "Owner" << "cle_notes" << QStringList{ "Owner" }
        << QString();
    QTest::newRow("import's Owner as owner")
        << "cle_hosts" << "cle_notes" << "owner" << "cle_notes" << QStringList{ "Owner" }
        << QString();
    QTest::newRow("import's Owner as OWNER, its table in capitals")
        << "cle_hosts" << "CLE_NOTES" << "OWNER" << "cle_notes" << QStringList{ "Owner" }
        << QString();
    // cle_notes has only one column spelled Größe in any case, so each spelling in the following
    // rows reaches it. Uppercasing keeps ß as ß in GRÖßE.
    QTest::newRow("import's Größe as Größe")
        << "cle_hosts" << "cle_notes" << "Größe,Owner" << "cle_notes"
        << QStringList{ "Größe", "Owner" } << QString();
    QTest::newRow("import's Größe as GRÖßE")
        << "cle_hosts" << "cle_notes" << "GRÖßE" << "cle_notes" << QStringList{ "Größe" }
        << QString();
    QTest::newRow("import's Größe as größe")
        << "cle_hosts" << "cle_notes" << "größe" << "cle_notes" << QStringList{ "Größe" }
        << QString();
    // A keyword left bare would be the name of the database's user.
    QTest::newRow("keyword column user")
        << "cle_hosts" << "cle_notes" << "user,Owner" << "cle_notes"
        << QStringList{ "user", "Owner" } << QString();
    QTest::newRow("table and column with a blank")
        << "cle_hosts" << "cle notes" << "host name" << "cle notes"
        << QStringList{ "host name" } << QString();
    QTest::newRow("table and column with a blank in capitals")
        << "cle_hosts" << "CLE NOTES" << "HOST NAME" << "cle notes"
        << QStringList{ "host name" } << QString();

    // Two columns whose names differ only in case: each is named by its own spelling alone.
    QTest::newRow("Owner beside owner as Owner")
        << "cle_hosts" << "cle_cases" << "Owner" << "cle_cases" << QStringList{ "Owner" }
        << QString();
    QTest::newRow("Owner beside owner as owner")
        << "cle_hosts" << "cle_cases" << "owner" << "cle_cases" << QStringList{ "owner" }
        << QString();
    // OWNER matches both Owner and owner without regard to case, and neither exactly, so it is
    // refused and both names are listed.
    QTest::newRow("Owner beside owner as OWNER")
        << "cle_hosts" << "cle_cases" << "OWNER" << QString() << QStringList()
        << "Table cle_cases has no column OWNER (only in another case: Owner, owner)";

    // Names carrying a quote or the text of further statements are refused as unknown names, with
    // the start of the column or table list after them.
    QTest::newRow("column with a double quote")
        << "cle_hosts" << "cle_hosts" << "name,bytes_in\"" << QString() << QStringList()
        << "Table cle_hosts has no column bytes_in\" (its columns: ";
    QTest::newRow("column that ends the statement")
        << "cle_hosts" << "cle_hosts" << "name FROM cle_hosts; DROP TABLE cle_hosts; --"
        << QString() << QStringList()
        << "Table cle_hosts has no column name FROM cle_hosts; DROP TABLE cle_hosts; -- (";
    QTest::newRow("table that ends the statement")
        << "cle_hosts" << "cle_hosts; DROP TABLE cle_hosts; --" << QString() << QString()
        << QStringList() << "The run database has no table cle_hosts; DROP TABLE cle_hosts; -- (";
}

// The table and columns of a CSV export on a server database named in any case: the export
// writes the columns the database lists under those names and refuses a name that means none
// or several; no name is more than a name.
void TstCommandLineExportOdbc::csvNames()
{
    QFETCH(QString, sourceId);
    QFETCH(QString, table);
    QFETCH(QString, columns);
    QFETCH(QString, listedTable);
    QFETCH(QStringList, listedColumns);
    QFETCH(QString, refusal);
    const QList<QPair<const char *, QByteArray>> files = {
        { "notes.csv", "user,Owner,Größe\nann,Ann,10\nbob,Bob,20\n" },
        { "blank.csv", "host name\nWeb\nMail\n" },
        { "cases.csv", "Owner,owner\nAnn,ann\nBob,bob\n" },
    };
    for (const auto &file : files) {
        QFile csv(work->filePath(file.first));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write(file.second);
    }
    QVERIFY(writeExample(sourceId,
                         "  <files><file type=\"csv\" header=\"true\" path=\"notes.csv\" "
                         "tablename=\"cle_notes\"/><file type=\"csv\" header=\"true\" "
                         "path=\"blank.csv\" tablename=\"cle notes\"/><file type=\"csv\" "
                         "header=\"true\" path=\"cases.csv\" tablename=\"cle_cases\"/></files>"));

    QStringList more;
    // A null columns value leaves --columns out; an empty but non-null value would still pass the
    // option.
    if (!columns.isNull())
        more << "--columns=" + columns;
    const Run run = runExport(QStringLiteral("host-traffic.rdx"), table, more);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    // A null listedTable marks a row that must be refused with exit code 1.
    const int exitCode = listedTable.isNull() ? 1 : 0;
    QFile log(work->filePath("run.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // Only CriticalError lines are kept. The list serves as the failure message and also as the
    // check that exactly one refusal was logged.
    const QStringList errors =
        QString::fromUtf8(log.readAll()).split('\n').filter(QStringLiteral(" CriticalError "));
    QVERIFY2(run.exitCode == exitCode, qPrintable(errors.join('\n')));
    const QString csv = work->filePath("host-traffic.csv");
    // The CSV must exist exactly when the export succeeds; a refused run leaves none.
    QCOMPARE(QFile::exists(csv), exitCode == 0);
    if (exitCode == 0) {
        const QStringList wanted = tableLines(db, listedTable, listedColumns);
        QVERIFY(!wanted.isEmpty());
        QCOMPARE(csvLines(csv), wanted);
    } else {
        QVERIFY2(errors.size() == 1 && errors.first().contains(refusal),
                 qPrintable(errors.join('\n')));
    }
    // Whatever the names held, the run's tables are all there.
    QCOMPARE(rowCount(QStringLiteral("cle_hosts")), 4);
    QCOMPARE(rowCount(QStringLiteral("cle_cases")), 2);
}

QTEST_GUILESS_MAIN(TstCommandLineExportOdbc)
#include "tst_commandlineexport_odbc.moc"
