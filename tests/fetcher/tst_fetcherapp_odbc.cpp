// The SQLite settings of --async and --writeaheadlog with ODBC output, through the SQLite ODBC
// driver of the test environment: they belong to SQLite output only.
#include "fetcherapp.h"
#include "fetcherprofile15.h"

#include "databaseaccess.h"

#include "cv_init.h"

#include <QBuffer>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using CVDataFetcher::FetcherApp;

class tst_FetcherAppOdbc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pragmasAreForSQLiteOutput_data();
    void pragmasAreForSQLiteOutput();

private:
    QTemporaryDir dir;
};

void tst_FetcherAppOdbc::initTestCase()
{
    QVERIFY(cv_init(0));
    QVERIFY(dir.isValid());
    QVERIFY2(!qEnvironmentVariable("CV_ODBC_SQLITE_DRIVER").isEmpty(),
             "the ODBC environment of the postgres fixture is missing");
}

void tst_FetcherAppOdbc::pragmasAreForSQLiteOutput_data()
{
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("verbose");
    // --async still says what it would do; --writeaheadlog says nothing.
    QTest::newRow("--async") << "--async" << "Enabling asynchronous mode for database.";
    QTest::newRow("--writeaheadlog") << "--writeaheadlog" << "";
}

void tst_FetcherAppOdbc::pragmasAreForSQLiteOutput()
{
    QFETCH(QString, flag);
    QFETCH(QString, verbose);

    const QString file = dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".db");
    const QString connection = QStringLiteral("DRIVER={%1};Database=%2")
                                   .arg(qEnvironmentVariable("CV_ODBC_SQLITE_DRIVER"), file);
    QBuffer output;
    output.open(QIODevice::WriteOnly);
    {
        FetcherApp app(CVDataFetcher::fetcherProfile15(0x4080), &output);
        QVERIFY(app.initialize({ "fetcher151", "--batch", "--output-type=odbc",
                                 "--output=" + connection, flag }));
        CV::DatabaseAccess *access = app.databaseAccess();
        access->executeQuery(QStringLiteral("PRAGMA synchronous"));
        QVERIFY(!access->hasError() && access->next());
        // The driver's own setting (not OFF, which --async gives SQLite output).
        QVERIFY(access->record().value(0).toInt() != 0);
        access->executeQuery(QStringLiteral("PRAGMA journal_mode"));
        QVERIFY(!access->hasError() && access->next());
        QCOMPARE(access->record().value(0).toString(), QStringLiteral("delete"));
    }
    const QByteArray stream = output.data();
    QCOMPARE(stream.count("<verbose "), verbose.isEmpty() ? 1 : 2);
    if (!verbose.isEmpty())
        QVERIFY(stream.contains("<verbose id=\"-1\" text=\"" + verbose.toUtf8() + "\"/>"));
}

QTEST_GUILESS_MAIN(tst_FetcherAppOdbc)
#include "tst_fetcherapp_odbc.moc"
