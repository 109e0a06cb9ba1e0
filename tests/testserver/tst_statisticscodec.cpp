#include "protocol/statisticscodec.h"
#include "rawclient.h"
#include "wire/wirereader.h"

#include <QtTest>

using CVTestServer::StatisticsCodec;
using CVTestServer::WireReader;
using namespace Raw;

namespace {

QByteArray s3(const QByteArray &path = "/Sales?Group/")
{
    return str("2024-03-01") + str("2024-03-02") + str(path);
}

} // namespace

class tst_StatisticsCodec : public QObject
{
    Q_OBJECT

private slots:
    void layouts_data();
    void layouts();
    void decodedFields();
    void encodedRecords_data();
    void encodedRecords();

private:
    StatisticsCodec m_codec;
};

void tst_StatisticsCodec::layouts_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<QByteArray>("problem");

    const QByteArray list = s3() + u16(0x206) + u32(0);
    QTest::newRow("list") << quint32(StatList) << list + u32(0) << QByteArray();
    QTest::newRow("list, two limits") << quint32(StatList)
                                      << list + u32(0x5) + f32(1) + f32(2) + f32(3) + f32(4)
                                      << QByteArray();
    QTest::newRow("list, mask 0x5 with one pair") << quint32(StatList)
            << list + u32(0x5) + f32(1) + f32(2)
            << QByteArray("the threshold block: mask 0x5 needs 16 bytes of limits, 8 bytes left");
    QTest::newRow("list, mask 0xffffffff without limits") << quint32(StatList)
            << list + u32(0xffffffff)
            << QByteArray("the threshold block: mask 0xffffffff needs 256 bytes of limits, "
                          "0 bytes left");
    QTest::newRow("list, threshold block missing") << quint32(StatList) << list
            << QByteArray("the threshold block is missing (0 bytes left)");
    QTest::newRow("list, 3 bytes left over") << quint32(StatList) << list + u32(0) + "abc"
            << QByteArray("3 bytes left over after the threshold block");
    QTest::newRow("list, a limit pair beyond the mask") << quint32(StatList)
            << list + u32(0x1) + f32(1) + f32(2) + f32(3) + f32(4) << QByteArray();
    QTest::newRow("list, mask 0 with a limit pair") << quint32(StatList)
            << list + u32(0) + f32(1) + f32(2) << QByteArray();
    QTest::newRow("list, a limit pair and 3 bytes beyond the mask") << quint32(StatList)
            << list + u32(0x1) + f32(1) + f32(2) + f32(3) + f32(4) + "abc"
            << QByteArray("11 bytes left over after the threshold block");
    QTest::newRow("list, split type cut") << quint32(StatList) << s3() + u8(2)
            << QByteArray("the split type is missing (1 byte left)");
    QTest::newRow("list, empty payload") << quint32(StatList) << QByteArray()
            << QByteArray("the start of the period is missing (0 bytes left)");
    QTest::newRow("list, path count 0xffffffff") << quint32(StatList)
            << str("2024-03-01") + str("2024-03-02") + u32(0xffffffff) + "abc"
            << QByteArray("the path: count 4294967295 with 3 bytes left");
    QTest::newRow("list, path without NUL") << quint32(StatList)
            << str("2024-03-01") + str("2024-03-02") + u32(3) + "abc" + u16(0) + u32(0) + u32(0)
            << QByteArray("the path does not end with a NUL");
    QTest::newRow("list, null path") << quint32(StatList)
            << str("2024-03-01") + str("2024-03-02") + u32(0) + u16(0) + u32(0) + u32(0)
            << QByteArray();
    QTest::newRow("limited list") << quint32(StatListMax)
            << s3() + u16(0x206) + u32(5) + u32(0xffffffff) + u32(0) + u32(0) << QByteArray();
    QTest::newRow("limited list, plain list layout") << quint32(StatListMax) << list + u32(0)
            << QByteArray("the reserved u32 is missing (0 bytes left)");
    QTest::newRow("graph") << quint32(StatGraph)
            << s3() + u16(0x206) + u32(288) + u8(2) + u32(0) + u8(1) + u8(0) << QByteArray();
    QTest::newRow("graph, last byte missing") << quint32(StatGraph)
            << s3() + u16(0x206) + u32(288) + u8(2) + u32(0) + u8(1)
            << QByteArray("the reserved u8 is missing (0 bytes left)");
    QTest::newRow("item") << quint32(StatItem) << s3() + u16(0x201) + u32(0) << QByteArray();
    QTest::newRow("item, 4 bytes left over") << quint32(StatItem)
            << s3() + u16(0x201) + u32(0) + u32(0)
            << QByteArray("4 bytes left over after the reserved u32");
    QTest::newRow("duration list") << quint32(StatDurationList) << s3() + u16(0) + u32(0)
                                   << QByteArray();
    QTest::newRow("subscriber count") << quint32(StatSubscriberCount) << s3() + u16(0)
                                      << QByteArray();
    QTest::newRow("subscriber count graph, values missing") << quint32(StatSubscriberCountGraph)
            << s3() + u16(0) + u16(0)
            << QByteArray("the number of values is missing (2 bytes left)");
    QTest::newRow("recursive list") << quint32(StatRecursiveList) << s3() + u16(0) + u8(3) + u32(0)
                                    << QByteArray();
    QTest::newRow("sub-item count list") << quint32(StatSubItemCountList) << s3() + u16(0)
                                         << QByteArray();
    const QByteArray merged = str("2024-03-01") + str("2024-03-02") + u8(1) + u8(1);
    QTest::newRow("merged list") << quint32(StatMergedList)
                                 << merged + u32(2) + str("/Sales/") + str("/Lab/")
                                 << QByteArray();
    QTest::newRow("merged list, count 0xffffffff") << quint32(StatMergedList)
            << merged + u32(0xffffffff) + str("/a/")
            << QByteArray("the path list: count 4294967295 with 8 bytes left");
    QTest::newRow("merged list, count 3 with two paths") << quint32(StatMergedList)
            << merged + u32(3) + str("/a/") + str("/b/")
            << QByteArray("path 3 of the path list is missing (0 bytes left)");
    QTest::newRow("merged list, count 0") << quint32(StatMergedList) << merged + u32(0)
                                          << QByteArray();
    QTest::newRow("value types") << quint32(StatValueTypes) << QByteArray() << QByteArray();
    QTest::newRow("value types, one byte") << quint32(StatValueTypes) << u8(0)
            << QByteArray("1 byte left over after the header");
    QTest::newRow("NAT fields, 8 bytes") << quint32(StatNatFields) << u64(0)
            << QByteArray("8 bytes left over after the header");
}

