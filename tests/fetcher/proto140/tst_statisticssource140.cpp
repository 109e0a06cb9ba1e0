// One data source of the 14.0 build on its own, where it differs from the 14.1 build: the graph
// request without usage flag, graph tables from replies without header (in one or several
// messages), names the readers cut at 383 bytes, and sub-item counts of the mask bits 0 to 27.
// Replies are encoded by cvdb-testserver's 14.0 codec.
#include "fetcherprofile14.h"
#include "sourceharness.h"

#include "protocol/statisticscodec140.h"

#include "cvdb_api_version.h"

#include "cv_init.h"

#include <QtTest>

namespace {

using TestModel::makeGraphRecord;
using TestModel::makeListNode;

const CVTestServer::StatisticsCodec140 codec140;
const int nameMax = 383;

} // namespace

class tst_StatisticsSource140 : public QObject, public SourceHarness
{
    Q_OBJECT

public:
    tst_StatisticsSource140();

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void graphRequestWithoutUsage_data();
    void graphRequestWithoutUsage();
    void graphRows_data();
    void graphRows();
    void graphWithoutData();
    void longNamesAreCut_data();
    void longNamesAreCut();
    void wildcardChildWithLongName();
    void totalsGraphOfCutName();
    void subItemCountsBeyondBit27_data();
    void subItemCountsBeyondBit27();
};

tst_StatisticsSource140::tst_StatisticsSource140()
    : SourceHarness(CVDataFetcher::fetcherProfile14(CVDB_API_PROTOCOL_VERSION_14_0), codec140)
{
}

void tst_StatisticsSource140::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_StatisticsSource140::init()
{
    QVERIFY(startRun());
}

void tst_StatisticsSource140::cleanup()
{
    endRun();
}

void tst_StatisticsSource140::graphRequestWithoutUsage_data()
{
    QTest::addColumn<QString>("usage");

    QTest::newRow("usage true") << QStringLiteral(" usage='true'");
    QTest::newRow("usage false") << QStringLiteral(" usage='false'");
    QTest::newRow("no usage attribute") << QString();
}

void tst_StatisticsSource140::graphRequestWithoutUsage()
{
    QFETCH(QString, usage);

    makeSource(QStringLiteral("<source id='g' task='1' type='graph' numvalues='24' "
                              "mode='size'%1 interval='day,2024-03-01' "
                              "path='/Sales?Group/Web?Host/'/>").arg(usage));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().code, 0x19a03u);
    // The 14.0 layout takes every byte: nothing is left over after the u32 that ends it.
    QCOMPARE(sent.first().problem, QByteArray());
    QCOMPARE(sent.first().query.numValues, 24u);
    QCOMPARE(sent.first().query.graphMode, quint8(1));
    QCOMPARE(sent.first().query.usage, quint8(0));
}

void tst_StatisticsSource140::graphRows_data()
{
    QTest::addColumn<QList<QByteArray>>("bodies");

    // Record 1: New sessions, Throughput out, Active hosts; value types Host and Subscriber.
    // Record 2: Throughput in and Round trip; value type Service.
    const quint32 firstFields = (1u << 1) | (1u << 3) | (1u << 13);
    const QByteArray first = codec140.graphRecord(
        makeGraphRecord(300, firstFields, { 5, 6 }, { 7.75 }, 0x5, { 8.0, 0, 9.25 }));
    const QByteArray second = codec140.graphRecord(makeGraphRecord(
        0xF0000060u, (1u << 2) | (1u << 6), {}, { 10.5, 11 }, 0x2, { 0, 12 }));
    QTest::newRow("one message") << QList<QByteArray> { codec140.graphHeader(2, 0, 0, 0) + first
                                                        + second };
    QTest::newRow("two messages") << QList<QByteArray> { codec140.graphHeader(2, 0, 0, 0) + first,
                                                         second };
    QTest::newRow("leading word 0xffffffff")
        << QList<QByteArray> { codec140.graphHeader(0xffffffffu, 0, 0, 0) + first + second };
}

void tst_StatisticsSource140::graphRows()
{
    QFETCH(QList<QByteArray>, bodies);

    makeSource(QStringLiteral("<source id='own' task='1' type='graph' numvalues='2' "
                              "interval='day,2024-03-01' path='/Lab?Group/Web?Host/'/>"));
    // Each record by its own masks; a time stamp past 2^31 stays positive.
    QCOMPARE(answerFirst(bodies, QStringLiteral("SELECT * FROM own ORDER BY timestamp")),
             QList<QVariantList>({ { 300, QVariant(), QVariant(), 5, QVariant(), 7, QVariant(),
                                     6, 8, QVariant(), 9 },
                                   { qint64(4026531936LL), QVariant(), QVariant(), QVariant(),
                                     10, QVariant(), 11, QVariant(), QVariant(), 12,
                                     QVariant() } }));
    QCOMPARE(columns("own"), QStringList({ "timestamp", "parent", "name", "New_sessions",
                                           "Throughput_in", "Throughput_out", "Round_trip__ms_",
                                           "Active_hosts", "Host", "Service", "Subscriber" }));
    QVERIFY(!source->hasFailed());
    QCOMPARE(lastText(2), QStringLiteral("Done"));
}

