#include "databaseaccess.h"
#include "queryerrorlog.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

// The database access through unixODBC: a PostgreSQL server started for the tests (data source
// CV_PG_DSN) and the SQLite ODBC driver.
class TstDatabaseAccessOdbc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void opensTheDataSource();
    void batchWritesBoundRows();
    void rowsWriteBoundRows();
    void rowsReadAsText();
    void transactionsAreSeenByOtherConnections();
    void failedStatementCarriesPrefixAndLocation();
    void refusedPasswordIsNotShown();
    void connectionStringSecretsAreMasked_data();
    void connectionStringSecretsAreMasked();
    void sqliteDriverWritesTheFile();
    void odbcAndSqliteSideBySide();

private:
    void openServer(CV::DatabaseAccess *db);
    int countRows(const QString &table);

    QString dsn;
    QString user;
    QString password;
    QTemporaryDir dir;
};

void TstDatabaseAccessOdbc::initTestCase()
{
    dsn = qEnvironmentVariable("CV_PG_DSN");
    user = qEnvironmentVariable("CV_PG_USER");
    password = qEnvironmentVariable("CV_PG_PASSWORD");
    QVERIFY2(!dsn.isEmpty() && !password.isEmpty(), "run under ctest: the server comes from "
                                                   "the fixture postgres");
    QVERIFY(dir.isValid());
    // Tables of this test only, left over from nothing: the fixture makes a fresh server.
    CV::DatabaseAccess db;
    openServer(&db);
    db.executeQuery("CREATE TABLE dba_rows (id INTEGER, name VARCHAR(200))");
    db.executeQuery("CREATE TABLE dba_tx (v INTEGER)");
    db.executeQuery("CREATE TABLE dba_many (id INTEGER, name VARCHAR(200), v DOUBLE PRECISION)");
    QVERIFY(!db.hasError());
}

void TstDatabaseAccessOdbc::cleanupTestCase()
{
    CV::DatabaseAccess db;
    openServer(&db);
    db.executeQuery("DROP TABLE dba_rows");
    db.executeQuery("DROP TABLE dba_tx");
    db.executeQuery("DROP TABLE dba_many");
}

void TstDatabaseAccessOdbc::openServer(CV::DatabaseAccess *db)
{
    db->setDriver(CV::DatabaseAccess::ODBC);
    QVERIFY(!db->hasError());
    QueryErrorLog errors(db);
    db->open(dsn, user, password);
    QVERIFY2(!db->hasError(), errors.count() ? qPrintable(errors.last().text) : "");
}

int TstDatabaseAccessOdbc::countRows(const QString &table)
{
    CV::DatabaseAccess reader;
    openServer(&reader);
    if (!CV::DatabaseAccess::isValidIdentifier(table))
        return -1;
    reader.executeQuery("SELECT count(*) FROM " + table);
    return reader.next() ? reader.record().value(0).toInt() : -1;
}

void TstDatabaseAccessOdbc::opensTheDataSource()
{
    CV::DatabaseAccess db;
    openServer(&db);
    db.executeQuery("SELECT current_user, current_database()");
    QVERIFY(!db.hasError());
    QVERIFY(db.next());
    QCOMPARE(db.record().value(0).toString(), user);
    QCOMPARE(db.record().value(1).toString(), qEnvironmentVariable("CV_PG_DATABASE"));
    QVERIFY(db.tables().contains("dba_rows"));
}

void TstDatabaseAccessOdbc::batchWritesBoundRows()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openServer(&db);
    const QSourceLocation where(QUrl("file:///templates/odbc.rdx"), 4, 2);
    QVERIFY(db.prepareQuery("INSERT INTO dba_rows (id, name) VALUES (?, ?)", where));
    db.addBindValue(QVariantList{1, 2, 3});
    db.addBindValue(QVariantList{QString("it's"), QString::fromUtf8("Zürich ☃"),
                                 QString("x'); DROP TABLE dba_rows; --")});
    QVERIFY(db.executeBatch());
    QVERIFY2(!db.hasError(), errors.count() ? qPrintable(errors.last().text) : "");

    db.executeQuery("SELECT id, name FROM dba_rows ORDER BY id");
    QStringList rows;
    while (db.next())
        rows << db.record().value(0).toString() + "|" + db.record().value(1).toString();
    QCOMPARE(rows, (QStringList{"1|it's", QString::fromUtf8("2|Zürich ☃"),
                                "3|x'); DROP TABLE dba_rows; --"}));
}

