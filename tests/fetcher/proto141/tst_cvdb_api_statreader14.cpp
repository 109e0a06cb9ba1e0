// The statistics requests and reply readers of the 14.x protocol (cvdb_stats14), on replies
// that the test server's 14.x codec encodes: whole ones, cut ones and ones with hostile counts.
#include "cvdbtest_lists.h"
#include "cvdbtest_wire.h"
#include "protocol/statisticscodec14.h"
#include "statsmodel.h"

#include "cvdb_api_statistics.h"
#include "cvdb_api_statreader14.h"

#include "cv_init.h"
#include "cv_list.h"
#include "cv_malloc.h"

#include <QtTest>

#include <limits>

using CVTestServer::StatisticsCodec14;

namespace {

using TestModel::makeGraphRecord;

const u32 statreaderListId14 = 47;
const u32 statisticsListId14 = 51;

// Walks the chain through next until a null link and copies each node's name in order, reading
// data as a list node; a null list gives an empty result.
QList<QByteArray> names(cv_list_t *list)
{
    QList<QByteArray> result;
    for (; list; list = list->next)
        result << QByteArray(static_cast<cvdb_api_statreader_list_node_t *>(list->data)->name);
    return result;
}

// A node with a level word, which no 14.x record carries, and rank masks, which only the
// records of a limited list carry.
TestModel::ListNode sampleNode(const QByteArray &name, quint32 valueMask, quint32 extraMask,
                               const QVector<quint64> &values)
{
    TestModel::ListNode node = TestModel::makeListNode(name, 0x202, valueMask, extraMask, values);
    // These three are set to non-zero values so a check can tell whether a reader kept or dropped
    // them: listReply expects word_b and filter_mask to read 0 from a plain record, while
    // sortMasksFromTheCaller expects 0x10 and 0x20 from a ranked one.
    node.wordB = 3;
    node.filterMask = 0x10;
    node.filterMaskAlt = 0x20;
    return node;
}

TestModel::ListHeader pairHeader()
{
    TestModel::ListHeader header;
    // Mask 0x5 with the pairs (1, 2) and (3, 4); readers are expected to give pair_values 2 and 4,
    // the second value of each pair.
    header.pairMask = 0x5;
    header.pairs = { qMakePair(1u, 2u), qMakePair(3u, 4u) };
    return header;
}

} // namespace

// Runs each slot in declared order under QtTest, with initTestCase first. Each check builds reply
// bytes with the 14.x codec, wraps them with dataReply and hands them to one statreader function.
// It then compares the result's fields and frees both the result and the message. The list and
// graph readers also take their own earlier result back, so one result can grow over several
// replies.
class tst_cvdb_api_statreader14 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void mergedListRequest_data();
    void mergedListRequest();
    void listReply();
    void sortMasksFromTheCaller();
    void listAcrossReplies();
    void longNameIsCut();
    void durationList();
    void recursiveListAndItem();
    void graphAcrossReplies();
    void graphBitmapRightAfterHeader();
    void countLists();
    void subItemCounts_data();
    void subItemCounts();
    void subItemCountListRecords_data();
    void subItemCountListRecords();
    void valueTypesAndFields();
    void shortRepliesAreSilent_data();
    void shortRepliesAreSilent();
    void hostileCounts_data();
    void hostileCounts();

private:
    // One encoder shared by the test functions; the data functions build their own temporary
    // codecs instead.
    StatisticsCodec14 codec;
};

void tst_cvdb_api_statreader14::initTestCase()
{
    // Must succeed before any list, handle or message call below.
    QVERIFY(cv_init(0));
    // The list cache takes its first block of nodes once and keeps it.
    cv_list_free(cv_list_append(CV_LIST_ID_GENERIC, nullptr, nullptr));
}

void tst_cvdb_api_statreader14::mergedListRequest_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QByteArray>("tail");

    // The tail is what the request must end with after its fixed fields: a u32 path count, then
    // each path as a string, so an empty path list leaves only a count of 0.
    QTest::newRow("two paths") << QStringList { "/a/", "/b/" }
                               << Wire().u32(2).str("/a/").str("/b/").data();
    QTest::newRow("no paths") << QStringList() << Wire().u32(0).data();
}

