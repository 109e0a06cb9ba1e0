// A run database on an ODBC data source: the PostgreSQL server of the ctest fixture
// "postgres", reached through unixODBC. The connection string carries the password, which
// stays out of the messages, the log and the fetcher's command line.
#include "databaseaccess.h"
#include "fakefetchers.h"
#include "fetchershell.h"
#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using CVReportView::FetcherShell;
using CVReportView::Log;
using CVReportView::TaskTreeModel;
using CVReportView::Template;

class tst_TemplateDatabaseOdbc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void runOnDataSource();

private:
    QString connection() const
    {
        return QStringLiteral("%1;UID=%2;PWD=%3").arg(dsn, user, password);
    }

    QTemporaryDir home;
    QTemporaryDir dir;
    FakeFetchers fakes;
    QString dsn;
    QString user;
    QString password;
};

void tst_TemplateDatabaseOdbc::initTestCase()
{
    dsn = qEnvironmentVariable("CV_PG_DSN");
    user = qEnvironmentVariable("CV_PG_USER");
    password = qEnvironmentVariable("CV_PG_PASSWORD");
    QVERIFY2(!dsn.isEmpty(), "run under ctest: the server comes from the fixture postgres");
    QVERIFY(useTestHome(home.path()));
    QVERIFY(writeFile(dir.filePath("rows.csv"), "name,\"bytes in\"\nweb,7\nmail,\n"));
    QVERIFY(fakes.add(15, 1, FakeFetchers::recorder()
                                 + "echo '<?xml version=\"1.0\"?><cvipc version=\"1.1\"/>'"));
    FetcherShell::setProgramDirectory(fakes.path());
}

void tst_TemplateDatabaseOdbc::cleanupTestCase()
{
    FetcherShell::setProgramDirectory(QString());
}

void tst_TemplateDatabaseOdbc::runOnDataSource()
{
    ProgramLog programLog;
    TaskTreeModel model;
    Template tpl(&model);
    MessageLog messages(&tpl);
    ProgramLog::follow(&tpl);
    QSignalSpy finished(&tpl, &Template::finishedLoading);
    QVERIFY(tpl.load(
        QStringLiteral(
            "<corvanetemplate databasetype=\"odbc\" database=\"%1\">"
            "<logins><login id=\"l\" username=\"u\" password=\"login-secret\"/></logins>"
            "<servers><server id=\"a\" address=\"h\" login=\"l\" version=\"15.1\"/></servers>"
            "<files><file type=\"csv\" header=\"true\" path=\"rows.csv\" "
            "tablename=\"tpl_odbc_rows\"/></files>"
            "<sources><source id=\"tpl_odbc_source\" server=\"a\"/></sources><book/>"
            "</corvanetemplate>")
            .arg(connection()),
        QUrl::fromLocalFile(dir.filePath("odbc.rdx")), {}, false));
    QCOMPARE(tpl.databaseType, int(CV::DatabaseAccess::ODBC));
    QCOMPARE(tpl.databaseName, connection());
    QVERIFY(finished.wait(eventTimeout));
    QCOMPARE(tpl.status, Template::StatusFinished);

    QVERIFY(messages.contains("Enabling database asynchronous mode."));
    QVERIFY(!messages.contains("Enabling Write-Ahead-Log (WAL) mode for SQLite database."));
    QCOMPARE(messages.texts(Log::CriticalError), QStringList());
    QVERIFY(messages.contains(QStringLiteral("Using database file %1;UID=%2;PWD=****.")
                                  .arg(dsn, user)));
    QVERIFY(!messages.mentions(password));
    QVERIFY(!programLog.text().contains(password));

    // The imported table, through the Template's own connection.
    QVERIFY(tpl.executeQuery("SELECT name, \"bytes in\" FROM tpl_odbc_rows ORDER BY name",
                             QString(), QSourceLocation()));
    QVERIFY(tpl.database->next());
    QCOMPARE(tpl.database->record().value(0).toString(), QString("mail"));
    QVERIFY(tpl.database->record().value(1).isNull());

    // The fetcher writes to the same data source; both passwords come on its standard input.
    const QStringList args = QString::fromUtf8(fakes.read("args")).split('\n', Qt::SkipEmptyParts);
    QVERIFY(args.contains("--output-type=odbc"));
    QVERIFY(args.contains(QStringLiteral("--output=%1;UID=%2").arg(dsn, user)));
    QVERIFY(args.contains("--password=-"));
    QVERIFY(args.contains("--output-password=-"));
    QVERIFY(!args.join(' ').contains(password));
    QCOMPARE(QString::fromUtf8(fakes.read("stdin")), "login-secret\n" + password + "\n");

    tpl.executeQuery("DROP TABLE tpl_odbc_rows", QString(), QSourceLocation());
    tpl.cleanup();
}

QTEST_MAIN(tst_TemplateDatabaseOdbc)
#include "tst_templatedatabase_odbc.moc"