void tst_StatisticsCodec::layouts()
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

void tst_StatisticsCodec::decodedFields()
{
    TestModel::Query query;
    QByteArray problem;
    WireReader limited(s3("/Lab/") + u16(0x215) + u32(7) + u32(0xffffffff) + u32(99)
                       + u32(0x12) + f32(1.5f) + f32(2.5f) + f32(-3) + f32(0));
    QVERIFY(m_codec.decode(StatListMax, limited, &query, &problem));
    QCOMPARE(query.start, QByteArray("2024-03-01"));
    QCOMPARE(query.end, QByteArray("2024-03-02"));
    QCOMPARE(query.path, QByteArray("/Lab/"));
    QCOMPARE(query.splitType, quint16(0x215));
    QCOMPARE(query.maxResult, 7u);
    QCOMPARE(query.sortOrder, 0xffffffffu);
    QCOMPARE(query.thresholds.fieldMask, 0x12u);
    QCOMPARE(query.thresholds.minimums, QVector<float>({ 1.5f, -3 }));
    QCOMPARE(query.thresholds.maximums, QVector<float>({ 2.5f, 0 }));

    // Limits beyond the mask's bits belong to no field the mask names.
    WireReader surplus(s3() + u16(0x206) + u32(0) + u32(0x4) + f32(7) + f32(8) + f32(9)
                       + f32(10));
    QVERIFY(m_codec.decode(StatList, surplus, &query, &problem));
    QCOMPARE(query.thresholds.fieldMask, 0x4u);
    QCOMPARE(query.thresholds.minimums, QVector<float>({ 7 }));
    QCOMPARE(query.thresholds.maximums, QVector<float>({ 8 }));

    WireReader graph(s3() + u16(0x201) + u32(289) + u8(1) + u32(0) + u8(1) + u8(0));
    QVERIFY(m_codec.decode(StatGraph, graph, &query, &problem));
    QCOMPARE(query.numValues, 289u);
    QCOMPARE(query.graphMode, quint8(1));
    QCOMPARE(query.usage, quint8(1));

    WireReader merged(str("a") + str("b") + u8(0) + u8(1) + u32(3) + str("/x/") + u32(0)
                      + str("/z/"));
    QVERIFY(m_codec.decode(StatMergedList, merged, &query, &problem));
    QCOMPARE(query.operand, quint8(0));
    QCOMPARE(query.withData, quint8(1));
    QCOMPARE(query.paths, QVector<QByteArray>({ "/x/", "", "/z/" }));
}