void tst_cvdb_api_statreader14::mergedListRequest()
{
    QFETCH(QStringList, paths);
    QFETCH(QByteArray, tail);

    // texts owns the UTF-8 bytes whose pointers go into the list, so they stay alive until the
    // request has been built and the list freed.
    QList<QByteArray> texts;
    cv_list_t *list = nullptr;
    for (const QString &path : paths) {
        texts << path.toUtf8();
        list = cv_list_append(CV_LIST_ID_GENERIC, list, texts.last().data());
    }
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    // The call returns 1 once the request is queued on the handle; the list can be freed right
    // after it.
    QCOMPARE(cvdb_api_statreader_merged_list(handle, 3, "2024-01-01", "2024-01-02", 1, 1, list),
             1u);
    cv_list_free(list);
    // Expected layout: u32 3, then a u32 1, then both dates as strings, then two u8 values of 1,
    // then the path tail from the data row.
    const QByteArray payload = Wire().u32(3).u32(1).str("2024-01-01").str("2024-01-02").u8(1)
                                   .u8(1).bytes(tail);
    // Exactly one frame may be queued, and it must equal frameBytes(0x19a1c, payload) byte for
    // byte.
    QCOMPARE(queuedFrames(handle), QList<QByteArray> { frameBytes(0x19a1c, payload) });
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_statreader14::listReply()
{
    ReportLog log;
    const TestModel::ListNode alphaNode = sampleNode("alpha", 0x5, 0x1, { 1, 2, 3 });
    cvdb_api_msg_t *reply = dataReply(codec.listHeader(pairHeader()) + codec.listNode(alphaNode)
                                          + codec.listNode(sampleNode("beta", 0, 0, {})),
                                      &log);
    // A null second argument makes the reader start a new list from this reply, which begins with
    // the list header.
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    QVERIFY(list);
    // Kind 0 marks a list read by this plain reader; the ranked reader below gives 1.
    QCOMPARE(list->kind, u8(0));
    QCOMPARE(list->pair_mask, 0x5u);
    // The second value of each pair is kept.
    QCOMPARE(list->pair_count, u8(2));
    QCOMPARE(list->pair_values[0], 2u);
    QCOMPARE(list->pair_values[1], 4u);
    QCOMPARE(names(list->nodes), QList<QByteArray>({ "alpha", "beta" }));
    // The node chain carries the reader's own list id, checked on its first link.
    QCOMPARE(list->nodes->id, statreaderListId14);
    auto *alpha = nth<cvdb_api_statreader_list_node_t>(list->nodes, 0);
    // Value mask 0x5 has two bits set and extra mask 0x1 has one, so the three sent values fill
    // num_values 2 plus num_extra_values 1, stored in values[0..2] in that order.
    QCOMPARE(alpha->num_values, u8(2));
    QCOMPARE(alpha->num_extra_values, u8(1));
    QCOMPARE(alpha->split_type, u16(0x202));
    QCOMPARE(alpha->value_mask, 0x5u);
    QCOMPARE(alpha->flags, u16(2));
    // The sample's wordB of 3 doesn't come back, since a 14.x record has no level word; the same
    // goes for the rank mask on the next check.
    QCOMPARE(alpha->word_b, u16(0));
    QCOMPARE(alpha->extra_value_mask, 0x1u);
    QCOMPARE(alpha->filter_mask, 0u);
    QCOMPARE(QList<u64>({ alpha->values[0], alpha->values[1], alpha->values[2] }),
             QList<u64>({ 1, 2, 3 }));
    // A whole, well-formed reply leaves nothing in the report log.
    QVERIFY(log.reports.isEmpty());
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader14::sortMasksFromTheCaller()
{
    const TestModel::ListNode node = sampleNode("gamma", 0x3, 0, { 8, 9 });
    cvdb_api_msg_t *ranked = dataReply(codec.listHeader({}) + codec.rankedListNode(node));
    // The ranked reader takes the rank masks from the record and sets kind 1; the values still
    // follow them.
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_max_handle(ranked, nullptr);
    auto *gamma = nth<cvdb_api_statreader_list_node_t>(list->nodes, 0);
    QCOMPARE(list->kind, u8(1));
    QCOMPARE(gamma->filter_mask, 0x10u);
    QCOMPARE(gamma->filter_mask_alt, 0x20u);
    QCOMPARE(gamma->values[1], u64(9));
    cvdb_api_statreader_list_free(list);

    // The plain bytes read as a limited list: the first value is taken for the two masks, and
    // the record no longer holds its values.
    cvdb_api_msg_t *plain = dataReply(codec.listHeader({}) + codec.listNode(node));
    // The third argument 1 asks for the limited layout; the header still parses so a list is
    // returned, but the misread record yields no node.
    list = cvdb_api_statreader_list_handle_2(plain, nullptr, 1);
    QVERIFY(list);
    QCOMPARE(cv_list_length(list->nodes), 0u);
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(ranked);
    cvdb_api_msg_destroy(plain);
}

void tst_cvdb_api_statreader14::listAcrossReplies()
{
    cvdb_api_msg_t *first = dataReply(codec.listHeader({})
                                      + codec.listNode(sampleNode("a1", 1, 0, { 1 }))
                                      + codec.listNode(sampleNode("a2", 1, 0, { 2 })));
    // The second reply has no list header: given an existing list, the reader treats all its bytes
    // as further records.
    cvdb_api_msg_t *second = dataReply(codec.listNode(sampleNode("b1", 1, 0, { 3 }))
                                       + codec.listNode(sampleNode("b2", 1, 0, { 4 })));
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(first, nullptr);
    QCOMPARE(names(list->nodes), QList<QByteArray>({ "a1", "a2" }));
    // The list writer takes each reply's nodes; the next reply starts an empty node list.
    cvdb_api_statreader_result_free(list->nodes);
    list->nodes = nullptr;
    // Passing the list back makes the reader fill it and return the same pointer rather than a new
    // list.
    QCOMPARE(cvdb_api_statreader_list_handle(second, list), list);
    QCOMPARE(names(list->nodes), QList<QByteArray>({ "b1", "b2" }));
    QCOMPARE(nth<cvdb_api_statreader_list_node_t>(list->nodes, 1)->values[0], u64(4));
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(first);
    cvdb_api_msg_destroy(second);
}

void tst_cvdb_api_statreader14::longNameIsCut()
{
    const TestModel::ListNode longName = sampleNode(QByteArray(3000, 'n'), 1, 0, { 5 });
    cvdb_api_msg_t *reply = dataReply(codec.listHeader({}) + codec.listNode(longName)
                                      + codec.listNode(sampleNode("after", 1, 0, { 6 })));
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    // The 3000-byte name is kept as its first 2047 bytes, and the record after it still parses, so
    // the reader stays in step with the remaining bytes of the long name.
    QCOMPARE(names(list->nodes), QList<QByteArray>({ QByteArray(2047, 'n'), "after" }));
    QCOMPARE(nth<cvdb_api_statreader_list_node_t>(list->nodes, 1)->values[0], u64(6));
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader14::durationList()
{
    // The initializers are name, split type, two words and the duration; the second word (6) is
    // checked to read back as 0.
    const TestModel::DurationNode d1 { "d1", 0x201, 5, 6, 3600 };
    const TestModel::DurationNode d2 { "d2", 0x202, 1, 2, 60 };
    cvdb_api_msg_t *reply = dataReply(codec.durationHeader(pairHeader()) + codec.durationNode(d1)
                                      + codec.durationNode(d2));
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_duration_handle(reply, nullptr);
    // The duration header carries the same pair block as the list header, so the second pair value
    // is again 4.
    QCOMPARE(list->pair_values[1], 4u);
    QCOMPARE(cv_list_length(list->nodes), 2u);
    auto *first = nth<cvdb_api_statreader_list_duration_node_t>(list->nodes, 0);
    QCOMPARE(QByteArray(first->name), QByteArray("d1"));
    QCOMPARE(first->split_type, u16(0x201));
    QCOMPARE(first->word_b, u16(5));
    QCOMPARE(first->word_c, u16(0));
    QCOMPARE(first->duration, u64(3600));
    QCOMPARE(nth<cvdb_api_statreader_list_duration_node_t>(list->nodes, 1)->duration, u64(60));
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader14::recursiveListAndItem()
{
    TestModel::ListNode child = sampleNode("child", 0x1, 0x2, { 77, 78 });
    child.parent = "parent";
    child.depth = 2;
    // A recursive record carries a parent name and a depth besides the list fields; this reader
    // returns a bare node chain rather than a list result.
    cvdb_api_msg_t *reply = dataReply(codec.recursiveNode(child));
    cv_list_t *nodes = cvdb_api_statreader_recursive_list_handle(reply, nullptr);
    auto *node = nth<cvdb_api_statreader_list_node_t>(nodes, 0);
    QCOMPARE(QByteArray(node->parent), QByteArray("parent"));
    QCOMPARE(node->depth, u8(2));
    QCOMPARE(node->values[1], u64(78));
    QCOMPARE(nodes->id, statreaderListId14);
    // A bare chain from the recursive reader is freed with the nodes-free call, not the list-free
    // call.
    cvdb_api_statreader_list_nodes_free(nodes);
    cvdb_api_msg_destroy(reply);

    // A single plain list record with no header, read by the transfer reader into one node.
    cvdb_api_msg_t *item = dataReply(codec.listNode(sampleNode("item", 0x6, 0, { 10, 20 })));
    cvdb_api_statreader_list_node_t *record = cvdb_api_statreader_transfer_get_handle(item);
    QCOMPARE(QByteArray(record->name), QByteArray("item"));
    QCOMPARE(record->value_mask, 0x6u);
    QCOMPARE(record->values[1], u64(20));
    // The single node is released with cv_free.
    cv_free(record);
    cvdb_api_msg_destroy(item);
}

void tst_cvdb_api_statreader14::graphAcrossReplies()
{
    // Fields 0, 1, 2, 12 and 13 with x1 and x2; value types 0 and 2.
    const quint32 mask = 0x3007 | (3u << 24);
    // The arguments are timestamp, field mask, integers, reals, value type mask and value type
    // values; mask 0x5 selects value types 0 and 2.
    TestModel::GraphRecord wide = makeGraphRecord(1000, mask, { 1, -1, 13 }, { 2.75, 12.5 }, 0x5,
                                              { 7.0, 0.0, 9.5 });
    wide.x1 = 0x1111;
    wide.x2 = 0x2222;
    const TestModel::GraphRecord plain = makeGraphRecord(1060, 0x1, { 42 }, {}, 0, {});
    const TestModel::GraphRecord last = makeGraphRecord(1120, 0x1, { -5 }, {}, 0x1, { 3.0 });
    ReportLog log;
    cvdb_api_msg_t *one = dataReply(codec.graphHeader(3, 5, 2, 2) + codec.graphRecord(wide)
                                    + codec.graphRecord(plain), &log);
    // After the third and last record, the two trailing bytes are already usage bitmap data.
    cvdb_api_msg_t *two = dataReply(codec.graphRecord(last) + Wire().u8(0xAA).u8(0xBB).data(),
                                    &log);
    // The third reply brings three more bytes, though the bitmap needs only two more.
    cvdb_api_msg_t *three = dataReply(Wire().u8(0xCC).u8(0xDD).u8(0xEE), &log);

    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(one, nullptr);
    // The header of the first reply gives node_total 3 and header_a 5; nodes_received counts the
    // two records that reply carried.
    QCOMPARE(graph->node_total, 3u);
    QCOMPARE(graph->header_a, u16(5));
    QCOMPARE(graph->nodes_received, 2u);
    QCOMPARE(cvdb_api_statreader_graph_handle(two, graph), graph);
    QCOMPARE(cvdb_api_statreader_graph_handle(three, graph), graph);
    QCOMPARE(cv_list_length(graph->nodes), 3u);
    QCOMPARE(graph->nodes->id, statreaderListId14);

    auto *first = nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 0);
    QCOMPARE(first->timestamp, 1000u);
    QCOMPARE(first->x1, u64(0x1111));
    QCOMPARE(first->x2, u64(0x2222));
    // Five integer fields come back for mask bits 0, 1, 2, 12 and 13, and no reals, although two
    // reals were sent.
    QCOMPARE(first->int_fields, ~0u);
    QCOMPARE(first->num_ints, u8(5));
    QCOMPARE(first->num_reals, u8(0));
    QCOMPARE(QList<s64>({ first->ints[0], first->ints[1], first->ints[2], first->ints[3],
                          first->ints[4] }),
             QList<s64>({ 1, -1, 2, 12, 13 }));
    // Value type entries are read as integers, so 9.5 reads as 9 and vtype_values stays null,
    // while the count of 3 covers entries 0 through 2.
    QVERIFY(!first->vtype_values);
    QCOMPARE(first->num_vtype_values, u8(3));
    QCOMPARE(QList<s64>({ first->vtype_ints[0], first->vtype_ints[2] }), QList<s64>({ 7, 9 }));
    QCOMPARE(nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 2)->ints[0], s64(-5));
    // The header's per-record fields describe the last record.
    QCOMPARE(graph->num_ints, u8(1));
    QCOMPARE(graph->vtype_mask, 0x1u);
    // Two entries of 16 bits: four bytes, over two replies.
    QCOMPARE(graph->usage_received, 4u);
    // Bytes AA BB come from the second reply and CC DD from the third; the extra EE is not taken,
    // which keeps usage_received at exactly 4.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(graph->usage_bm), 4),
             QByteArray::fromHex("aabbccdd"));
    // Neither the records split over three replies nor the extra bitmap byte should produce a
    // report.
    QVERIFY(log.reports.isEmpty());
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(one);
    cvdb_api_msg_destroy(two);
    cvdb_api_msg_destroy(three);
}

void tst_cvdb_api_statreader14::graphBitmapRightAfterHeader()
{
    // A header announcing no records and two bitmap entries, followed straight away by four bitmap
    // bytes.
    cvdb_api_msg_t *reply = dataReply(codec.graphHeader(0, 0, 0, 2) + Wire().u32(0x01020304));
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
    // With no records announced, the bytes after the header go to the bitmap and no node list is
    // made.
    QCOMPARE(graph->nodes, static_cast<cv_list_t *>(nullptr));
    QCOMPARE(graph->usage_received, 4u);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(graph->usage_bm), 4),
             QByteArray::fromHex("01020304"));
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader14::countLists()
{
    const TestModel::SubscriberNode alice { "alice", 0x203, 2, 33 };
    const TestModel::SubscriberNode bob { "bob", 0x203, 2, 44 };
    // Subscriber count records come without any header, one after another.
    cvdb_api_msg_t *reply = dataReply(codec.subscriberNode(alice) + codec.subscriberNode(bob));
    cv_list_t *nodes = cvdb_api_statreader_subscriber_count_list_handle(reply, nullptr);
    QCOMPARE(cv_list_length(nodes), 2u);
    auto *second = nth<cvdb_api_statreader_subscriber_count_listnode_t>(nodes, 1);
    QCOMPARE(QByteArray(second->name), QByteArray("bob"));
    QCOMPARE(second->split_type, u16(0x203));
    QCOMPARE(second->subscriber_count, 44u);
    cvdb_api_statreader_result_free(nodes);
    cvdb_api_msg_destroy(reply);

    TestModel::SubItemNode lab;
    lab.name = "Lab";
    lab.splitType = 0x206;
    // Mask 0x9 has bits 0 and 3 set, one count for each, so counts[0] is 7 and counts[1] is 2.
    lab.counts.mask = 0x9;
    lab.counts.counts = { 7, 2 };
    reply = dataReply(codec.subItemNode(lab));
    nodes = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
    auto *node = nth<cvdb_api_statreader_subitem_node_t>(nodes, 0);
    QCOMPARE(node->split_type, u16(0x206));
    QCOMPARE(node->value_mask, 0x9u);
    QCOMPARE(QList<u32>({ node->counts[0], node->counts[1] }), QList<u32>({ 7, 2 }));
    cvdb_api_statreader_result_free(nodes);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader14::subItemCounts_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QVector<u32>>("counts");

    // Only bit 0 gets a count here: bits 29 to 31 carry none for this reader. The next row's mask
    // 0x1fffffff has 29 bits set, so it takes 29 counts of 5, and mask 0 takes none.
    QTest::newRow("bits 0, 29, 30 and 31") << 0xe0000001u << QVector<u32>({ 11 });
    QTest::newRow("bits 0 to 28") << 0x1fffffffu << QVector<u32>(29, 5);
    QTest::newRow("mask 0") << 0u << QVector<u32>();
}

