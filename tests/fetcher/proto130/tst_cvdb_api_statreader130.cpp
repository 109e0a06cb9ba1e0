// The statistics reply readers of the 13.0 protocol (cvdb_stats130) where they differ from 13.1:
// values of list, item, recursive-list and graph records, the pairs of list headers and the
// extra graph values as 32-bit floats, and names cut at 63 bytes (an item's at 62); replies are
// encoded by the test server's 13.0 codec where it has them.
#include "cvdbtest_lists.h"
#include "cvdbtest_wire.h"
#include "protocol/statisticscodec130.h"
#include "statsmodel.h"

#include "cvdb_api_statreader14.h"

#include "cv_init.h"
#include "cv_list.h"
#include "cv_malloc.h"

#include <QtTest>

#include <math.h>

using CVTestServer::StatisticsCodec130;

namespace {

using TestModel::makeListNode;

// Replies are built in two ways: by the test server's 13.0 codec for list headers, list, recursive
// and duration nodes, or word by word with Wire where a test needs exact bytes or a truncated
// record. Each body is wrapped by dataReply and parsed by one of the statreader handle functions.
// The nodes in the resulting cv_list are reached with nth. Each test frees the nodes with their
// own call, clears list->nodes, and only then frees the list and destroys the reply. initTestCase
// runs cv_init once before any reader is used.
const StatisticsCodec130 codec;

Wire &f32(Wire &wire, float value)
{
    // memcpy copies the float's bit pattern into an integer without type-punning through pointers.
    // That pattern is then written with the same byte order Wire uses for any u32.
    quint32 bits;
    memcpy(&bits, &value, sizeof bits);
    return wire.u32(bits);
}

} // namespace

class tst_cvdb_api_statreader130 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listValuesAreFloats();
    void headerValues_data();
    void headerValues();
    void names_data();
    void names();
    void graphRecords();
    void graphCutBeforeItsValues();
    void durationStaysInteger();
};

void tst_cvdb_api_statreader130::initTestCase()
{
    // Nothing here can run before the library is initialised, and failing initTestCase skips every
    // test.
    QVERIFY(cv_init(0));
    // The list cache takes its first block of nodes once and keeps it.
    cv_list_free(cv_list_append(CV_LIST_ID_GENERIC, nullptr, nullptr));
}

