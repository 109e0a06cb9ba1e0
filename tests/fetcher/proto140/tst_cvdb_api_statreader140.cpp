// The statistics requests and reply readers of the 14.0 protocol (cvdb_stats140) where they
// differ from 14.1, on replies that the test server's 14.0 codec encodes: the graph request
// without usage flag, graph replies without header and bitmap (whole, spread, cut and hostile),
// names cut at 383 bytes, and sub-item counts of the mask bits 0 to 27.
#include "cvdbtest_lists.h"
#include "cvdbtest_wire.h"
#include "protocol/statisticscodec140.h"
#include "statsmodel.h"

#include "cvdb_api_statreader14.h"

#include "cv_init.h"
#include "cv_list.h"
#include "cv_malloc.h"

#include <QtTest>

using CVTestServer::StatisticsCodec140;

namespace {

using TestModel::makeGraphRecord;
using TestModel::makeListNode;

const StatisticsCodec140 codec;
const int nameMax = 383;

QStringList graphTimes(const cvdb_api_statreader_graph_t *graph)
{
    QStringList times;
    for (cv_list_t *n = graph->nodes; n; n = n->next) {
        const auto *node = static_cast<cvdb_api_statreader_graph_node_t *>(n->data);
        times << QString::number(node->timestamp);
    }
    return times;
}

// The name and one value of every record of a list, in order.
template <typename T, typename Value>
void collect(cv_list_t *nodes, Value valueOf, QList<QByteArray> *names, QList<u64> *values)
{
    for (cv_list_t *n = nodes; n; n = n->next) {
        const T *node = static_cast<const T *>(n->data);
        *names << node->name;
        *values << valueOf(node);
    }
}

} // namespace

class tst_cvdb_api_statreader140 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void graphRequest_data();
    void graphRequest();
    void graphAcrossReplies();
    void graphCut_data();
    void graphCut();
    void longNames_data();
    void longNames();
    void subItemCounts_data();
    void subItemCounts();
    void subItemCountList();
    void hostileGraphs_data();
    void hostileGraphs();
};

void tst_cvdb_api_statreader140::initTestCase()
{
    QVERIFY(cv_init(0));
    // The list cache takes its first block of nodes once and keeps it.
    cv_list_free(cv_list_append(CV_LIST_ID_GENERIC, nullptr, nullptr));
}

void tst_cvdb_api_statreader140::graphRequest_data()
{
    QTest::addColumn<u8>("usage");

    QTest::newRow("usage flag 0") << u8(0);
    QTest::newRow("usage flag 1") << u8(1);
}

void tst_cvdb_api_statreader140::graphRequest()
{
    QFETCH(u8, usage);

    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    QCOMPARE(cvdb_api_statreader_graph(handle, 3, "2024-03-01", "2024-03-02", "/Lab?Group/",
                                       0x201, 24, 2, 0, usage, 0),
             1u);
    // After the three texts: u16 split, u32 values, u8 mode, u32 0, and nothing more.
    const QByteArray payload = Wire().u32(3).u32(1).str("2024-03-01").str("2024-03-02")
                                   .str("/Lab?Group/").u16(0x201).u32(24).u8(2).u32(0);
    QCOMPARE(queuedFrames(handle), QList<QByteArray> { frameBytes(0x19a03, payload) });
    cvdb_api_handle_destroy(handle);
}