void TstDatabaseAccessOdbc::rowsWriteBoundRows()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openServer(&db);
    QVERIFY(db.prepareQuery("INSERT INTO dba_many (id, name, v) VALUES (?, ?, ?)"));
    QVERIFY(db.executeRows({ 1, QString("it's"), 1.5, 2, QString::fromUtf8("Zürich ☃"),
                             QVariant(QVariant::Double), 3, QVariant(QVariant::String),
                             qint64(1) << 40 },
                           3));
    QVERIFY2(!db.hasError(), errors.count() ? qPrintable(errors.last().text) : "");

    db.executeQuery("SELECT id, name, v FROM dba_many ORDER BY id");
    QStringList rows;
    while (db.next()) {
        const QSqlRecord record = db.record();
        rows << QStringLiteral("%1|%2|%3").arg(record.value(0).toString(),
                                               record.isNull(1) ? "<null>"
                                                                : record.value(1).toString(),
                                               record.isNull(2) ? "<null>"
                                                                : record.value(2).toString());
    }
    QCOMPARE(rows, (QStringList{ "1|it's|1.5", QString::fromUtf8("2|Zürich ☃|<null>"),
                                 "3|<null>|1099511627776" }));
}

void TstDatabaseAccessOdbc::rowsReadAsText()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openServer(&db);
    const QString select = QString::fromUtf8(
        "SELECT 1 AS id, 'a, \"b\"' AS name, NULL::text AS note, 0.1::float8 AS v "
        "UNION ALL SELECT 2, 'Zürich ☃', 'x', 1e21::float8 ORDER BY id");
    db.executeQuery(select);
    QList<QByteArray> expected;
    while (db.next()) {
        for (int i = 0; i < 4; ++i)
            expected << db.record().value(i).toString().toUtf8();
    }
    QCOMPARE(expected.size(), 8);

    db.executeQuery(select, QSourceLocation(), CV::DatabaseAccess::ForwardOnly);
    QByteArray texts;
    QVector<int> ends;
    QList<QByteArray> read;
    while (db.nextAsText(&texts, &ends)) {
        int start = 0;
        for (int end : qAsConst(ends)) {
            read << texts.mid(start, end - start);
            start = end;
        }
    }
    QVERIFY2(!db.hasError(), errors.count() ? qPrintable(errors.last().text) : "");
    QCOMPARE(read, expected);
}

void TstDatabaseAccessOdbc::transactionsAreSeenByOtherConnections()
{
    CV::DatabaseAccess db;
    openServer(&db);
    db.transaction();
    db.executeQuery("INSERT INTO dba_tx VALUES (1)");
    QVERIFY(!db.hasError());
    QCOMPARE(countRows("dba_tx"), 0);
    QVERIFY(db.rollback());
    QCOMPARE(countRows("dba_tx"), 0);

    db.transaction();
    QVERIFY(db.prepareQuery("INSERT INTO dba_tx VALUES (?)"));
    db.addBindValue(QVariantList{2, 3, 4});
    QVERIFY(db.executeBatch());
    QCOMPARE(countRows("dba_tx"), 0);
    QVERIFY(db.commit());
    QCOMPARE(countRows("dba_tx"), 3);
}

void TstDatabaseAccessOdbc::failedStatementCarriesPrefixAndLocation()
{
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    openServer(&db);
    db.setErrorPrefix("Unable to select data for CSV export.");
    const QSourceLocation where(QUrl("file:///templates/odbc.rdx"), 21, 3);
    db.executeQuery("SELECT * FROM dba_missing", where);
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.last().text,
             "Unable to select data for CSV export." + errors.last().queryErrorText);
    QVERIFY2(errors.last().text.contains("dba_missing"), qPrintable(errors.last().text));
    QCOMPARE(errors.last().location, where);
}

void TstDatabaseAccessOdbc::refusedPasswordIsNotShown()
{
    const QString wrong = QStringLiteral("Wr0ngSecret");
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    db.setDriver(CV::DatabaseAccess::ODBC);
    // The data source's name followed by more of the connection string.
    db.open(QStringLiteral("%1;UID=%2;PWD=%3").arg(dsn, user, wrong), QString(), QString());
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    const QString text = errors.last().text;
    QVERIFY2(text.startsWith(QueryErrorLog::connectFailure(dsn + ";UID=" + user + ";PWD=****")),
             qPrintable(text));
    QVERIFY2(text.contains("password authentication failed"), qPrintable(text));
    QVERIFY(!text.contains(wrong));

    db.open(dsn, user, wrong);
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 2);
    QVERIFY(!errors.last().text.contains(wrong));

    db.open(QStringLiteral("%1;UID=%2;PWD=%3").arg(dsn, user, password), QString(), QString());
    QVERIFY(!db.hasError());
}

