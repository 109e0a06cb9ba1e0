// One data source of the 14.1 build on its own: the commands it sends in the 14.x layouts and
// the tables it writes from 14.x replies (encoded by cvdb-testserver's 14.x codec), where the
// 14.x records differ from the 15.x ones: graph records of one group of integers, lists whose
// header does not say whether the records carry sort masks, shorter duration records.
#include "fetcherprofile14.h"
#include "sourceharness.h"

#include "protocol/statisticscodec14.h"

#include "cvdb_api_version.h"

#include "cv_init.h"

#include <QtTest>

namespace {

using TestModel::makeGraphRecord;
using TestModel::makeListNode;

const CVTestServer::StatisticsCodec14 codec14;

} // namespace

class tst_StatisticsSource141 : public QObject, public SourceHarness
{
    Q_OBJECT

public:
    tst_StatisticsSource141();

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void mergedListIsSentAs0x19a1c();
    void graphRowsFromEachRecordsOwnMasks();
    void graphValuesOfLeftOutFields();
    void graphRecordWithFewerValuesThanItsMask();
    void graphRowsOfNegativeValuesAreSkipped();
    void limitedListTakesTheSortMasks();
    void durationList();
};

tst_StatisticsSource141::tst_StatisticsSource141()
    : SourceHarness(CVDataFetcher::fetcherProfile14(CVDB_API_PROTOCOL_VERSION_14_1), codec14)
{
}

void tst_StatisticsSource141::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_StatisticsSource141::init()
{
    QVERIFY(startRun());
}

void tst_StatisticsSource141::cleanup()
{
    endRun();
}

void tst_StatisticsSource141::mergedListIsSentAs0x19a1c()
{
    makeSource(QStringLiteral("<source id='m' task='1' type='mergedlist' operand='and' "
                              "interval='day,2024-03-01'><path>/Sales?Group/Web?Host/</path>"
                              "<path>/Sales?Group/Mail?Host/</path></source>"));
    const QList<Sent> sent = channel->take();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().code, 0x19a1cu);
    QCOMPARE(sent.first().problem, QByteArray());
    QCOMPARE(sent.first().query.paths.size(), 2);
    answer(sent.first().cid, { codec.listHeader(TestModel::ListHeader())
                               + codec.listNode(makeListNode("http", 0x202, 0x1, 0, { 12 })) });
    QCOMPARE(rows("SELECT name, Bytes_in FROM m"), QList<QVariantList>({ { "http", 12.0 } }));
}

void tst_StatisticsSource141::graphRowsFromEachRecordsOwnMasks()
{
    makeSource(QStringLiteral("<source id='own' task='1' type='graph' numvalues='2' "
                              "interval='day,2024-03-01' path='/Lab?Group/Web?Host/'/>"));
    const Sent sent = channel->take().value(0);
    // Record 1: New sessions, Throughput out, Active hosts; value types Host and Subscriber.
    // Record 2: Throughput in and Round trip; value type Service. A 14.x server sends every
    // value as an integer: the doubles lose their fraction.
    const quint32 firstFields = (1u << 1) | (1u << 3) | (1u << 13);
    const TestModel::GraphRecord first =
        makeGraphRecord(300, firstFields, { 5, 6 }, { 7.75 }, 0x5, { 8.0, 0, 9.25 });
    const TestModel::GraphRecord second =
        makeGraphRecord(0xF0000060u, (1u << 2) | (1u << 6), {}, { 10.5, 11 }, 0x2, { 0, 12 });
    answer(sent.cid, { codec.graphHeader(2, 5, 2, 0) + codec.graphRecord(first)
                       + codec.graphRecord(second) });
    QCOMPARE(columns("own"), QStringList({ "timestamp", "parent", "name", "New_sessions",
                                           "Throughput_in", "Throughput_out", "Round_trip__ms_",
                                           "Active_hosts", "Host", "Service", "Subscriber" }));
    QCOMPARE(rows("SELECT * FROM own ORDER BY timestamp"),
             QList<QVariantList>({ { 300, QVariant(), QVariant(), 5, QVariant(), 7, QVariant(),
                                     6, 8, QVariant(), 9 },
                                   { qint64(4026531936LL), QVariant(), QVariant(), QVariant(),
                                     10, QVariant(), 11, QVariant(), QVariant(), 12,
                                     QVariant() } }));
    QVERIFY(!source->hasFailed());
}