// A record with A = 2, B = 1: twelve bytes of values after the masks, as three floats.
void tst_cvdb_api_statreader130::listValuesAreFloats()
{
    TestModel::ListHeader header;
    header.pairMask = 0x1;
    // The one pair is (1, 12), and the reader's pair_values[0] is checked against 12, its second
    // member.
    header.pairs = { { 1, 12 } };
    const QByteArray body = codec.listHeader(header)
            + codec.listNode(makeListNode("Lab", 0x201, 0x5, 0x1, { 1500, 1234567, 3 }))
            + codec.listNode(makeListNode("Web", 0x202, 0x1, 0, { 7 }));
    cvdb_api_msg_t *reply = dataReply(body);
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    QVERIFY(list);
    QCOMPARE(list->pair_count, u8(1));
    QCOMPARE(list->pair_values[0], 12u);
    QCOMPARE(cv_list_length(list->nodes), 2u);
    const auto *lab = nth<cvdb_api_statreader_list_node_t>(list->nodes, 0);
    // The integer value array stays null, and the values are found only in float_values.
    QVERIFY(!lab->values);
    QCOMPARE(lab->num_values, u8(2));
    QCOMPARE(lab->num_extra_values, u8(1));
    QCOMPARE(lab->float_values[0], 1500.0f);
    // 1234567 is below 2^24 (16777216), so a float holds it exactly and the exact comparison
    // holds.
    QCOMPARE(lab->float_values[1], 1234567.0f);
    QCOMPARE(lab->float_values[2], 3.0f);
    QCOMPARE(nth<cvdb_api_statreader_list_node_t>(list->nodes, 1)->float_values[0], 7.0f);
    cvdb_api_statreader_list_nodes_free(list->nodes);
    // list->nodes is cleared after the nodes are freed by their own call, before the list itself
    // is freed.
    list->nodes = nullptr;
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader130::headerValues_data()
{
    QTest::addColumn<float>("sent");
    QTest::addColumn<int>("kept");
    QTest::newRow("12.2") << 12.2f << 12;
    QTest::newRow("2.9") << 2.9f << 2;
    QTest::newRow("-2.9") << -2.9f << -2;
    QTest::newRow("0.9") << 0.9f << 0;
    // NaN, 3e9 and -3e9 lie outside the signed 32-bit range (about ±2147483647), and all three are
    // expected to read as 0x80000000.
    QTest::newRow("NaN") << float(NAN) << int(0x80000000);
    QTest::newRow("3e9") << 3e9f << int(0x80000000);
    QTest::newRow("-3e9") << -3e9f << int(0x80000000);
}

// A header value is the integer it counts, truncated toward zero.
void tst_cvdb_api_statreader130::headerValues()
{
    QFETCH(float, sent);
    QFETCH(int, kept);
    Wire body;
    // This is a hand-built header: the mask word 0x1, a byte 1, then one pair of floats. The first
    // float is 1.0 and the second is the value under test, the only one checked.
    body.u32(0x1).u8(1);
    f32(body, 1.0f);
    f32(body, sent);
    cvdb_api_msg_t *reply = dataReply(body.data());
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    QVERIFY(list);
    QCOMPARE(int(list->pair_values[0]), kept);
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader130::names_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("listKept");
    QTest::addColumn<int>("itemKept");
    // Names of up to 62 bytes are kept whole. At 63 bytes only the item reader cuts, to 62. At 100
    // bytes the list readers keep 63 and the item reader keeps 62.
    QTest::newRow("0 bytes") << 0 << 0 << 0;
    QTest::newRow("62 bytes") << 62 << 62 << 62;
    QTest::newRow("63 bytes") << 63 << 63 << 62;
    QTest::newRow("100 bytes") << 100 << 63 << 62;
}

// List, recursive-list and item records keep 63 bytes of a name (an item 62) and read on after
// the whole name.
void tst_cvdb_api_statreader130::names()
{
    QFETCH(int, length);
    QFETCH(int, listKept);
    QFETCH(int, itemKept);
    const QByteArray name(length, 'n');
    // The node carries a single value, 5. Reading 5.0 after each name comparison shows that the
    // reader went past every byte of the name, not just the bytes it kept.
    TestModel::ListNode node = makeListNode(name, 0x201, 0x1, 0, { 5 });

    // listHeader({}) writes a default header with no pairs, so only the node's name and value
    // matter.
    cvdb_api_msg_t *reply = dataReply(codec.listHeader({}) + codec.listNode(node));
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    const auto *listed = nth<cvdb_api_statreader_list_node_t>(list->nodes, 0);
    QCOMPARE(QByteArray(listed->name), name.left(listKept));
    QCOMPARE(listed->float_values[0], 5.0f);
    cvdb_api_statreader_list_nodes_free(list->nodes);
    list->nodes = nullptr;
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);

    // The parent is given the same name, so the recursive reader's parent must be cut at the same
    // 63 bytes.
    node.parent = name;
    node.depth = 1;
    reply = dataReply(codec.recursiveNode(node));
    cv_list_t *nodes = cvdb_api_statreader_recursive_list_handle(reply, nullptr);
    const auto *recursive = nth<cvdb_api_statreader_list_node_t>(nodes, 0);
    QCOMPARE(QByteArray(recursive->name), name.left(listKept));
    QCOMPARE(QByteArray(recursive->parent), name.left(listKept));
    QCOMPARE(recursive->float_values[0], 5.0f);
    cvdb_api_statreader_list_nodes_free(nodes);
    cvdb_api_msg_destroy(reply);

    reply = dataReply(codec.listNode(makeListNode(name, 0x201, 0x1, 0, { 5 })));
    // The item reader takes a bare list node with no header in front, and its result is released
    // with a single cv_free.
    cvdb_api_statreader_list_node_t *item = cvdb_api_statreader_transfer_get_handle(reply);
    QVERIFY(item);
    QCOMPARE(QByteArray(item->name), name.left(itemKept));
    QCOMPARE(item->float_values[0], 5.0f);
    cv_free(item);
    cvdb_api_msg_destroy(reply);
}