void TstDatabaseAccessOdbc::connectionStringSecretsAreMasked_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("shown");
    QTest::newRow("PWD=")
        << "DRIVER={CVNoSuchDriver};UID=u;PWD=hunter2"
        << "DRIVER={CVNoSuchDriver};UID=u;PWD=****";
    QTest::newRow("PASSWORD= in lower case, more after it")
        << "DRIVER={CVNoSuchDriver};password=hunter2;UID=u"
        << "DRIVER={CVNoSuchDriver};password=****;UID=u";
    QTest::newRow("PWD = with blanks")
        << "DRIVER={CVNoSuchDriver};PWD = hunter2 ;UID=u"
        << "DRIVER={CVNoSuchDriver};PWD = ****;UID=u";
    QTest::newRow("PWD={} with a semicolon inside")
        << "DRIVER={CVNoSuchDriver};PWD={hun;ter2};UID=u"
        << "DRIVER={CVNoSuchDriver};PWD=****;UID=u";
    QTest::newRow("PWD={} with a doubled brace inside")
        << "DRIVER={CVNoSuchDriver};PWD={hun}}ter2};UID=u"
        << "DRIVER={CVNoSuchDriver};PWD=****;UID=u";
    QTest::newRow("PWD={ never closed")
        << "DRIVER={CVNoSuchDriver};PWD={hunter2;UID=u"
        << "DRIVER={CVNoSuchDriver};PWD=****";
    QTest::newRow("UID alone stays")
        << "DRIVER={CVNoSuchDriver};UID=hunter2"
        << "DRIVER={CVNoSuchDriver};UID=hunter2";
}

void TstDatabaseAccessOdbc::connectionStringSecretsAreMasked()
{
    QFETCH(QString, connection);
    QFETCH(QString, shown);
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    db.setDriver(CV::DatabaseAccess::ODBC);
    db.open(connection, QString(), QString());
    QVERIFY(db.hasError());
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.last().text.startsWith(QueryErrorLog::connectFailure(shown)),
             qPrintable(errors.last().text));
    if (connection.contains("PWD", Qt::CaseInsensitive)
        || connection.contains("password", Qt::CaseInsensitive))
        QVERIFY(!errors.last().text.contains("ter2"));
}

void TstDatabaseAccessOdbc::sqliteDriverWritesTheFile()
{
    const QString file = dir.filePath("odbc-sqlite.db");
    CV::DatabaseAccess db;
    QueryErrorLog errors(&db);
    db.setDriver(CV::DatabaseAccess::ODBC);
    db.open(QStringLiteral("DRIVER={%1};Database=%2")
                .arg(qEnvironmentVariable("CV_ODBC_SQLITE_DRIVER"), file),
            QString(), QString());
    QVERIFY2(!db.hasError(), errors.count() ? qPrintable(errors.last().text) : "");
    db.executeQuery("CREATE TABLE t (id INTEGER, name TEXT)");
    QVERIFY(db.prepareQuery("INSERT INTO t VALUES (?, ?)"));
    db.addBindValue(QVariantList{1, 2});
    db.addBindValue(QVariantList{QString("a'b"), QString("c")});
    QVERIFY(db.executeBatch());
    QVERIFY2(!db.hasError(), errors.count() ? qPrintable(errors.last().text) : "");
    db.close();

    QProcess sqlite3;
    sqlite3.start("sqlite3", {"-batch", file, "SELECT id || ':' || name FROM t ORDER BY id"});
    QVERIFY(sqlite3.waitForFinished(30000));
    QCOMPARE(QString::fromUtf8(sqlite3.readAllStandardOutput()), QString("1:a'b\n2:c\n"));
}

void TstDatabaseAccessOdbc::odbcAndSqliteSideBySide()
{
    CV::DatabaseAccess server;
    CV::DatabaseAccess local;
    openServer(&server);
    local.setDriver(CV::DatabaseAccess::SQLite);
    local.open(dir.filePath("side.db"), QString(), QString());
    QVERIFY(!local.hasError());

    local.executeQuery("CREATE TABLE local_only (v)");
    server.executeQuery("SELECT count(*) FROM dba_rows");
    QVERIFY(!server.hasError());
    QVERIFY(!server.tables().contains("local_only"));
    local.close();
    server.executeQuery("SELECT 1");
    QVERIFY(!server.hasError());
}

QTEST_GUILESS_MAIN(TstDatabaseAccessOdbc)
#include "tst_databaseaccess_odbc.moc"