// The records themselves are those of 14.1; what differs is around them.
void tst_cvdb_api_statreader140::graphAcrossReplies()
{
    TestModel::GraphRecord first = makeGraphRecord(1000, 0x3 | (3u << 24), { 1, -1 }, {}, 0x1,
                                                   { 7.0 });
    first.x1 = 0x1111;
    first.x2 = 0x2222;
    const TestModel::GraphRecord second = makeGraphRecord(1060, 0x1, { 42 }, {}, 0, {});
    const TestModel::GraphRecord third = makeGraphRecord(1120, 0x1, { -5 }, {}, 0x1, { 3.0 });
    ReportLog log;
    cvdb_api_msg_t *one = dataReply(codec.graphHeader(3, 5, 2, 0) + codec.graphRecord(first)
                                    + codec.graphRecord(second), &log);
    // The next reply starts with a record: the leading word comes once.
    cvdb_api_msg_t *two = dataReply(codec.graphRecord(third), &log);

    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(one, nullptr);
    QCOMPARE(graph->lead_word, 3u);
    QCOMPARE(graphTimes(graph), QStringList({ "1000", "1060" }));
    QCOMPARE(cvdb_api_statreader_graph_handle(two, graph), graph);
    QCOMPARE(graphTimes(graph), QStringList({ "1000", "1060", "1120" }));
    auto *node = nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 0);
    QCOMPARE(node->x2, u64(0x2222));
    QCOMPARE(node->vtype_ints[0], s64(7));
    QCOMPARE(nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 2)->ints[0], s64(-5));
    QCOMPARE(graph->nodes_received, 3u);
    // No header and no bitmap.
    QCOMPARE(graph->node_total, 0u);
    QCOMPARE(graph->header_a, u16(0));
    QCOMPARE(graph->usage_count, 0u);
    QVERIFY(!graph->usage_bm);
    QVERIFY(log.reports.isEmpty());
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(one);
    cvdb_api_msg_destroy(two);
}

void tst_cvdb_api_statreader140::graphCut_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<u32>("lead");

    const QByteArray lead = codec.graphHeader(2, 0, 0, 0);
    const QByteArray first = codec.graphRecord(makeGraphRecord(60, 0x1, { 4 }, {}, 0, {}));
    const QByteArray second =
        codec.graphRecord(makeGraphRecord(120, 0x7, { 4, 5 }, { 6 }, 0x1, { 7 }));
    QTest::newRow("second record cut in its values")
        << lead + first + second.chopped(8) << QStringList { "60" } << 2u;
    QTest::newRow("second record cut in its fixed fields")
        << lead + first + second.left(10) << QStringList { "60" } << 2u;
    QTest::newRow("4 bytes after the last record")
        << lead + first + Wire().u32(180).data() << QStringList { "60" } << 2u;
    QTest::newRow("leading word only") << lead << QStringList() << 2u;
    QTest::newRow("leading word of 2 bytes") << lead.left(2) << QStringList() << 0u;
    QTest::newRow("empty") << QByteArray() << QStringList() << 0u;
}

void tst_cvdb_api_statreader140::graphCut()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, times);
    QFETCH(u32, lead);

    ReportLog log;
    cvdb_api_msg_t *reply = dataReply(payload, &log);
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
    QVERIFY(graph);
    QCOMPARE(graphTimes(graph), times);
    QCOMPARE(graph->lead_word, lead);
    // Short reads are silent in the 14.x readers.
    QVERIFY(log.reports.isEmpty());
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader140::longNames_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("length");

    for (const char *reader : { "list", "item", "recursive", "duration", "sub-item list",
                                "subscriber list" }) {
        for (int length : { 300, 383, 384, 500, 3000 }) {
            QTest::addRow("%s name of %d bytes", reader, length)
                << QString::fromLatin1(reader) << length;
        }
    }
}