void tst_StatisticsSource141::graphValuesOfLeftOutFields()
{
    makeSource(QStringLiteral("<source id='picked' task='1' type='graph' numvalues='1' "
                              "interval='day,2024-03-01' path='/Sales?Group/Web?Host/'>"
                              "<includedfields><field name='Sessions'/>"
                              "<field name='Active hosts'/><field name='Subscriber'/>"
                              "</includedfields></source>"));
    const Sent sent = channel->take().value(0);
    // New sessions, Throughput in and Reserved take their places without a column, and so
    // do the value types Host and Service.
    const TestModel::GraphRecord record = makeGraphRecord(
        60, 0x7 | (1u << 12) | (1u << 13), { 1, 2, 3 }, { 4.5, 99 }, 0x7, { 5, 6, 7 });
    answer(sent.cid, { codec.graphHeader(1, 1, 2, 0) + codec.graphRecord(record) });
    QCOMPARE(columns("picked"), QStringList({ "timestamp", "parent", "name", "Sessions",
                                              "Active_hosts", "Subscriber" }));
    QCOMPARE(rows("SELECT * FROM picked"),
             QList<QVariantList>({ { 60, QVariant(), QVariant(), 1, 3, 7 } }));
}

void tst_StatisticsSource141::graphRecordWithFewerValuesThanItsMask()
{
    makeSource(QStringLiteral("<source id='few' task='1' type='graph' numvalues='1' "
                              "interval='day,2024-03-01' path='/Sales?Group/Web?Host/'/>"));
    const Sent sent = channel->take().value(0);
    // Four value-type bits, one value: the other three columns stay empty.
    const TestModel::GraphRecord record = makeGraphRecord(60, 1u << 0, { 4 }, {}, 0xF, { 5 });
    answer(sent.cid, { codec.graphHeader(1, 1, 2, 0) + codec.graphRecord(record) });
    QCOMPARE(rows("SELECT Sessions, Host, Service, Subscriber, Protocol FROM few"),
             QList<QVariantList>({ { 4, 5, QVariant(), QVariant(), QVariant() } }));
    QVERIFY(!source->hasFailed());
}

void tst_StatisticsSource141::graphRowsOfNegativeValuesAreSkipped()
{
    makeSource(QStringLiteral("<source id='quiet' task='1' type='graph' numvalues='3' "
                              "skipemptyrows='true' interval='day,2024-03-01' "
                              "path='/Sales?Group/Web?Host/'/>"));
    const Sent sent = channel->take().value(0);
    const QByteArray records =
        codec.graphRecord(makeGraphRecord(60, 0x5, { -1 }, { -1.0 }, 0x1, { -1.0 }))
        + codec.graphRecord(makeGraphRecord(120, 0x5, { 0 }, { -1.0 }, 0x1, { -1.0 }))
        + codec.graphRecord(makeGraphRecord(180, 0x5, { -1 }, { -1.0 }, 0x1, { 0.5 }));
    answer(sent.cid, { codec.graphHeader(3, 1, 2, 0) + records });
    QCOMPARE(rows("SELECT timestamp, Sessions, Throughput_in, Host FROM quiet ORDER BY 1"),
             QList<QVariantList>({ { 120, 0, -1, -1 }, { 180, -1, -1, 0 } }));
}

void tst_StatisticsSource141::limitedListTakesTheSortMasks()
{
    makeSource(QStringLiteral("<source id='top' task='1' type='list' maxresult='1' "
                              "sortby='Bytes in' interval='day,2024-03-01' "
                              "path='/Sales?Group/'/>"));
    const Sent sent = channel->take().value(0);
    QCOMPARE(sent.code, 0x19a06u);
    TestModel::ListNode ranked = makeListNode("Web", 0x201, 0x1, 0, { 50 });
    ranked.filterMask = 0x1;
    TestModel::ListNode other = makeListNode("Mail", 0x201, 0x1, 0, { 40 });
    other.filterMask = 0x2;
    answer(sent.cid, { codec.listHeader(TestModel::ListHeader()) + codec.rankedListNode(ranked)
                       + codec.rankedListNode(other) });
    QCOMPARE(rows("SELECT name, Bytes_in FROM top"), QList<QVariantList>({ { "Web", 50.0 } }));
}

void tst_StatisticsSource141::durationList()
{
    makeSource(QStringLiteral("<source id='d' task='1' type='durationlist' "
                              "interval='day,2024-03-01' path='/Sales?Group/'/>"));
    const Sent sent = channel->take().value(0);
    const TestModel::DurationNode web { "Web", 0x201, 2, 3, 3600 };
    const TestModel::DurationNode shop { "Shop", 0x202, 2, 0, 60 };
    answer(sent.cid, { codec.durationHeader(TestModel::ListHeader()) + codec.durationNode(web),
                       codec.durationNode(shop) });
    QCOMPARE(rows("SELECT name, splittype, duration FROM d ORDER BY duration"),
             QList<QVariantList>({ { "Shop", "Service", 60 }, { "Web", "Host", 3600 } }));
}

QTEST_GUILESS_MAIN(tst_StatisticsSource141)
#include "tst_statisticssource141.moc"
