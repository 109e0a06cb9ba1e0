// The statistics requests and reply readers of the 13.1 protocol (cvdb_stats131) where they
// differ from 14.0: requests without the reserved words of the later versions, the recursive
// list's byte in front of the depth, no merged list, graph records read by position, sub-item
// counts of the mask bits 0 to 26, and names cut at 383 bytes; replies are encoded by the test
// server's 13.1 codec where it has them.
#include "cvdbtest_lists.h"
#include "cvdbtest_wire.h"
#include "protocol/statisticscodec131.h"
#include "statsmodel.h"

#include "cvdb_api_statreader14.h"

#include "cv_init.h"
#include "cv_list.h"
#include "cv_malloc.h"

#include <QtTest>

using CVTestServer::StatisticsCodec131;

namespace {

using TestModel::makeGraphRecord;
using TestModel::makeListNode;

// Encodes list and graph replies in the 13.1 layouts for the reader tests below.
const StatisticsCodec131 codec;
// The longest name a list record keeps; longer names are cut to this many bytes.
const int nameMax = 383;

// The three texts and the split type every request of the table below begins with.
Wire periodRequest(cvdb_api_msg_cid_t cid)
{
    // The leading word 3 and the command id come first, then the two dates, the path and the split
    // type 0x201. Callers append the fields that follow and pass command id 1, the first one a new
    // handle gives out.
    return Wire().u32(3).u32(cid).str("2024-03-01").str("2024-03-02").str("/Lab?Group/").u16(
            0x201);
}

} // namespace

// Each request test builds a fresh handle and compares its one queued frame byte for byte. Each
// reader test wraps hand-built or codec-built reply bytes with dataReply and frees both the result
// and the message.
class tst_cvdb_api_statreader131 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requests_data();
    void requests();
    void noMergedList();
    void graphByPosition_data();
    void graphByPosition();
    void graphCut();
    void longNames_data();
    void longNames();
    void subItemCounts_data();
    void subItemCounts();
    void limitedListRecords_data();
    void limitedListRecords();
};

void tst_cvdb_api_statreader131::initTestCase()
{
    // The library must be set up before any handle, message or list is made.
    QVERIFY(cv_init(0));
    // The list cache takes its first block of nodes once and keeps it.
    cv_list_free(cv_list_append(CV_LIST_ID_GENERIC, nullptr, nullptr));
}

// A plain function pointer, so each row can carry the call to test. Only captureless lambdas
// convert to it, which is why the lambdas repeat the literals, and Q_DECLARE_METATYPE lets QTest
// store it in a column.
typedef cvdb_api_msg_cid_t (*Send)(cvdb_api_handle_t *);
Q_DECLARE_METATYPE(Send)