void tst_cvdb_api_statreader14::subItemCounts()
{
    QFETCH(quint32, mask);
    QFETCH(QVector<u32>, counts);

    TestModel::SubItemCounts sent;
    sent.mask = mask;
    for (u32 count : counts)
        sent.counts << count;
    cvdb_api_msg_t *reply = dataReply(codec.subItemCounts(sent));
    cvdb_api_statreader_subitem_t *record = cvdb_api_statreader_subitem_count_handle(reply);
    QCOMPARE(record->value_mask, mask);
    // The counts read back must match the sent counts in number and in order.
    QCOMPARE(countsOf(record), counts);
    cvdb_api_statreader_subitem_count_free(record);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader14::subItemCountListRecords_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("sent");
    QTest::addColumn<quint32>("counted");
    QTest::addColumn<int>("nodes");

    // Columns: sent mask, number of counts sent, the counted mask expected back and the node
    // count. Here four counts cover all four bits, bits 29 to 31 included, so both records come
    // back.
    QTest::newRow("bits 0, 29, 30 and 31, four counts") << 0xe0000001u << 4 << 0xe0000001u << 2;
    // One count for two set bits: the record still parses, and its counted mask keeps only bit 0.
    QTest::newRow("bits 0 and 31, a count for bit 0") << 0x80000001u << 1 << 0x1u << 2;
    // Three counts for two set bits: the reply is marked faulty and no node at all is returned,
    // not even the Web record.
    QTest::newRow("bits 0 and 31, three counts") << 0x80000001u << 3 << 0u << 0;
}

