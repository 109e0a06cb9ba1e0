// The statistics layouts of the server's 13.0 dialect where they differ from 13.1: no sub-item
// counts, and values, header pairs and the extra graph values as 32-bit floats; written out
// here by hand.
#include "protocol/statisticscodec130.h"
#include "rawclient.h"
#include "wire/wirereader.h"

#include <QtTest>

using CVTestServer::StatisticsCodec130;
using CVTestServer::WireReader;
using namespace Raw;

class tst_StatisticsCodec130 : public QObject
{
    Q_OBJECT

private slots:
    void requests();
    void noSubItemCounts();
    void encoded_data();
    void encoded();

private:
    StatisticsCodec130 m_codec;
};

void tst_StatisticsCodec130::requests()
{
    const QByteArray head = str("2024-03-01") + str("2024-03-02") + str("/Lab/") + u16(0x201);
    WireReader in(head + u32(288) + u8(2));
    TestModel::Query query;
    QByteArray why;
    QVERIFY(m_codec.decode(StatGraph, in, &query, &why));
    QCOMPARE(query.graphMode, quint8(2));
}

void tst_StatisticsCodec130::noSubItemCounts()
{
    const QVector<quint32> answered = m_codec.requestCodes();
    QVERIFY(!answered.contains(StatSubItemCount));
    QVERIFY(!answered.contains(StatSubItemCountList));
    QVERIFY(!answered.contains(StatMergedList));
    QCOMPARE(m_codec.requestOf(0x19a09), 0u);
    QCOMPARE(m_codec.requestOf(0x19a16), 0u);
    QVERIFY(answered.contains(StatSubscriberCount));
    QVERIFY(answered.contains(StatRecursiveList));
}

void tst_StatisticsCodec130::encoded_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    TestModel::ListNode node;
    node.name = "Lab";
    node.splitType = 0x201;
    node.valueMask = 0x5;
    node.extraMask = 0x1;
    node.flags = 2;
    node.values = { 1500, 1234567, 3 };
    QTest::newRow("list node: three values as floats")
            << m_codec.listNode(node)
            << str("Lab") + u8(2) + u8(1) + u16(0x201) + u32(0x5) + u16(2) + u32(0x1)
                    + f32(1500) + f32(1234567) + f32(3);
    node.parent = "Site";
    node.depth = 1;
    QTest::newRow("recursive node: parent, depth, then floats")
            << m_codec.recursiveNode(node)
            << str("Lab") + u8(2) + u8(1) + u16(0x201) + u32(0x5) + u16(2) + u32(0x1)
                    + str("Site") + u8(1) + f32(1500) + f32(1234567) + f32(3);

    TestModel::ListHeader header;
    header.pairMask = 0x1;
    header.pairs = { { 1, 12 } };
    QTest::newRow("list header: pairs of floats")
            << m_codec.listHeader(header) << u32(0x1) + u8(1) + f32(1) + f32(12);
    QTest::newRow("duration header: pairs of floats")
            << m_codec.durationHeader(header) << u32(0x1) + u8(1) + f32(1) + f32(12);
    TestModel::DurationNode duration { "Lab", 0x201, 1, 0, quint64(1) << 40 };
    QTest::newRow("duration node: the duration stays u64")
            << m_codec.durationNode(duration)
            << str("Lab") + u16(0x201) + u16(1) + u64(quint64(1) << 40);

    // Fields 1 and 3 (integer and double), the first extra value, and value type 0.
    TestModel::GraphRecord record;
    record.fieldMask = 0xa | TestModel::GraphX1Bit;
    record.vtypeMask = 0x1;
    record.timestamp = 600;
    record.x1 = 70;
    record.ints = { 5 };
    record.reals = { 7.5 };
    record.vtypes = { 9.25 };
    QTest::newRow("graph record: floats at the fields' places, a 4-byte extra value")
            << m_codec.graphRecord(record)
            << u32(0xa | TestModel::GraphX1Bit) + u8(4) + u32(0x1) + u8(1) + u32(600) + f32(70)
                    + f32(0) + f32(5) + f32(0) + f32(7.5) + f32(9.25);
    QTest::newRow("subscriber count stays u32") << m_codec.subscriberCount(4294967295u)
                                                << u32(4294967295u);
}

void tst_StatisticsCodec130::encoded()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);

    QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
}

QTEST_APPLESS_MAIN(tst_StatisticsCodec130)
#include "tst_statisticscodec130.moc"