void tst_cvdb_api_statreader131::requests_data()
{
    QTest::addColumn<Send>("send");
    QTest::addColumn<quint32>("code");
    QTest::addColumn<QByteArray>("payload");

    const char *start = "2024-03-01";
    const char *end = "2024-03-02";
    const char *path = "/Lab?Group/";
    // The bounds are static because the lambda that reads them runs later, in requests(). Their
    // IEEE bit patterns, 0x3fc00000 and 0x40200000, are what the expected payload holds.
    static const float minimum = 1.5f;
    static const float maximum = 2.5f;
    // The struct takes non-const pointers, hence const_cast. On the wire, the block shows as 0x4
    // followed by the two bounds.
    static cvdb_api_statreader_threshold_t threshold { 1, 0x4, const_cast<float *>(&minimum),
                                                       const_cast<float *>(&maximum) };
    QTest::newRow("list: the threshold block follows the split type")
        << Send([](cvdb_api_handle_t *h) {
               return cvdb_api_statreader_list(h, 3, "2024-03-01", "2024-03-02", "/Lab?Group/",
                                               0x201, 0, &threshold);
           })
        << quint32(0x19a02)
        << periodRequest(1).u32(0x4).u32(0x3fc00000).u32(0x40200000).data();
    QTest::newRow("limited list: two words before the threshold block")
        << Send([](cvdb_api_handle_t *h) {
               // With a null threshold, the block is a single 0 word after the two limit words 10
               // and 0xffffffff.
               return cvdb_api_statreader_list_max(h, 3, "2024-03-01", "2024-03-02",
                                                   "/Lab?Group/", 0x201, 10, 0xffffffffu, 0,
                                                   nullptr);
           })
        << quint32(0x19a06) << periodRequest(1).u32(10).u32(0xffffffffu).u32(0).data();
    QTest::newRow("graph: ends with the mode")
        << Send([](cvdb_api_handle_t *h) {
               // Of the trailing arguments, only 24 as a word and the mode byte 1 reach the frame.
               return cvdb_api_statreader_graph(h, 3, "2024-03-01", "2024-03-02", "/Lab?Group/",
                                                0x201, 24, 1, 0, 1, 0);
           })
        << quint32(0x19a03) << periodRequest(1).u32(24).u8(1).data();
    QTest::newRow("item: ends with the split type")
        << Send([](cvdb_api_handle_t *h) {
               return cvdb_api_statreader_transfer_get(h, 3, "2024-03-01", "2024-03-02",
                                                       "/Lab?Group/", 0x201, 0);
           })
        << quint32(0x19a05) << periodRequest(1).data();
    QTest::newRow("recursive list: byte 1, then the depth")
        << Send([](cvdb_api_handle_t *h) {
               // The byte 1 comes before the depth byte 3, and nothing follows.
               return cvdb_api_statreader_recursive_list_2(h, 3, "2024-03-01", "2024-03-02",
                                                           "/Lab?Group/", 0x201, 3, 0);
           })
        << quint32(0x19a13) << periodRequest(1).u8(1).u8(3).data();
    QTest::newRow("duration list: as 14.x")
        << Send([](cvdb_api_handle_t *h) {
               // A null last argument is sent as one 0 word.
               return cvdb_api_statreader_list_duration(h, 3, "2024-03-01", "2024-03-02",
                                                        "/Lab?Group/", 0x201, nullptr);
           })
        << quint32(0x19a0c) << periodRequest(1).u32(0).data();
    // The three locals are left over, since the lambdas cannot capture them.
    Q_UNUSED(start);
    Q_UNUSED(end);
    Q_UNUSED(path);
}