void tst_cvdb_api_statreader14::subItemCountListRecords()
{
    QFETCH(quint32, mask);
    QFETCH(int, sent);
    QFETCH(quint32, counted);
    QFETCH(int, nodes);

    // [name][u16 split type][u32 mask][u8 n][n x u32], no level word; a plain record follows.
    Wire body;
    body.str("Lab").u16(0x206).u32(mask).u8(quint8(sent));
    for (int i = 0; i < sent; ++i)
        body.u32(quint32(10 + i));
    // A plain Web record follows, with mask 0x1 and one count of 7, to show whether parsing stays
    // in step after the Lab record.
    body.str("Web").u16(0x201).u32(0x1).u8(1).u32(7);
    cvdb_api_msg_t *reply = dataReply(body);
    cv_list_t *list = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
    QCOMPARE(int(cv_list_length(list)), nodes);
    // The message is marked faulty exactly in the row where no nodes are returned.
    QCOMPARE(cvdb_api_msg_has_fault(reply), nodes == 0);
    if (nodes) {
        auto *lab = nth<cvdb_api_statreader_subitem_node_t>(list, 0);
        QCOMPARE(lab->counted_mask, counted);
        // The counts fill from 10 upward, one per bit of the counted mask, e.g. a single count of
        // 10 for mask 0x1.
        for (int i = 0; i < __builtin_popcount(counted); ++i)
            QCOMPARE(lab->counts[i], u32(10 + i));
        QCOMPARE(nth<cvdb_api_statreader_subitem_node_t>(list, 1)->counts[0], 7u);
    }
    cvdb_api_statreader_result_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader14::valueTypesAndFields()
{
    QByteArray types;
    for (const TestModel::ValueType &type : TestModel::valueTypes())
        types += codec.valueTypeRecord(type);
    cvdb_api_msg_t *reply = dataReply(types);
    cv_list_t *list = cvdb_api_statreader_list_valuetypes_handle(reply);
    // One record is read for each value type sent, and the list carries the statistics list id
    // instead of the reader's.
    QCOMPARE(int(cv_list_length(list)), TestModel::valueTypes().size());
    QCOMPARE(list->id, statisticsListId14);
    // Entry 13 is the fourteenth value type, in sending order.
    auto *port = nth<cvdb_api_statistics_valuetype_t>(list, 13);
    QCOMPARE(port->id, u16(0x20e));
    QCOMPARE(QByteArray(port->name), QByteArray("Port"));
    QCOMPARE(QByteArray(port->unit), QByteArray("#"));
    cvdb_api_statreader_result_free(list);
    cvdb_api_msg_destroy(reply);

    const TestModel::FieldList &channel = TestModel::fields(TestModel::ChannelFamily);
    // The head gives the numbers of total and graph fields, and the field records follow in that
    // order; the channel family checked here has 6 and 4.
    QByteArray fields = codec.fieldListHead(channel.totals.size(), channel.graphs.size());
    for (const TestModel::Field &field : channel.totals + channel.graphs)
        fields += codec.fieldRecord(field);
    reply = dataReply(fields);
    cvdb_api_statistics_fields_t *read = cvdb_api_statreader_list_channel_fields_handle(reply);
    QCOMPARE(read->total_count, u8(6));
    QCOMPARE(read->graph_count, u8(4));
    QCOMPARE(cv_list_length(read->fields), 10u);
    QCOMPARE(read->fields->id, statisticsListId14);
    // The tenth and last record is the final graph field.
    QCOMPARE(QByteArray(nth<cvdb_api_statistics_fieldnode_t>(read->fields, 9)->name),
             QByteArray("Queue length"));
    cvdb_api_statistics_fields_free(read);
    cvdb_api_msg_destroy(reply);

    // A head announcing no fields still gives a result, one whose field list is null.
    reply = dataReply(codec.fieldListHead(0, 0));
    read = cvdb_api_statreader_list_fields_handle(reply);
    QVERIFY(read);
    QVERIFY(!read->fields);
    cvdb_api_statistics_fields_free(read);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader14::shortRepliesAreSilent_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QString>("result");

    // Each row holds the payload, the reader to run and the expected result text, its parts joined
    // with spaces.
    const QByteArray header = StatisticsCodec14().listHeader({});
    const QByteArray whole = StatisticsCodec14().listNode(sampleNode("whole", 1, 0, { 1 }));
    const QByteArray three = StatisticsCodec14().listNode(sampleNode("cut", 7, 0, { 1, 2, 3 }));
    // Chopping 12 bytes cuts the cut record in the middle of its values; only the whole record
    // before it is returned.
    QTest::newRow("list record with its values cut") << header + whole + three.chopped(12)
                                                     << "list" << "whole";
    // Six bytes leave the second record's name incomplete, and again only the first record comes
    // back.
    QTest::newRow("list record with its name cut") << header + whole + three.left(6)
                                                   << "list" << "whole";
    QTest::newRow("list header cut after the pair count")
            << Wire().u32(0x1).u8(2).u32(5).data() << "list" << "pairs 0";
    const QByteArray graph = StatisticsCodec14().graphHeader(2, 0, 0, 0)
            + StatisticsCodec14().graphRecord(makeGraphRecord(1, 0x1, { 4 }, {}, 0, {}))
            + StatisticsCodec14().graphRecord(makeGraphRecord(2, 0x7, { 4, 5 }, { 6 }, 0, {}));
    // The header announces two records but the second loses its last 8 bytes, so one record is
    // counted and one listed.
    QTest::newRow("graph record with its values cut") << graph.chopped(8) << "graph"
                                                      << "records 1 of 1";
    QTest::newRow("duration record without its duration")
            << StatisticsCodec14().durationHeader({}) + Wire().str("d").u16(0x201).u16(1).data()
            << "duration" << "d 0";
    QTest::newRow("field list announcing 3 fields, holding 2")
            << Wire().u8(2).u8(1).u32(1).u8(1).u8(1).str("In").u32(2).u8(1).u8(1).str("Out").data()
            << "fields" << "In Out";
    // Three bytes are too few for a count, so the reader returns 0.
    QTest::newRow("subscriber count of 3 bytes") << QByteArray(3, '\x7f') << "subscriber count"
                                                 << "0";
}

void tst_cvdb_api_statreader14::shortRepliesAreSilent()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, reader);
    QFETCH(QString, result);

    ReportLog log;
    // The log records any report made while the reply is read; every row expects none.
    cvdb_api_msg_t *reply = dataReply(payload, &log);
    QStringList read;
    if (reader == QLatin1String("list")) {
        cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
        for (const QByteArray &name : names(list->nodes))
            read << QString::fromUtf8(name);
        if (!list->nodes)
            read << QStringLiteral("pairs %1").arg(list->pair_count);
        cvdb_api_statreader_list_free(list);
    } else if (reader == QLatin1String("graph")) {
        cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
        read << QStringLiteral("records %1 of %2").arg(graph->nodes_received)
                        .arg(cv_list_length(graph->nodes));
        cvdb_api_statreader_graph_free(graph);
    } else if (reader == QLatin1String("duration")) {
        cvdb_api_statreader_list_t *list =
                cvdb_api_statreader_list_duration_handle(reply, nullptr);
        auto *node = nth<cvdb_api_statreader_list_duration_node_t>(list->nodes, 0);
        read << QStringLiteral("%1 %2").arg(QLatin1String(node->name)).arg(node->duration);
        cvdb_api_statreader_list_free(list);
    } else if (reader == QLatin1String("fields")) {
        cvdb_api_statistics_fields_t *fields = cvdb_api_statreader_list_fields_handle(reply);
        for (cv_list_t *n = fields->fields; n; n = n->next)
            read << QLatin1String(static_cast<cvdb_api_statistics_fieldnode_t *>(n->data)->name);
        cvdb_api_statistics_fields_free(fields);
    } else {
        read << QString::number(cvdb_api_statreader_subscriber_count_handle(reply));
    }
    QCOMPARE(read.join(QLatin1Char(' ')), result);
    QVERIFY(log.reports.isEmpty());
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader14::hostileCounts_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("payload");

    const QByteArray tail = "abc";
    QTest::newRow("list pair count 0xff")
            << "list" << Wire().u32(0xff).u8(0xff).bytes(tail).data();
    QTest::newRow("list name count 0xffffffff")
            << "list" << Wire().u32(0).u8(0).u32(0xffffffff).bytes(tail).data();
    QTest::newRow("list value counts 0xff")
            << "list" << Wire().u32(0).u8(0).str("n").u8(0xff).u8(0xff).u16(0).u32(~0u).u16(0)
                                 .u32(~0u).bytes(tail).data();
    QTest::newRow("graph of 0xffffffff records and bitmap entries")
            << "graph" << Wire().u32(~0u).u16(0).u16(0).u32(~0u).u32(~0u).u8(0xff).u32(~0u)
                                 .u8(0xff).u32(1).bytes(tail).data();
    QTest::newRow("graph bitmap of 0xffffffff entries")
            << "graph" << Wire().u32(0).u16(0).u16(0).u32(~0u).bytes(tail).data();
    QTest::newRow("sub-item count list count 0xff")
            << "subitems" << Wire().str("n").u16(0).u32(~0u).u8(0xff).bytes(tail).data();
    QTest::newRow("sub-item count mask 0xffffffff") << "subitem" << Wire().u32(~0u).data();
    QTest::newRow("field counts 0xff") << "fields" << Wire().u8(0xff).u8(0xff).bytes(tail).data();
    QTest::newRow("duration name count 0x80000000")
            << "duration" << Wire().u32(0).u8(0).u32(0x80000000).bytes(tail).data();
}