// Every reader keeps at most 383 bytes of a name and reads the next field after the whole text:
// the record's value, and the record after it, are read whole.
void tst_cvdb_api_statreader140::longNames()
{
    QFETCH(QString, reader);
    QFETCH(int, length);

    using ListNode = cvdb_api_statreader_list_node_t;
    const QByteArray name(length, 'n');
    const auto firstValue = [](const ListNode *node) { return node->values[0]; };
    QList<QByteArray> names;
    QList<u64> values;
    if (reader == QLatin1String("list")) {
        cvdb_api_msg_t *reply = dataReply(
            codec.listHeader({}) + codec.listNode(makeListNode(name, 0x201, 0x1, 0, { 5 }))
            + codec.listNode(makeListNode("after", 0x201, 0x1, 0, { 6 })));
        cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
        collect<ListNode>(list->nodes, firstValue, &names, &values);
        cvdb_api_statreader_list_free(list);
        cvdb_api_msg_destroy(reply);
    } else if (reader == QLatin1String("item")) {
        // An item reply holds one record.
        cvdb_api_msg_t *reply =
            dataReply(codec.listNode(makeListNode(name, 0x201, 0x1, 0, { 5 })));
        ListNode *node = cvdb_api_statreader_transfer_get_handle(reply);
        names << node->name;
        values << node->values[0];
        cv_free(node);
        cvdb_api_msg_destroy(reply);
    } else if (reader == QLatin1String("recursive")) {
        TestModel::ListNode node = makeListNode(name, 0x201, 0x1, 0, { 5 });
        node.parent = name;
        TestModel::ListNode after = makeListNode("after", 0x201, 0x1, 0, { 6 });
        after.parent = "p";
        cvdb_api_msg_t *reply = dataReply(codec.recursiveNode(node) + codec.recursiveNode(after));
        cv_list_t *nodes = cvdb_api_statreader_recursive_list_handle(reply, nullptr);
        QCOMPARE(QByteArray(nth<ListNode>(nodes, 0)->parent), name.left(nameMax));
        collect<ListNode>(nodes, firstValue, &names, &values);
        cvdb_api_statreader_list_nodes_free(nodes);
        cvdb_api_msg_destroy(reply);
    } else if (reader == QLatin1String("duration")) {
        cvdb_api_msg_t *reply = dataReply(codec.durationHeader({})
                                          + codec.durationNode({ name, 0x201, 1, 0, 5 })
                                          + codec.durationNode({ "after", 0x201, 1, 0, 6 }));
        cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_duration_handle(reply, nullptr);
        collect<cvdb_api_statreader_list_duration_node_t>(
            list->nodes, [](const auto *node) { return node->duration; }, &names, &values);
        cvdb_api_statreader_list_free(list);
        cvdb_api_msg_destroy(reply);
    } else if (reader == QLatin1String("sub-item list")) {
        const TestModel::SubItemNode node { name, 0x206, 1, { 0x1, { 5 } } };
        const TestModel::SubItemNode after { "after", 0x206, 1, { 0x1, { 6 } } };
        cvdb_api_msg_t *reply = dataReply(codec.subItemNode(node) + codec.subItemNode(after));
        cv_list_t *nodes = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
        collect<cvdb_api_statreader_subitem_node_t>(
            nodes, [](const auto *node) { return node->counts[0]; }, &names, &values);
        cvdb_api_statreader_result_free(nodes);
        cvdb_api_msg_destroy(reply);
    } else {
        cvdb_api_msg_t *reply = dataReply(codec.subscriberNode({ name, 0x203, 1, 5 })
                                          + codec.subscriberNode({ "after", 0x203, 1, 6 }));
        cv_list_t *nodes = cvdb_api_statreader_subscriber_count_list_handle(reply, nullptr);
        collect<cvdb_api_statreader_subscriber_count_listnode_t>(
            nodes, [](const auto *node) { return node->subscriber_count; }, &names, &values);
        cvdb_api_statreader_result_free(nodes);
        cvdb_api_msg_destroy(reply);
    }
    QList<QByteArray> wantedNames { name.left(nameMax), "after" };
    QList<u64> wantedValues { 5, 6 };
    if (reader == QLatin1String("item")) {
        wantedNames.removeLast();
        wantedValues.removeLast();
    }
    QCOMPARE(names, wantedNames);
    QCOMPARE(values, wantedValues);
}