// Each request as the 13.1 server reads it, nothing left over.
void tst_cvdb_api_statreader131::requests()
{
    QFETCH(Send, send);
    QFETCH(quint32, code);
    QFETCH(QByteArray, payload);

    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    // The first request on a new handle gets command id 1, matching periodRequest(1).
    QCOMPARE(send(handle), 1u);
    // Exactly one frame, equal to the expected bytes, so no field is missing or extra.
    QCOMPARE(queuedFrames(handle), QList<QByteArray> { frameBytes(code, payload) });
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_statreader131::noMergedList()
{
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    char path[] = "/Sales?Group/";
    cv_list_t *paths = cv_list_append(CV_LIST_ID_GENERIC, nullptr, path);
    // The merged list has no 13.1 request: the call returns command id 0 and queues nothing.
    QCOMPARE(cvdb_api_statreader_merged_list(handle, 3, "2024-03-01", "2024-03-02", 1, 1, paths),
             0u);
    QCOMPARE(queuedFrames(handle), QList<QByteArray>());
    cv_list_free(paths);
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_statreader131::graphByPosition_data()
{
    QTest::addColumn<quint32>("flags");
    QTest::addColumn<int>("extras");

    // Flag bits 24 and 25 each add one optional 64-bit word between the time and the values.
    QTest::newRow("flags 0") << quint32(0) << 0;
    QTest::newRow("flags 0x01000000") << quint32(0x01000000) << 1;
    QTest::newRow("flags 0x03000000") << quint32(0x03000000) << 2;
}

// Every value of the record in one array, field places first, then the value types; the
// optional words come between the time and the values.
void tst_cvdb_api_statreader131::graphByPosition()
{
    QFETCH(quint32, flags);
    QFETCH(int, extras);

    Wire record;
    // Flags with bits 0 and 2, then 3 field values, the value-type mask 0x2 with 2 type values,
    // and the time 600: five values in all.
    record.u32(flags | 0x5).u8(3).u32(0x2).u8(2).u32(600);
    for (int i = 0; i < extras; ++i)
        record.u64(0x1000 + i);
    // quint64(-1) has all 64 bits set and must read back as -1 in the signed array.
    record.u64(11).u64(0).u64(13).u64(0).u64(quint64(-1));
    // A leading word 1 is put in front of the single record.
    cvdb_api_msg_t *reply = dataReply(Wire().u32(1).data() + record.data());
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
    QVERIFY(graph);
    QCOMPARE(cv_list_length(graph->nodes), 1u);
    const auto *node = nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 0);
    QCOMPARE(node->by_position, u8(1));
    QCOMPARE(node->timestamp, 600u);
    QCOMPARE(node->field_mask, flags | 0x5);
    // An optional word the record lacks reads as 0.
    QCOMPARE(node->x1, extras >= 1 ? u64(0x1000) : u64(0));
    QCOMPARE(node->x2, extras >= 2 ? u64(0x1001) : u64(0));
    // The two counts add up to the five values, which sit in ints in wire order, field places
    // first.
    QCOMPARE(int(node->num_ints) + node->num_vtype_values, 5);
    QCOMPARE(QVector<s64>(node->ints, node->ints + 5), QVector<s64>({ 11, 0, 13, 0, -1 }));
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
}

// A message that ends inside a record's third value keeps the records before it.
void tst_cvdb_api_statreader131::graphCut()
{
    // The second record holds three 8-byte values, so dropping its last 4 bytes ends the message
    // inside its third value.
    const QByteArray first = codec.graphRecord(makeGraphRecord(60, 0x3, { 1, 2 }, {}, 0, {}));
    const QByteArray second = codec.graphRecord(makeGraphRecord(120, 0x7, { 3, 4 }, { 5 }, 0, {}));
    // The header announces two records. The reader still returns a graph, and it is used without a
    // null check, holding only the complete first record.
    cvdb_api_msg_t *reply = dataReply(codec.graphHeader(2, 0, 0, 0) + first
                                      + second.left(second.size() - 4));
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
    QCOMPARE(cv_list_length(graph->nodes), 1u);
    QCOMPARE(nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 0)->timestamp, 60u);
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader131::longNames_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("kept");

    // Names up to 383 bytes are kept whole, while 384 and 400 are both cut to 383.
    QTest::newRow("0 bytes") << 0 << 0;
    QTest::newRow("300 bytes") << 300 << 300;
    QTest::newRow("383 bytes") << 383 << 383;
    QTest::newRow("384 bytes") << 384 << nameMax;
    QTest::newRow("400 bytes") << 400 << nameMax;
}

