// The statistics layouts of the server's 14.1 dialect: which requests it answers under which
// codes, and its records, written out here by hand.
#include "protocol/statisticscodec14.h"
#include "rawclient.h"
#include "wire/wirereader.h"

#include <QtTest>

#include <limits>

using CVTestServer::StatisticsCodec14;
using CVTestServer::WireReader;
using namespace Raw;

class tst_StatisticsCodec14 : public QObject
{
    Q_OBJECT

private slots:
    void requests();
    void mergedListLayout_data();
    void mergedListLayout();
    void natTypesCountToStatistics();
    void encodedRecords_data();
    void encodedRecords();

private:
    StatisticsCodec14 m_codec;
};

void tst_StatisticsCodec14::requests()
{
    const QVector<quint32> answered = m_codec.requestCodes();
    QVERIFY(!answered.contains(StatNatFields));
    QVERIFY(answered.contains(StatMergedList));
    QVERIFY(answered.contains(StatFields));
    QVERIFY(answered.contains(StatChannelFields));
    QCOMPARE(m_codec.requestCode(StatMergedList), 0x19a1cu);
    QCOMPARE(m_codec.requestCode(StatList), quint32(StatList));
    QCOMPARE(m_codec.requestOf(0x19a1c), quint32(StatMergedList));
    QCOMPARE(m_codec.requestOf(StatGraph), quint32(StatGraph));
}

void tst_StatisticsCodec14::mergedListLayout_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("problem");

    const QByteArray merged = str("2024-03-01") + str("2024-03-02") + u8(1) + u8(1);
    QTest::newRow("0x19a1c, two paths") << 0x19a1cu << merged + u32(2) + str("/a/") + str("/b/")
                                        << QByteArray();
    QTest::newRow("0x19a1c, count 3 with two paths") << 0x19a1cu
            << merged + u32(3) + str("/a/") + str("/b/")
            << QByteArray("path 3 of the path list is missing (0 bytes left)");
    QTest::newRow("0x19a1f, the 15.x code") << 0x19a1fu << merged + u32(0)
                                            << QByteArray("36 bytes left over after the header");
}

void tst_StatisticsCodec14::mergedListLayout()
{
    QFETCH(quint32, code);
    QFETCH(QByteArray, fields);
    QFETCH(QByteArray, problem);

    WireReader in(fields);
    TestModel::Query query;
    QByteArray why;
    QCOMPARE(m_codec.decode(code, in, &query, &why), problem.isEmpty());
    QCOMPARE(why, problem);
}

void tst_StatisticsCodec14::natTypesCountToStatistics()
{
    WireReader in(str("2024-03-01") + str("2024-03-02") + str("/Nat?NatPool/") + u16(1280)
                  + u32(0) + u32(0));
    TestModel::Query query;
    QByteArray problem;
    QVERIFY(m_codec.decode(StatList, in, &query, &problem));
    QVERIFY(!query.natStatistics);
    QCOMPARE(TestModel::familyOf(query.splitType, query.natStatistics),
             TestModel::StatisticsFamily);
}

void tst_StatisticsCodec14::encodedRecords_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    // Name, parent, depth, flags, type, level, value mask, extra mask, rank masks, values.
    const TestModel::ListNode node { "Web", "", 0, 2, 0x201, 2, 0x5, 0x2, 0x4, 0x2,
                                     { 10, 20, 30 } };
    const QByteArray values = u64(10) + u64(20) + u64(30);
    QTest::newRow("list node, no level word") << m_codec.listNode(node)
            << str("Web") + u8(2) + u8(1) + u16(0x201) + u32(0x5) + u16(2) + u32(0x2) + values;
    QTest::newRow("ranked list node") << m_codec.rankedListNode(node)
            << str("Web") + u8(2) + u8(1) + u16(0x201) + u32(0x5) + u16(2) + u32(0x2)
                    + u32(0x4) + u32(0x2) + values;

    TestModel::ListHeader header;
    header.kind = 1;
    header.pairMask = 0x1;
    header.pairs = { qMakePair(1u, 4u) };
    const QByteArray pairs = u32(0x1) + u8(1) + u32(1) + u32(4);
    QTest::newRow("list header, no kind byte") << m_codec.listHeader(header) << pairs;
    QTest::newRow("duration header") << m_codec.durationHeader(header) << pairs;

    TestModel::DurationNode duration { "Web", 0x201, 2, 3, 86400 };
    QTest::newRow("duration node, two words") << m_codec.durationNode(duration)
            << str("Web") + u16(0x201) + u16(2) + u64(86400);
    TestModel::SubscriberNode subscriber { "alice", 0x203, 2, 77 };
    QTest::newRow("subscriber node") << m_codec.subscriberNode(subscriber)
            << str("alice") + u16(0x203) + u32(77);
    const TestModel::SubItemNode subItems { "Lab", 0x206, 1, { 0x9, { 7, 2 } } };
    QTest::newRow("sub-item node") << m_codec.subItemNode(subItems)
            << str("Lab") + u16(0x206) + u32(0x9) + u8(2) + u32(7) + u32(2);

    // Fields 0, 1, 2, 12 and 13: the integers and the doubles merge in bit order.
    TestModel::GraphRecord record;
    record.fieldMask = 0x3007 | TestModel::GraphX1Bit | TestModel::GraphX2Bit;
    record.vtypeMask = 0x2;
    record.timestamp = 0x90000000u;
    record.x1 = 5;
    record.x2 = 6;
    record.ints = { 1, -1, 3 };
    record.reals = { 2.75, std::numeric_limits<double>::quiet_NaN() };
    record.vtypes = { 0.0, 1234.5 };
    QTest::newRow("graph record with x1 and x2") << m_codec.graphRecord(record)
            << u32(record.fieldMask) + u8(5) + u32(0x2) + u8(2) + u32(0x90000000u) + u64(5)
                    + u64(6) + u64(1) + u64(~quint64(0)) + u64(2) + u64(~quint64(0)) + u64(3)
                    + u64(0) + u64(1234);
    TestModel::GraphRecord plain;
    plain.fieldMask = 0x1;
    plain.timestamp = 60;
    plain.ints = { 42 };
    QTest::newRow("graph record without value types") << m_codec.graphRecord(plain)
            << u32(0x1) + u8(1) + u32(0) + u8(0) + u32(60) + u64(42);
}

void tst_StatisticsCodec14::encodedRecords()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);

    QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
}

QTEST_APPLESS_MAIN(tst_StatisticsCodec14)
#include "tst_statisticscodec14.moc"