void tst_cvdb_api_statreader140::subItemCounts_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<u32>("counted");
    QTest::addColumn<QVector<u32>>("counts");

    QTest::newRow("bits 0 and 28, one count")
        << codec.subItemCounts({ 0x10000001u, { 11, 12 } }) << 0x1u << QVector<u32> { 11 };
    // A count sent for bit 28 anyway is not read.
    QTest::newRow("bits 0 and 28, two counts")
        << Wire().u32(0x10000001u).u32(11).u32(12).data() << 0x1u << QVector<u32> { 11 };
    QTest::newRow("bits 0 to 27") << codec.subItemCounts({ 0x0fffffffu, QVector<quint32>(28, 5) })
                                  << 0x0fffffffu << QVector<u32>(28, 5);
    QTest::newRow("bits 0 to 31") << codec.subItemCounts({ ~0u, QVector<quint32>(29, 5) })
                                  << 0x0fffffffu << QVector<u32>(28, 5);
    QTest::newRow("mask 0") << codec.subItemCounts({ 0, {} }) << 0u << QVector<u32>();
}

void tst_cvdb_api_statreader140::subItemCounts()
{
    QFETCH(QByteArray, payload);
    QFETCH(u32, counted);
    QFETCH(QVector<u32>, counts);

    cvdb_api_msg_t *reply = dataReply(payload);
    cvdb_api_statreader_subitem_t *record = cvdb_api_statreader_subitem_count_handle(reply);
    QCOMPARE(record->counted_mask, counted);
    QCOMPARE(countsOf(record), counts);
    cvdb_api_statreader_subitem_count_free(record);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader140::subItemCountList()
{
    // Bits 0, 27 and 28: counts for the first two, and the next record right after them.
    const TestModel::SubItemNode wide { "Lab", 0x206, 1, { 0x18000001u, { 4, 5, 6 } } };
    const TestModel::SubItemNode next { "Sales", 0x206, 1, { 0x2, { 9 } } };
    cvdb_api_msg_t *reply = dataReply(codec.subItemNode(wide) + codec.subItemNode(next));
    cv_list_t *nodes = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
    QCOMPARE(cv_list_length(nodes), 2u);
    auto *lab = nth<cvdb_api_statreader_subitem_node_t>(nodes, 0);
    QCOMPARE(lab->value_mask, 0x18000001u);
    QCOMPARE(lab->counted_mask, 0x08000001u);
    QCOMPARE(QList<u32>({ lab->counts[0], lab->counts[1] }), QList<u32>({ 4, 5 }));
    auto *sales = nth<cvdb_api_statreader_subitem_node_t>(nodes, 1);
    QCOMPARE(QByteArray(sales->name), QByteArray("Sales"));
    QCOMPARE(sales->counts[0], 9u);
    cvdb_api_statreader_result_free(nodes);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader140::hostileGraphs_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("records");

    const QByteArray tail = "abcdefghij";
    QTest::newRow("value counts 0xff and 0xff")
        << Wire().u32(1).u32(~0u).u8(0xff).u32(~0u).u8(0xff).u32(60).bytes(tail).data() << 0;
    QTest::newRow("x1 and x2 with 8 bytes left")
        << Wire().u32(1).u32(3u << 24).u8(0).u32(0).u8(0).u32(60).u64(1).data() << 0;
    QTest::newRow("a thousand empty records")
        << Wire().u32(1).bytes(Wire().u32(0).u8(0).u32(0).u8(0).u32(60).data().repeated(1000))
                  .data()
        << 1000;
    QTest::newRow("leading word 0xffffffff, then a record")
        << Wire().u32(~0u).bytes(codec.graphRecord(makeGraphRecord(60, 0x1, { 4 }, {}, 0, {})))
                  .data()
        << 1;
}

void tst_cvdb_api_statreader140::hostileGraphs()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, records);

    const quint64 before = liveBytes();
    cvdb_api_msg_t *reply = dataReply(payload);
    cvdb_api_msg_t *again = dataReply(payload.mid(4));
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
    QCOMPARE(int(cv_list_length(graph->nodes)), records);
    QCOMPARE(cvdb_api_statreader_graph_handle(again, graph), graph);
    QCOMPARE(int(cv_list_length(graph->nodes)), 2 * records);
    QVERIFY(reply->msg->read_pos <= reply->msg->len);
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_destroy(again);
    QCOMPARE(liveBytes(), before);
}

QTEST_APPLESS_MAIN(tst_cvdb_api_statreader140)
#include "tst_cvdb_api_statreader140.moc"