// The record keeps 383 bytes of a name, and the next field is read after the whole name.
void tst_cvdb_api_statreader131::longNames()
{
    QFETCH(int, length);
    QFETCH(int, kept);

    const QByteArray name(length, 'n');
    // A second record after the long name proves the reader skips the whole name: its name, split
    // type 0x202 and value 6 must come out intact.
    const QByteArray body = codec.listHeader({})
            + codec.listNode(makeListNode(name, 0x201, 0x1, 0, { 5 }))
            + codec.listNode(makeListNode("next", 0x202, 0x1, 0, { 6 }));
    cvdb_api_msg_t *reply = dataReply(body);
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    QCOMPARE(cv_list_length(list->nodes), 2u);
    const auto *first = nth<cvdb_api_statreader_list_node_t>(list->nodes, 0);
    QCOMPARE(QByteArray(first->name), name.left(kept));
    QCOMPARE(first->values[0], u64(5));
    const auto *second = nth<cvdb_api_statreader_list_node_t>(list->nodes, 1);
    QCOMPARE(QByteArray(second->name), QByteArray("next"));
    QCOMPARE(second->split_type, u16(0x202));
    QCOMPARE(second->values[0], u64(6));
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader131::subItemCounts_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<QVector<u32>>("counts");

    // Only bits 0 to 26 bring a count. 0x08000001 gives one count for bit 0, 0x07ffffff gives 27
    // counts, and 0x84000000 gives one count for bit 26.
    QTest::newRow("bits 0 and 27") << quint32(0x08000001) << QVector<u32> { 4 };
    QTest::newRow("bits 0 to 26") << quint32(0x07ffffff) << QVector<u32>(27, 9);
    QTest::newRow("bit 26 and bit 31") << quint32(0x84000000) << QVector<u32> { 7 };
}

// Counts come for the set bits 0 to 26 alone; the mask is kept whole.
void tst_cvdb_api_statreader131::subItemCounts()
{
    QFETCH(quint32, mask);
    QFETCH(QVector<u32>, counts);

    Wire body;
    // The body holds the mask and then just the counts of the counted bits. A reader that also
    // took a word for bit 27 or 31 would run past its end.
    body.u32(mask);
    for (u32 count : counts)
        body.u32(count);
    cvdb_api_msg_t *reply = dataReply(body.data());
    cvdb_api_statreader_subitem_t *record = cvdb_api_statreader_subitem_count_handle(reply);
    QCOMPARE(record->value_mask, mask);
    // For example, 0x84000000 masked with 0x07ffffff keeps 0x04000000, while value_mask keeps bit
    // 31 as well.
    QCOMPARE(record->counted_mask, mask & 0x07ffffffu);
    QCOMPARE(countsOf(record), counts);
    cvdb_api_statreader_subitem_count_free(record);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader131::limitedListRecords_data()
{
    QTest::addColumn<bool>("limited");

    QTest::newRow("reply of 0x19a06") << true;
    QTest::newRow("reply of 0x19a02") << false;
}

// The records of a limited list carry the two rank masks; the caller says so. A header of
// pair count 0 is followed by the records at once.
void tst_cvdb_api_statreader131::limitedListRecords()
{
    QFETCH(bool, limited);

    const TestModel::ListNode node = makeListNode("Web", 0x201, 0x3, 0x1, { 5, 6, 7 });
    // An empty header gives pair count 0, and the record follows at once. The ranked form adds the
    // two rank masks, which nothing in the record itself announces.
    const QByteArray body = codec.listHeader({})
            + (limited ? codec.rankedListNode(node) : codec.listNode(node));
    cvdb_api_msg_t *reply = dataReply(body);
    // The handler has to match the encoding chosen above; it is the only thing that tells the
    // reader whether the rank masks are present.
    cvdb_api_statreader_list_t *list =
        limited ? cvdb_api_statreader_list_max_handle(reply, nullptr)
                : cvdb_api_statreader_list_handle(reply, nullptr);
    QCOMPARE(list->pair_count, u8(0));
    QCOMPARE(cv_list_length(list->nodes), 1u);
    const auto *read = nth<cvdb_api_statreader_list_node_t>(list->nodes, 0);
    QCOMPARE(QByteArray(read->name), QByteArray("Web"));
    // The three values must come out in order whichever form was read, so the rank masks were
    // consumed and did not shift them.
    QCOMPARE(QVector<u64>(read->values, read->values + 3), QVector<u64>({ 5, 6, 7 }));
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

QTEST_GUILESS_MAIN(tst_cvdb_api_statreader131)
#include "tst_cvdb_api_statreader131.moc"