void tst_cvdb_api_statreader14::hostileCounts()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, payload);

    // Live allocation size is taken before the replies exist, so the final comparison covers
    // everything allocated and freed in between.
    const quint64 before = liveBytes();
    cvdb_api_msg_t *reply = dataReply(payload);
    // Each payload is wrapped twice: the second copy goes to the same reader with the first
    // result, to exercise the continuation path as well.
    cvdb_api_msg_t *again = dataReply(payload);
    if (reader == QLatin1String("list")) {
        cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
        cvdb_api_statreader_list_free(cvdb_api_statreader_list_handle(again, list));
    } else if (reader == QLatin1String("graph")) {
        cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
        // The bitmap never grows past the bytes the reply actually holds, whatever entry count is
        // announced.
        QVERIFY(graph->usage_received <= u32(payload.size()));
        cvdb_api_statreader_graph_free(cvdb_api_statreader_graph_handle(again, graph));
    } else if (reader == QLatin1String("subitems")) {
        cv_list_t *nodes = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
        nodes = cvdb_api_statreader_subitem_count_list_handle(again, nodes);
        cvdb_api_statreader_result_free(nodes);
    } else if (reader == QLatin1String("subitem")) {
        cvdb_api_statreader_subitem_count_free(cvdb_api_statreader_subitem_count_handle(reply));
    } else if (reader == QLatin1String("fields")) {
        // No more records than bytes are left, whatever the counts say.
        cvdb_api_statistics_fields_t *fields = cvdb_api_statreader_list_fields_handle(reply);
        const unsigned records = cv_list_length(fields->fields);
        cvdb_api_statistics_fields_free(fields);
        QVERIFY(records <= 3);
    } else {
        cvdb_api_statreader_list_t *list =
                cvdb_api_statreader_list_duration_handle(reply, nullptr);
        cvdb_api_statreader_list_free(cvdb_api_statreader_list_duration_handle(again, list));
    }
    // Reading the hostile counts must not move the read position past the end of the message.
    QVERIFY(reply->msg->read_pos <= reply->msg->len);
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_destroy(again);
    // Every byte allocated while reading these payloads has been freed again by the matching free
    // calls.
    QCOMPARE(liveBytes(), before);
}

// Builds the test runner without creating an application object and runs every slot of the class.
QTEST_APPLESS_MAIN(tst_cvdb_api_statreader14)
#include "tst_cvdb_api_statreader14.moc"
