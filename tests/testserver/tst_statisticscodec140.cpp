// The statistics layouts of the server's 14.0 dialect where they differ from 14.1: the graph
// request without usage flag, the graph reply without header, and sub-item counts that stop at
// bit 27; written out here by hand.
#include "protocol/statisticscodec140.h"
#include "rawclient.h"
#include "wire/wirereader.h"

#include <QtTest>

using CVTestServer::StatisticsCodec140;
using CVTestServer::WireReader;
using namespace Raw;

class tst_StatisticsCodec140 : public QObject
{
    Q_OBJECT

private slots:
    void graphRequest_data();
    void graphRequest();
    void otherRequestsAs141();
    void encoded_data();
    void encoded();

private:
    StatisticsCodec140 m_codec;
};

void tst_StatisticsCodec140::graphRequest_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("problem");

    const QByteArray texts = str("2024-03-01") + str("2024-03-02") + str("/Lab?Group/");
    const QByteArray request = texts + u16(0x201) + u32(288) + u8(1) + u32(0);
    QTest::newRow("11 bytes after the texts") << request << QByteArray();
    QTest::newRow("the 14.1 request, usage flag and byte")
            << request + u8(1) + u8(0)
            << QByteArray("2 bytes left over after the reserved u32");
    QTest::newRow("reserved u32 missing")
            << texts + u16(0x201) + u32(288) + u8(1)
            << QByteArray("the reserved u32 is missing (0 bytes left)");
}

void tst_StatisticsCodec140::graphRequest()
{
    QFETCH(QByteArray, fields);
    QFETCH(QByteArray, problem);

    WireReader in(fields);
    TestModel::Query query;
    QByteArray why;
    QCOMPARE(m_codec.decode(StatGraph, in, &query, &why), problem.isEmpty());
    QCOMPARE(why, problem);
    if (problem.isEmpty()) {
        QCOMPARE(query.numValues, 288u);
        QCOMPARE(query.graphMode, quint8(1));
        QCOMPARE(query.usage, quint8(0));
    }
}

void tst_StatisticsCodec140::otherRequestsAs141()
{
    const QVector<quint32> answered = m_codec.requestCodes();
    QVERIFY(!answered.contains(StatNatFields));
    QCOMPARE(m_codec.requestCode(StatMergedList), 0x19a1cu);
    QCOMPARE(m_codec.requestLayout(StatList),
             CVTestServer::StatisticsCodec14().requestLayout(StatList));
    QVERIFY(!m_codec.hasNatStatistics());
}

void tst_StatisticsCodec140::encoded_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("graph header: the record count alone") << m_codec.graphHeader(24, 60, 2, 2)
                                                           << u32(24);
    QTest::newRow("graph without usage: no bitmap") << m_codec.usageBitmap({}) << QByteArray();

    const TestModel::SubItemCounts upTo28 { 0x18000001u, { 4, 5, 6 } };
    QTest::newRow("sub-item counts of bits 0, 27 and 28: two counts")
            << m_codec.subItemCounts(upTo28) << u32(0x18000001u) + u32(4) + u32(5);
    const TestModel::SubItemNode node { "Lab", 0x206, 1, upTo28 };
    QTest::newRow("sub-item node of bits 0, 27 and 28: two counts")
            << m_codec.subItemNode(node)
            << str("Lab") + u16(0x206) + u32(0x18000001u) + u8(2) + u32(4) + u32(5);
    const TestModel::SubItemCounts low { 0x9, { 7, 2 } };
    QTest::newRow("sub-item counts of bits 0 and 3") << m_codec.subItemCounts(low)
                                                     << u32(0x9) + u32(7) + u32(2);
}

void tst_StatisticsCodec140::encoded()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);

    QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
}

QTEST_APPLESS_MAIN(tst_StatisticsCodec140)
#include "tst_statisticscodec140.moc"