void tst_StatisticsSource140::graphWithoutData()
{
    makeSource(QStringLiteral("<source id='none' task='1' type='graph' numvalues='2' "
                              "interval='day,2024-03-01' path='/Lab?Group/Web?Host/'/>"));
    const QString stored =
        answerFirst({}, QStringLiteral("SELECT count(*) FROM none")).value(0).value(0).toString();
    QVERIFY2(stored.startsWith(QLatin1String("error: no such table")), qPrintable(stored));
    QVERIFY(!source->hasFailed());
    QCOMPARE(lastText(2), QStringLiteral("Done"));
}

void tst_StatisticsSource140::longNamesAreCut_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("body");

    const QByteArray name(500, 'n');
    QTest::newRow("list") << QStringLiteral("list")
                          << codec140.listHeader({})
                                 + codec140.listNode(makeListNode(name, 0x201, 0x1, 0, { 5 }));
    QTest::newRow("durationlist") << QStringLiteral("durationlist")
                                  << codec140.durationHeader({})
                                         + codec140.durationNode({ name, 0x201, 1, 0, 5 });
    QTest::newRow("subitemcountlist")
        << QStringLiteral("subitemcountlist")
        << codec140.subItemNode({ name, 0x201, 1, { 0x1, { 5 } } });
    QTest::newRow("subscribercountlist") << QStringLiteral("subscribercountlist")
                                         << codec140.subscriberNode({ name, 0x203, 1, 5 });
}

// The name column holds the first 383 bytes of a longer name. (An item's name is the one its
// path gives.)
void tst_StatisticsSource140::longNamesAreCut()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, body);

    makeSource(QStringLiteral("<source id='named' task='1' type='%1' "
                              "interval='day,2024-03-01' path='/Sales?Group/'/>").arg(type));
    QCOMPARE(answerFirst({ body }, QStringLiteral("SELECT name FROM named")),
             QList<QVariantList>({ { QString(nameMax, QLatin1Char('n')) } }));
    QVERIFY(!source->hasFailed());
}

void tst_StatisticsSource140::wildcardChildWithLongName()
{
    makeSource(QStringLiteral("<source id='wild' task='1' type='graph' numvalues='2' "
                              "interval='day,2024-03-01' path='/Lab?Group/*?Host/'/>"));
    const QByteArray name(500, 'h');
    const QList<Sent> parent = channel->take();
    QCOMPARE(parent.size(), 1);
    answer(parent.first().cid, { codec140.listHeader({})
                                 + codec140.listNode(makeListNode(name, 0x201, 0x1, 0, { 5 })) });
    // The child is asked for by the name its record holds.
    const QList<Sent> children = channel->take();
    QCOMPARE(children.size(), 1);
    QCOMPARE(children.first().code, 0x19a03u);
    QCOMPARE(children.first().query.path,
             QByteArray("/Lab?Group/") + name.left(nameMax) + "?Host/");
}

void tst_StatisticsSource140::totalsGraphOfCutName()
{
    const QByteArray name(500, 'w');
    makeSource(QStringLiteral("<source id='totals' task='1' type='totalsgraph' "
                              "interval='custom,2024-03-01,2024-03-02' "
                              "path='/Sales?Group/%1?Host/'/>")
                   .arg(QString::fromLatin1(name)));
    // The record's name is cut: it is not the name asked for, so no row is written.
    const QString stored =
        answerFirst({ codec140.listHeader({})
                      + codec140.listNode(makeListNode(name, 0x201, 0x1, 0, { 5 })) },
                    QStringLiteral("SELECT count(*) FROM totals"))
            .value(0).value(0).toString();
    QVERIFY2(stored.startsWith(QLatin1String("error: no such table")), qPrintable(stored));
    QVERIFY(!source->hasFailed());
}

void tst_StatisticsSource140::subItemCountsBeyondBit27_data()
{
    QTest::addColumn<QString>("type");

    QTest::newRow("subitemcount") << QStringLiteral("subitemcount");
    QTest::newRow("subitemcountlist") << QStringLiteral("subitemcountlist");
}

// Counts come for the mask bits 0 to 27: a value type of bit 28 gets no column, the reply holding
// no value for it.
void tst_StatisticsSource140::subItemCountsBeyondBit27()
{
    QFETCH(QString, type);

    bool zoneColumn = true;
    QCOMPARE(countsBeyondLastBit(type, 27, &zoneColumn), QList<QVariantList>({ { 4, 5 } }));
    QVERIFY(!zoneColumn);
    QVERIFY(!source->hasFailed());
}

QTEST_GUILESS_MAIN(tst_StatisticsSource140)
#include "tst_statisticssource140.moc"
