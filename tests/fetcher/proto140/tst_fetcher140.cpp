// fetcher140 as Tallyscope runs it, against cvdb-testserver --protocol=14.0: one source of every
// kind (tests/fetcher/data/sources_kinds.xml), every table read back through SQL and compared
// with the rows computed from the server's model, and the graph sources also with their replies
// cut into small data messages; the requests it sends in the 14.0 layouts; and its refusal of a
// 14.1 server.
#include "buildrun.h"

#include <QFile>
#include <QtTest>

namespace {

const char server141Address[] = "127.0.0.184";

} // namespace

class tst_Fetcher140 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void runsEndWell();
    void tables_data();
    void tables();
    void requestsOfProtocol140();
    void refusesServer141();

private:
    BuildRun build { "fetcher140", QStringLiteral("14.0"), QStringLiteral("127.0.0.182"),
                     QStringLiteral("127.0.0.183"), SourceTables::GraphValues14 };
};

void tst_Fetcher140::initTestCase()
{
    build.start();
}

void tst_Fetcher140::cleanupTestCase()
{
    build.stop();
}

void tst_Fetcher140::runsEndWell()
{
    verifyRunEndedWell(build.kinds, SourceTables::kindIds().size());
    verifyRunEndedWell(build.graphsInPieces, BuildRun::graphIds().size());
    QCOMPARE(build.kinds.elements.first().name, QStringLiteral("verbose"));
    QCOMPARE(build.kinds.elements.first().value("text"),
             QStringLiteral("Corvane Data Fetcher 14.0 for Tallyscope 1.2v15"));
}

void tst_Fetcher140::tables_data()
{
    BuildRun::addTableRows();
}

void tst_Fetcher140::tables()
{
    build.verifyRowSourceTable();
}

void tst_Fetcher140::requestsOfProtocol140()
{
    QFile log(build.frameLog);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray frames = log.readAll();
    // The server checks every request against the 14.0 layouts: the graph requests of the
    // sources with and without usage end after the u32 that follows the mode.
    QVERIFY2(!frames.contains(" malformed "), frames.constData());
    QVERIFY(frames.count(" frame 0x19a03 ") >= 3);
    QCOMPARE(frames.count(" frame 0x19a1c "), 1);
    QCOMPARE(frames.count(" frame 0x19a1d "), 0);
}

void tst_Fetcher140::refusesServer141()
{
    build.verifyRefuses(QLatin1String(server141Address), QStringLiteral("14.1"),
                        QStringLiteral("14.0"));
}

QTEST_GUILESS_MAIN(tst_Fetcher140)
#include "tst_fetcher140.moc"