void tst_StatisticsCodec::encodedRecords_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    TestModel::ListNode node;
    node.name = "Web";
    node.parent = "Sales";
    node.depth = 2;
    node.flags = 2;
    node.splitType = 0x201;
    node.wordB = 2;
    node.valueMask = 0x5;
    node.extraMask = 0x2;
    node.filterMask = 0x4;
    node.filterMaskAlt = 0x2;
    node.values = { 10, 20, 30 };
    const QByteArray values = u64(10) + u64(20) + u64(30);
    QTest::newRow("list node") << m_codec.listNode(node)
            << str("Web") + u8(2) + u8(1) + u16(0x201) + u32(0x5) + u16(2) + u16(2) + u32(0x2)
                    + values;
    QTest::newRow("ranked list node") << m_codec.rankedListNode(node)
            << str("Web") + u8(2) + u8(1) + u16(0x201) + u32(0x5) + u16(2) + u16(2) + u32(0x2)
                    + u32(0x4) + u32(0x2) + values;
    QTest::newRow("recursive node") << m_codec.recursiveNode(node)
            << str("Web") + u8(2) + u8(1) + u16(0x201) + u32(0x5) + u16(2) + u32(0x2)
                    + str("Sales") + u8(2) + values;

    TestModel::ListHeader header;
    header.kind = 1;
    header.pairMask = 0x3;
    header.pairs = { qMakePair(1u, 4u), qMakePair(2u, 4u) };
    const QByteArray pairs = u32(0x3) + u8(2) + u32(1) + u32(4) + u32(2) + u32(4);
    QTest::newRow("list header") << m_codec.listHeader(header) << u8(1) + pairs;
    QTest::newRow("duration header, no kind byte") << m_codec.durationHeader(header) << pairs;

    TestModel::GraphRecord record;
    record.fieldMask = 0x3007 | TestModel::GraphX1Bit | TestModel::GraphX2Bit;
    record.vtypeMask = 0x2;
    record.timestamp = 0x90000000u;
    record.x1 = 5;
    record.x2 = 6;
    record.ints = { 1, -1, 3 };
    record.reals = { 0.5, 1.5 };
    record.vtypes = { 0.0, 2.0 };
    QTest::newRow("graph record with x1 and x2") << m_codec.graphRecord(record)
            << u32(record.fieldMask) + u8(3) + u8(2) + u32(0x2) + u8(2) + u32(0x90000000u)
                    + u64(5) + u64(6) + u64(1) + u64(~quint64(0)) + u64(3)
                    + u64(0x3fe0000000000000ULL) + u64(0x3ff8000000000000ULL) + u64(0)
                    + u64(0x4000000000000000ULL);

    TestModel::SubItemNode subItems;
    subItems.name = "Lab";
    subItems.splitType = 0x206;
    subItems.wordB = 1;
    subItems.counts.mask = 0x9;
    subItems.counts.counts = { 7, 2 };
    QTest::newRow("sub-item node") << m_codec.subItemNode(subItems)
            << str("Lab") + u16(0x206) + u16(1) + u32(0x9) + u8(2) + u32(7) + u32(2);
    TestModel::DurationNode duration { "Web", 0x201, 2, 3, 86400 };
    QTest::newRow("duration node") << m_codec.durationNode(duration)
            << str("Web") + u16(0x201) + u16(2) + u16(3) + u64(86400);
    QTest::newRow("value type") << m_codec.valueTypeRecord(*TestModel::valueType(0x203))
            << u16(0x203) + u8(1) + str("Subscriber") + str("sub");
    const TestModel::Field translations = TestModel::fields(TestModel::NatFamily).totals[0];
    QTest::newRow("field") << m_codec.fieldRecord(translations)
            << u32(0x100) + u8(1) + u8(1) + str("Translations");
}

void tst_StatisticsCodec::encodedRecords()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);

    QCOMPARE(encoded.toHex(' '), expected.toHex(' '));
}

QTEST_APPLESS_MAIN(tst_StatisticsCodec)
#include "tst_statisticscodec.moc"