// Flags 0x03000000 and counts 1 and 2: the time, two 4-byte extra values, then three floats,
// and the next record right after them.
void tst_cvdb_api_statreader130::graphRecords()
{
    Wire body;
    body.u32(2);
    // First record: flags 0x03000001, count bytes 1 and 2, the mask 0x3 between them, and the time
    // 600.
    body.u32(0x03000001).u8(1).u32(0x3).u8(2).u32(600);
    f32(body, 70.0f);
    f32(body, 80.0f);
    f32(body, 2.5f);
    f32(body, -1.0f);
    f32(body, float(NAN));
    // The second record has no flags in the high byte, so its time 900 is followed directly by one
    // float.
    body.u32(0x1).u8(1).u32(0).u8(0).u32(900);
    f32(body, 4.0f);
    cvdb_api_msg_t *reply = dataReply(body.data());
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
    QVERIFY(graph);
    QCOMPARE(cv_list_length(graph->nodes), 2u);
    const auto *first = nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 0);
    QCOMPARE(first->timestamp, 600u);
    // The integer array stays null even though num_ints is 1; only the floats are checked.
    QVERIFY(!first->ints);
    QCOMPARE(first->num_ints, u8(1));
    QCOMPARE(first->num_vtype_values, u8(2));
    QCOMPARE(first->floats[0], 2.5f);
    QCOMPARE(first->floats[1], -1.0f);
    // NaN never compares equal, even to itself, so it is tested with isnan.
    QVERIFY(std::isnan(first->floats[2]));
    const auto *second = nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 1);
    QCOMPARE(second->timestamp, 900u);
    QCOMPARE(second->floats[0], 4.0f);
    QCOMPARE(graph->field_mask, 0x1u);
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
}

// A record whose values are not all there is dropped with the rest of the message.
void tst_cvdb_api_statreader130::graphCutBeforeItsValues()
{
    Wire body;
    body.u32(2);
    body.u32(0x1).u8(1).u32(0).u8(0).u32(600);
    f32(body, 1.0f);
    // This record's count byte 2 asks for two floats, but only 2.0 follows, so the body ends
    // inside the record.
    body.u32(0x1).u8(2).u32(0).u8(0).u32(900);
    f32(body, 2.0f);
    cvdb_api_msg_t *reply = dataReply(body.data());
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
    QVERIFY(graph);
    // The graph is still returned, holding only the first, complete record.
    QCOMPARE(cv_list_length(graph->nodes), 1u);
    QCOMPARE(nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 0)->floats[0], 1.0f);
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader130::durationStaysInteger()
{
    TestModel::ListHeader header;
    header.pairMask = 0x1;
    header.pairs = { { 1, 3 } };
    // 1 << 40 is 1099511627776, which needs more than 32 bits. Reading it back exactly shows that
    // durations stay 64-bit integers rather than floats.
    const TestModel::DurationNode node { "Lab", 0x201, 1, 0, quint64(1) << 40 };
    cvdb_api_msg_t *reply = dataReply(codec.durationHeader(header) + codec.durationNode(node));
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_duration_handle(reply, nullptr);
    QVERIFY(list);
    QCOMPARE(list->pair_values[0], 3u);
    const auto *duration = nth<cvdb_api_statreader_list_duration_node_t>(list->nodes, 0);
    QCOMPARE(duration->duration, quint64(1) << 40);
    QCOMPARE(duration->split_type, u16(0x201));
    // Duration nodes are released through cvdb_api_statreader_result_free, not the list-node freer
    // used for float lists.
    cvdb_api_statreader_result_free(list->nodes);
    list->nodes = nullptr;
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

QTEST_APPLESS_MAIN(tst_cvdb_api_statreader130)
#include "tst_cvdb_api_statreader130.moc"
