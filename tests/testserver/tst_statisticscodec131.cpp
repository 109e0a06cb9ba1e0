// The statistics layouts of the server's 13.1 dialect where they differ from 14.0: requests
// without the reserved words, the recursive list's byte before the depth, no merged list, graph
// records with a value at the place of every field up to the highest one, and sub-item counts
// that stop at bit 26; written out here by hand.
#include "protocol/statisticscodec131.h"
#include "rawclient.h"
#include "wire/wirereader.h"

#include <QtTest>

using CVTestServer::StatisticsCodec131;
using CVTestServer::WireReader;
using namespace Raw;

class tst_StatisticsCodec131 : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void noMergedList();
    void encoded_data();
    void encoded();

private:
    StatisticsCodec131 m_codec;
};

void tst_StatisticsCodec131::requests_data()
{
    QTest::addColumn<quint32>("request");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("problem");

    const QByteArray head = str("2024-03-01") + str("2024-03-02") + str("/Lab?Group/") + u16(0x201);
    QTest::newRow("list") << quint32(StatList) << head + u32(0) << QByteArray();
    QTest::newRow("list with the 14.x word")
            << quint32(StatList) << head + u32(0) + u32(0)
            << QByteArray("4 bytes left over after the threshold block");
    QTest::newRow("limited list") << quint32(StatListMax) << head + u32(10) + u32(0) + u32(0)
                                  << QByteArray();
    QTest::newRow("item") << quint32(StatItem) << head << QByteArray();
    QTest::newRow("item with the 14.x word")
            << quint32(StatItem) << head + u32(0)
            << QByteArray("4 bytes left over after the split type");
    QTest::newRow("graph") << quint32(StatGraph) << head + u32(288) + u8(1) << QByteArray();
    QTest::newRow("graph of 14.0")
            << quint32(StatGraph) << head + u32(288) + u8(1) + u32(0)
            << QByteArray("4 bytes left over after the graph mode");
    QTest::newRow("recursive list") << quint32(StatRecursiveList) << head + u8(1) + u8(3)
                                    << QByteArray();
    QTest::newRow("recursive list of 14.x")
            << quint32(StatRecursiveList) << head + u8(3) + u32(0)
            << QByteArray("3 bytes left over after the depth");
}

void tst_StatisticsCodec131::requests()
{
    QFETCH(quint32, request);
    QFETCH(QByteArray, fields);
    QFETCH(QByteArray, problem);

    WireReader in(fields);
    TestModel::Query query;
    QByteArray why;
    QCOMPARE(m_codec.decode(request, in, &query, &why), problem.isEmpty());
    QCOMPARE(why, problem);
    if (problem.isEmpty() && request == StatRecursiveList)
        QCOMPARE(query.depth, quint8(3));
    if (problem.isEmpty() && request == StatGraph)
        QCOMPARE(query.graphMode, quint8(1));
}

void tst_StatisticsCodec131::noMergedList()
{
    const QVector<quint32> answered = m_codec.requestCodes();
    QVERIFY(!answered.contains(StatMergedList));
    QVERIFY(!answered.contains(StatNatFields));
    QCOMPARE(m_codec.requestOf(0x19a1c), 0u);
    QCOMPARE(m_codec.requestOf(0x19a1f), 0u);
    QVERIFY(!m_codec.hasNatStatistics());
}

void tst_StatisticsCodec131::encoded_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    // Fields 1 and 3 (integer and double) and value type 0: places 0 to 3, then the type.
    TestModel::GraphRecord record;
    record.fieldMask = 0xa;
    record.vtypeMask = 0x1;
    record.timestamp = 600;
    record.ints = { 5 };
    record.reals = { 7.5 };
    record.vtypes = { 9.25 };
    QTest::newRow("graph record: a value at each place up to the highest field")
            << m_codec.graphRecord(record)
            << u32(0xa) + u8(4) + u32(0x1) + u8(1) + u32(600) + u64(0) + u64(5) + u64(0)
                    + u64(7) + u64(9);
    const TestModel::SubItemCounts upTo27 { 0x0c000001u, { 4, 5, 6 } };
    QTest::newRow("sub-item counts of bits 0, 26 and 27: two counts")
            << m_codec.subItemCounts(upTo27) << u32(0x0c000001u) + u32(4) + u32(5);
    const TestModel::SubItemNode node { "Lab", 0x206, 1, upTo27 };
    QTest::newRow("sub-item node of bits 0, 26 and 27: two counts")
            << m_codec.subItemNode(node)
            << str("Lab") + u16(0x206) + u32(0x0c000001u) + u8(2) + u32(4) + u32(5);
    QTest::newRow("graph header: the record count alone") << m_codec.graphHeader(24, 60, 2, 2)
                                                           << u32(24);
}

void tst_StatisticsCodec131::encoded()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);

    QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
}

QTEST_APPLESS_MAIN(tst_StatisticsCodec131)
#include "tst_statisticscodec131.moc"
