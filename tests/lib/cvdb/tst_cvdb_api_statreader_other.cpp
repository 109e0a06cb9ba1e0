// The statistics requests and readers that no part of the fetcher uses, as one build of the
// fetcher has them (CVTEST_STATS: 141, 140, 131 or 130): the bytes each request sends, decoded by
// the test server's codec of that protocol, and the records each reader makes of hand-made
// replies (whole, cut inside a record, with counts past the payload and names past the build's
// length), compared field by field.
#include "cvdbtest_lists.h"
#include "cvdbtest_wire.h"
#include "wire/wirereader.h"

#include "cvdb_api_statreader14.h"
#if CVTEST_STATS == 141
#include "protocol/statisticscodec14.h"
using StatsCodec = CVTestServer::StatisticsCodec14;
#elif CVTEST_STATS == 140
#include "protocol/statisticscodec140.h"
using StatsCodec = CVTestServer::StatisticsCodec140;
#elif CVTEST_STATS == 131
#include "cvdb_api_statreader13.h"
#include "protocol/statisticscodec131.h"
using StatsCodec = CVTestServer::StatisticsCodec131;
#elif CVTEST_STATS == 130
#include "cv_malloc130.h"
#include "cvdb_api_statreader13.h"
#include "protocol/statisticscodec130.h"
using StatsCodec = CVTestServer::StatisticsCodec130;
#endif

#include "cv_init.h"
#include "cv_list.h"
#include "cv_log.h"
#include "cv_malloc.h"

#include <QtTest>

#include <functional>

namespace {

// What the builds differ in for these requests and readers.
#if CVTEST_STATS == 141
const int nameMax = 2047;
#elif CVTEST_STATS == 130
// 13.0 keeps at most 63 characters of a name, and the reader rows expect any longer name to come
// back cut to exactly this length.
const int nameMax = 63;
#else
// 13.1 and 14.0 share this limit.
const int nameMax = 383;
#endif
// 13.x has no names list and no 0x19a1b; 13.0 none of the requests 0x19a14 to 0x19a1a and
// none of the readers of sub-item names, subscribers and activity.
const bool has14Parts = CVTEST_STATS >= 140;
// This gates the subscribers, activity and sub-item readers and the byte and word requests, which
// 13.0 lacks.
const bool has131Parts = CVTEST_STATS >= 131;
// Only 13.0 sends list-graph values as 32-bit floats; the other builds send 64-bit integers. This
// changes value(), graphHead(), sample() and several expected texts.
const bool floatValues = CVTEST_STATS == 130;
// Every node of a reader's cv_list_t result must carry this id. describeNodes reports any other id
// in place of the entries, so the row fails visibly.
const quint32 nodeListId = 47;

// requests() uses this shared codec to map request codes both ways and to decode each queued
// frame.
const StatsCodec codec;

// The bytes the allocator holds (13.0 counts them by usage id).
quint64 heldBytes()
{
#if CVTEST_STATS == 130
    // 13.0 has no single live count, so the total is summed over every usage id. The caller only
    // compares two totals, so it just has to cover all ids the same way each time.
    quint64 total = 0;
    for (int id = 0; id < CV_MALLOC_ID_COUNT; ++id) {
        u64 bytes = 0;
        cv_malloc_id_usage(cv_malloc_id_t(id), &bytes, nullptr, nullptr);
        total += bytes;
    }
    return total;
#else
    return liveBytes();
#endif
}

// This is 100 characters past the build's limit, so every reader that copies a name must cut it.
QByteArray longName()
{
    return QByteArray(nameMax + 100, 'x');
}

// This is the expected result of reading longName(): its first nameMax characters.
QByteArray cutName()
{
    return QByteArray(nameMax, 'x');
}

// One value of a list-graph sample as the build sends it.
Wire value(Wire wire, quint32 v)
{
    // Integer builds send the value widened to 64 bits.
    if (!floatValues)
        return wire.u64(v);
    // 13.0 sends the float's bit pattern as one 32-bit word. memcpy copies the bits without an
    // aliasing cast, so v = 10 goes out as the bits of 10.0f and reads back as 10.
    const float f = float(v);
    quint32 bits;
    memcpy(&bits, &f, sizeof bits);
    return wire.u32(bits);
}

// A list-graph node header with counts a and b and s samples, as the build lays it out.
Wire graphHead(const QByteArray &name, const QByteArray &name2, quint8 a, quint8 b, quint32 s)
{
    // The layout is the name, then (except on 13.0) name2, the two counts, the sample count and
    // the fixed extra fields. 13.0 puts name2 last, after the extra fields.
    Wire w;
    w.str(name);
    if (!floatValues)
        w.str(name2);
    w.u8(a).u8(b).u32(s);
    // The fixed values 1 to 5 land in aux16, aux16b, aux32, aux32b and aux8, as listGraphHeader
    // checks. This is why every expected node text shows "1 2 3 4 5".
    w.u16(1).u16(2).u32(3).u32(4).u8(5);
    if (floatValues)
        w.str(name2);
    return w;
}

// A present sample of two values behind w (13.0: just the values).
Wire sample(Wire w, quint32 v1, quint32 v2)
{
    // On integer builds a sample starts with a 32-bit word and a present byte of 1.
    // describeListGraph prints that byte as the sample's first number.
    if (!floatValues)
        w.u32(0xdead).u8(1);
    // Two values match a width of num_fields + num_valuetypes = 1 + 1, which every header used
    // with sample() has.
    return value(value(w, v1), v2);
}

// Only 13.1 and later builds call this. It prints n raw bytes as lowercase hex, so n must not
// exceed the buffer.
[[maybe_unused]] QByteArray hex(const u8 *bytes, u32 n)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), int(n)).toHex();
}

// Parts are joined with " | " and no separator before the first. An empty list gives an empty
// text, which rows expecting "" rely on.
QByteArray joined(const QList<QByteArray> &parts)
{
    QByteArray text;
    for (const QByteArray &part : parts)
        text += (text.isEmpty() ? "" : " | ") + part;
    return text;
}

QByteArray num(quint64 n)
{
    return QByteArray::number(n);
}

// Each node becomes one text, in chain order: names, counts, samples read "of" sample_count, the
// five extra fields, then for each read sample its present flag and its values.
QByteArray describeListGraph(cvdb_api_statreader_listgraph_node_t *chain)
{
    QList<QByteArray> nodes;
    for (auto *node = chain; node; node = node->next) {
        QByteArray text = QByteArray(node->name) + '/' + QByteArray(node->name2) + ' '
                + num(node->num_fields) + ' ' + num(node->num_valuetypes) + ' '
                + num(node->samples_read) + " of "
                + num(node->sample_count) + ' ' + num(node->aux16) + ' ' + num(node->aux16b)
                + ' ' + num(node->aux32) + ' ' + num(node->aux32b) + ' ' + num(node->aux8);
        // Values are stored flat, width per sample, so value k of sample i sits at i*width+k. For
        // example, width 2, sample 1, k 0 gives index 2.
        const unsigned width = node->num_fields + node->num_valuetypes;
        for (u32 i = 0; i < node->samples_read; ++i) {
            text += i ? "; " : ": ";
            text += num(node->present[i]);
            for (unsigned k = 0; k < width; ++k) {
                const size_t at = size_t(i) * width + k;
                // 13.0 keeps values in float_values and the other builds in values. Only
                // samples_read samples are printed, so a cut sample adds nothing.
                text += ',' + (floatValues ? QByteArray::number(node->float_values[at])
                                           : num(node->values[at]));
            }
        }
        nodes << text;
    }
    return joined(nodes);
}

// Runs a reader over the replies of one command and describes what it made, then frees it.
using ReaderRun = std::function<QByteArray(const QList<cvdb_api_msg_t *> &)>;

// This walks a cv_list_t result and describes each node's data with one(). It stops at the first
// node whose id is not nodeListId and returns only that id.
template <typename Node>
QByteArray describeNodes(cv_list_t *list, const std::function<QByteArray(Node *)> &one)
{
    QList<QByteArray> parts;
    for (cv_list_t *n = list; n; n = n->next) {
        if (n->id != nodeListId)
            return "list id " + num(n->id);
        // The node's data pointer is taken as the reader's record type; the id check above guards
        // the cast.
        parts << one(static_cast<Node *>(n->data));
    }
    return joined(parts);
}

// This is for lists whose nodes hold plain C strings.
QByteArray describeTexts(cv_list_t *list)
{
    return describeNodes<char>(list, [](char *text) { return QByteArray(text); });
}

// The table is built on the first call, and later calls return the same one. Each entry runs one
// reader, describes its result and frees it, so replies() can check that no allocator bytes are
// left behind.
const QHash<QString, ReaderRun> &readers()
{
    static QHash<QString, ReaderRun> table;
    if (!table.isEmpty())
        return table;
    table["is expandable"] = [](const QList<cvdb_api_msg_t *> &replies) {
        // Single-reply readers take only the first message; replies() always passes at least one.
        return num(cvdb_api_statreader_is_expandable_handle(replies.value(0)));
    };
    table["get flags"] = [](const QList<cvdb_api_msg_t *> &replies) {
        return num(cvdb_api_statreader_get_flags_handle(replies.value(0)));
    };
    table["date list"] = [](const QList<cvdb_api_msg_t *> &replies) {
        // The returned list belongs to this lambda and must be freed with result_free before
        // replies() compares heldBytes.
        cv_list_t *list = cvdb_api_statreader_date_list_handle(replies.value(0));
        const QByteArray text = describeTexts(list);
        cvdb_api_statreader_result_free(list);
        return text;
    };
    table["peak list"] = [](const QList<cvdb_api_msg_t *> &replies) {
        cv_list_t *list = cvdb_api_statreader_peak_list_handle(replies.value(0));
        const QByteArray text = describeNodes<cvdb_api_statreader_peak_node_t>(list,
                [](cvdb_api_statreader_peak_node_t *node) {
                    return QByteArray(node->name) + ':' + num(node->aux16) + ':'
                            + num(node->value);
                });
        cvdb_api_statreader_result_free(list);
        return text;
    };
    table["list graph"] = [](const QList<cvdb_api_msg_t *> &replies) {
        cvdb_api_statreader_listgraph_node_t *chain = nullptr;
        // Each call gets the chain built so far and returns it extended with what that reply
        // holds. A node cut at one reply's end can therefore go on in the next, as the "over two
        // replies" row shows.
        for (cvdb_api_msg_t *reply : replies)
            chain = cvdb_api_statreader_list_graph_handle(reply, chain);
        const QByteArray text = describeListGraph(chain);
        // The whole chain is released here, including the value arrays of every node.
        cvdb_api_statreader_list_graph_free(chain);
        return text;
    };
#if CVTEST_STATS >= 140
    // The names list is accumulated the same way, one reply after another into the same list.
    table["names list"] = [](const QList<cvdb_api_msg_t *> &replies) {
        cv_list_t *list = nullptr;
        for (cvdb_api_msg_t *reply : replies)
            list = cvdb_api_statreader_names_list_handle(reply, list);
        const QByteArray text = describeNodes<cvdb_api_statreader_name_node_t>(list,
                [](cvdb_api_statreader_name_node_t *node) {
                    // The rows expect wire words 1 then 2 to print as "a:2:1", so the first word
                    // read lands in aux16b and the second in aux16.
                    return QByteArray(node->name) + ':' + num(node->aux16) + ':'
                            + num(node->aux16b);
                });
        cvdb_api_statreader_result_free(list);
        return text;
    };
#endif
#if CVTEST_STATS >= 131
    // The reader puts each new name at the head of the list, so names a, b and c across two
    // replies come out as "c | b | a".
    table["subscribers"] = [](const QList<cvdb_api_msg_t *> &replies) {
        cv_list_t *list = nullptr;
        for (cvdb_api_msg_t *reply : replies)
            list = cvdb_api_statreader_subscribers_handle(reply, list);
        const QByteArray text = describeTexts(list);
        cvdb_api_statreader_result_free(list);
        return text;
    };
    table["list activity"] = [](const QList<cvdb_api_msg_t *> &replies) {
        cv_list_t *list = nullptr;
        for (cvdb_api_msg_t *reply : replies)
            list = cvdb_api_statreader_list_activity_handle(reply, list);
        const QByteArray text = describeNodes<cvdb_api_statreader_activity_node_t>(list,
                [](cvdb_api_statreader_activity_node_t *node) {
                    return QByteArray(node->name) + ':' + num(node->num_bytes) + ':'
                            + num(node->aux16) + ':' + num(node->aux8) + ':'
                            + QByteArray(node->text) + ':' + hex(node->bytes, node->num_bytes);
                });
        // Activity lists are freed with their own function rather than result_free.
        cvdb_api_statreader_activity_list_free(list);
        return text;
    };
    table["subscribers activity"] = [](const QList<cvdb_api_msg_t *> &replies) {
        cvdb_api_statreader_subscribers_activity_t *activity = nullptr;
        for (cvdb_api_msg_t *reply : replies)
            activity = cvdb_api_statreader_subscribers_activity_handle(reply, activity);
        // A null result, for example after only an ok reply, is described as "none".
        if (!activity)
            return QByteArray("none");
        // hex() prints exactly this many bitmap bytes per entry. For 12 bits that is 1 + 4 = 5,
        // the width the subscribers activity rows are written for.
        const u32 size = activity->bit_count / 8 + activity->bit_count % 8;
        const QByteArray text = "bits " + num(activity->bit_count) + " aux " + num(activity->aux16)
                + ": " + describeNodes<cvdb_api_statreader_subscribers_activity_entry_t>(
                        activity->entries,
                        [size](cvdb_api_statreader_subscribers_activity_entry_t *entry) {
                            return QByteArray(entry->name) + ':' + hex(entry->bitmap, size);
                        });
        // This frees the header together with its entries list.
        cvdb_api_statreader_subscribers_activity_free(activity);
        return text;
    };
    table["subitems list"] = [](const QList<cvdb_api_msg_t *> &replies) {
        cv_list_t *list = nullptr;
        for (cvdb_api_msg_t *reply : replies)
            list = cvdb_api_statreader_subitems_list_handle(reply, list);
        // Entries come out newest first, like the subscribers list.
        const QByteArray text = describeNodes<cvdb_api_statreader_subitems_entry_t>(list,
                [](cvdb_api_statreader_subitems_entry_t *entry) {
                    return QByteArray(entry->name) + ':' + num(entry->aux16) + ':'
                            + QByteArray(entry->name2) + ':' + num(entry->aux16b);
                });
        cvdb_api_statreader_result_free(list);
        return text;
    };
#endif
    // The plain list entry points that no handler calls: 14.x alt1, 13.x _1 and _0.
    auto describeList = [](cvdb_api_statreader_list_t *list) {
        // A null list, as an ok reply gives, reads as "none".
        if (!list)
            return QByteArray("none");
        // The records hang off the list's nodes member, not the list itself.
        const QByteArray text = describeNodes<cvdb_api_statreader_list_node_t>(list->nodes,
                [](cvdb_api_statreader_list_node_t *node) {
                    return QByteArray(node->name) + ':' + num(node->filter_mask) + ':'
                            + num(node->filter_mask_alt);
                });
        // list_free releases both the wrapper and its nodes.
        cvdb_api_statreader_list_free(list);
        return text;
    };
#if CVTEST_STATS >= 140
    // The second argument is null, so each call starts a fresh list from the first reply only.
    table["list alt1"] = [describeList](const QList<cvdb_api_msg_t *> &replies) {
        return describeList(cvdb_api_statreader_list_handle_alt1(replies.value(0), nullptr));
    };
#else
    // 13.x has two plain entry points, _1 and _0, which differ in whether records carry the two
    // extra words.
    table["list 1"] = [describeList](const QList<cvdb_api_msg_t *> &replies) {
        return describeList(cvdb_api_statreader_list_handle_1(replies.value(0), nullptr));
    };
    table["list 0"] = [describeList](const QList<cvdb_api_msg_t *> &replies) {
        return describeList(cvdb_api_statreader_list_handle_0(replies.value(0), nullptr));
    };
#endif
    // The table is complete here; the build decides which readers it holds.
    return table;
}

// A request of the table: the builder's call, and the fields the server must read from it.
struct RequestCase
{
    quint32 request; // its 15.x code
    // This calls one builder on the handle with session 5 and returns the command id the builder
    // gave.
    std::function<cvdb_api_msg_cid_t(cvdb_api_handle_t *)> send;
    // These are the fields the codec must decode. Fields left at their defaults, as in Q(), mean
    // the request carries none of them.
    TestModel::Query expected;
};

// This is the expected query for period requests: the same start, end and path texts the builders
// receive, plus the given split word.
TestModel::Query periodQuery(quint16 word)
{
    TestModel::Query query;
    query.start = "2024-05-01 00:00";
    query.end = "2024-05-02 00:00";
    query.path = "/Net/Lab/";
    query.splitType = word;
    return query;
}

// These texts are passed to every period builder. periodQuery holds the same texts, so decoded
// queries compare equal.
const char start[] = "2024-05-01 00:00";
const char end[] = "2024-05-02 00:00";
const char path[] = "/Net/Lab/";

} // namespace

// The test has table-driven request rows that check the single frame each builder queues, and
// table-driven reply rows that check what each reader makes and that it frees everything. Two
// direct checks cover the list-graph header and its debug log line.
class tst_cvdb_api_statreader_other : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requests_data();
    void requests();
    void replies_data();
    void replies();
    void listGraphHeader();
    void listGraphLog();

private:
    // requests_data fills this, and requests() looks it up by row name, so a data row only carries
    // its name.
    QHash<QString, RequestCase> m_requests;
};

void tst_cvdb_api_statreader_other::initTestCase()
{
    // The library must be initialised before any handle, message or list is made.
    QVERIFY(cv_init(0));
    // The list cache takes its first block of nodes once and keeps it.
    cv_list_free(cv_list_append(CV_LIST_ID_GENERIC, nullptr, nullptr));
}

void tst_cvdb_api_statreader_other::requests_data()
{
    QTest::addColumn<QString>("name");

    using Q = TestModel::Query;
    // This registers a case under its row name and adds a row carrying only that name. A repeated
    // name would replace the earlier case.
    auto add = [this](const char *name, quint32 request,
                      std::function<cvdb_api_msg_cid_t(cvdb_api_handle_t *)> send, Q expected) {
        m_requests[name] = RequestCase { request, send, expected };
        QTest::newRow(name) << QString::fromLatin1(name);
    };
    // These requests carry only the session, so the expected query stays default.
    add("0x19a01", 0x19a01,
        [](cvdb_api_handle_t *h) { return cvdb_api_statreader_cmd_19a01(h, 5); }, Q());
    add("0x19a0b", 0x19a0b,
        [](cvdb_api_handle_t *h) { return cvdb_api_statreader_cmd_19a0b(h, 5); }, Q());
    add("0x19a04", 0x19a04, [](cvdb_api_handle_t *h) {
        return cvdb_api_statreader_cmd_19a04(h, 5, start, end, path, 0x201);
    }, periodQuery(0x201));
    add("0x19a0a", 0x19a0a, [](cvdb_api_handle_t *h) {
        return cvdb_api_statreader_cmd_19a0a(h, 5, start, end, path, 0x202);
    }, periodQuery(0x202));
    // The builder takes a 32-bit word, but the decoded split word must be its low 16 bits: 0x10203
    // gives 0x203.
    add("0x19a11 with a word above 0xffff", 0x19a11, [](cvdb_api_handle_t *h) {
        return cvdb_api_statreader_cmd_19a11(h, 5, start, end, path, 0x10203);
    }, periodQuery(0x203));
    Q recursive = periodQuery(0x204);
    recursive.depth = 3;
    // 0x19a12 is built by recursive_list. Its depth of 3 must come back in query.depth; its
    // trailing 0 has no field in the expected query.
    add("0x19a12", 0x19a12, [](cvdb_api_handle_t *h) {
        return cvdb_api_statreader_recursive_list(h, 5, start, end, path, 0x204, 3, 0);
    }, recursive);
    Q nullTexts = periodQuery(0x205);
    // Null start, end and path must decode to empty texts rather than the period texts.
    nullTexts.start = nullTexts.end = nullTexts.path = QByteArray();
    add("0x19a04 with null texts", 0x19a04, [](cvdb_api_handle_t *h) {
        return cvdb_api_statreader_cmd_19a04(h, 5, nullptr, nullptr, nullptr, 0x205);
    }, nullTexts);
#if CVTEST_STATS >= 131
    add("0x19a17", 0x19a17, [](cvdb_api_handle_t *h) {
        return cvdb_api_statreader_cmd_19a17(h, 5, start, end, path, 0x206);
    }, periodQuery(0x206));
    // These requests share one builder signature ending in a byte. Each row sends 0xfe and expects
    // it back in query.byte.
    const struct {
        const char *name;
        quint32 request;
        cvdb_api_msg_cid_t (*builder)(cvdb_api_handle_t *, cvdb_api_session_t, const char *,
                                      const char *, const char *, u32, u8);
    } byteRequests[] = {
        { "0x19a14", 0x19a14, cvdb_api_statreader_cmd_19a14 },
        { "0x19a15", 0x19a15, cvdb_api_statreader_cmd_19a15 },
        { "0x19a18", 0x19a18, cvdb_api_statreader_cmd_19a18 },
        { "0x19a1a", 0x19a1a, cvdb_api_statreader_cmd_19a1a },
    };
    for (const auto &row : byteRequests) {
        Q expected = periodQuery(0x207);
        expected.byte = 0xfe;
        // The function pointer is copied so the lambda captures it by value rather than the loop's
        // row.
        auto *builder = row.builder;
        add(row.name, row.request, [builder](cvdb_api_handle_t *h) {
            return builder(h, 5, start, end, path, 0x207, 0xfe);
        }, expected);
    }
    Q word = periodQuery(0x208);
    // The full 32-bit word must survive, unlike the split word above.
    word.word = 0xa1b2c3d4;
    add("0x19a19", 0x19a19, [](cvdb_api_handle_t *h) {
        return cvdb_api_statreader_cmd_19a19(h, 5, start, end, path, 0x208, 0xa1b2c3d4);
    }, word);
#endif
#if CVTEST_STATS >= 140
    Q text = periodQuery(0x209);
    // The filter text must come back unchanged in query.text.
    text.text = "filter text";
    add("0x19a1e", 0x19a1e, [](cvdb_api_handle_t *h) {
        return cvdb_api_statreader_cmd_19a1e(h, 5, start, end, path, 0x209, "filter text");
    }, text);
#endif
}

void tst_cvdb_api_statreader_other::requests()
{
    QFETCH(QString, name);
    // The case was registered by requests_data under this row name.
    const RequestCase &row = m_requests[name];

    // Each row uses a fresh handle, so the first command id is 1 and only this request is queued.
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    QCOMPARE(row.send(handle), 1u);
    // The frames are taken before the handle is destroyed.
    const QList<QByteArray> frames = queuedFrames(handle);
    cvdb_api_handle_destroy(handle);
    QCOMPARE(frames.size(), 1);
    // The build's own code for the request (14.x sends 0x19a1e as 0x19a1b).
    const quint32 code = frameType(frames[0]);
    // Both directions must agree: the build's wire code for the 15.x code, and the 15.x code back
    // from the wire code.
    QCOMPARE(code, codec.requestCode(row.request));
    QCOMPARE(codec.requestOf(code), row.request);
    // Reading skips the frame's first 6 bytes. The next two words must be session 5 and command id
    // 1, which the builders pass and return.
    CVTestServer::WireReader in(frames[0], 6);
    QCOMPARE(in.u32(), 5u);
    QCOMPARE(in.u32(), 1u);
    TestModel::Query query;
    QByteArray problem;
    // decode fills query or sets problem, and QVERIFY2 prints problem when decoding fails.
    QVERIFY2(codec.decode(code, in, &query, &problem), problem.constData());
    const TestModel::Query &want = row.expected;
    QCOMPARE(query.start, want.start);
    QCOMPARE(query.end, want.end);
    QCOMPARE(query.path, want.path);
    QCOMPARE(query.splitType, want.splitType);
    QCOMPARE(query.byte, want.byte);
    QCOMPARE(query.word, want.word);
    QCOMPARE(query.text, want.text);
    QCOMPARE(query.depth, want.depth);
}

void tst_cvdb_api_statreader_other::replies_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QByteArray>("result");

    auto row = [](const char *name, const char *reader, const QList<QByteArray> &replies,
                  const QByteArray &result) {
        QTest::newRow(name) << QString::fromLatin1(reader) << replies << result;
    };
    // An empty list of replies stands for one reply that is not a data reply.
    row("is expandable", "is expandable", { Wire().u8(5) }, "5");
    // An empty data reply gives 0, the same as a reply that is not data.
    row("is expandable: empty reply", "is expandable", { QByteArray() }, "0");
    row("is expandable: ok reply", "is expandable", {}, "0");
    // 0x1234 is 4660 in decimal.
    row("get flags", "get flags", { Wire().u16(0x1234) }, "4660");
    // One byte is too short for the 16-bit flags, so the reader gives 0.
    row("get flags: one byte", "get flags", { Wire().u8(0x12) }, "0");

    row("date list", "date list", { Wire().str("2024-05-01").str("2024-05-02") },
        "2024-05-01 | 2024-05-02");
    // The first string is longer than 11 characters. The reader keeps only the first 11, ending
    // with the space, and still reads the next string.
    row("date list: date past 11 characters", "date list",
        { Wire().str("2024-05-01 12:00").str("next") }, "2024-05-01  | next");
    // The second string claims 100 bytes but only 3 follow, so the reader stops after the first.
    row("date list: count past the payload", "date list",
        { Wire().str("first").u32(100).bytes("abc") }, "first");
    // An ok reply yields an empty list, described as an empty text.
    row("date list: ok reply", "date list", {}, "");

    // Each record is a name, a 16-bit word and a 32-bit value.
    row("peak list", "peak list", { Wire().str("a").u16(1).u32(2).str("b").u16(3).u32(4) },
        "a:1:2 | b:3:4");
    // The second record's 32-bit value is cut to one byte, yet "b" and 3 are kept with value 0.
    row("peak list: cut in the middle of a record", "peak list",
        { Wire().str("a").u16(1).u32(2).str("b").u16(3).u8(0) }, "a:1:2 | b:3:0");
    // The second name claims 0xffffffff bytes, so only the first record is kept.
    row("peak list: name count past the payload", "peak list",
        { Wire().str("a").u16(1).u32(2).u32(0xffffffff).u16(3) }, "a:1:2");
    // The long name comes back cut, and reading goes on correctly with the next record.
    row("peak list: name past the build's length", "peak list",
        { Wire().str(longName()).u16(7).u32(8).str("c").u16(9).u32(10) },
        cutName() + ":7:8 | c:9:10");

    // The header has one field, one value type and two samples, each with two values.
    const QByteArray twoSamples = sample(sample(graphHead("if0", "In", 1, 1, 2), 10, 11), 12, 13);
    // Traced through describeListGraph: names "if0/In", counts 1 and 1, 2 of 2 samples read,
    // extras 1 to 5, then each sample's present flag and two values.
    row("list graph", "list graph", { twoSamples },
        "if0/In 1 1 2 of 2 1 2 3 4 5: 1,10,11; 1,12,13");
    // Chopping one byte cuts the second sample's last value. Integer builds keep the node with one
    // sample read, while 13.0 gives no node at all.
    row("list graph: values cut", "list graph", { twoSamples.chopped(1) },
        floatValues ? "" : "if0/In 1 1 1 of 2 1 2 3 4 5: 1,10,11");
    // 0xffffffff samples are announced but one is sent. Integer builds keep the node with 1 read;
    // 13.0 gives none.
    row("list graph: sample count past the payload", "list graph",
        { sample(graphHead("big", "x", 1, 1, 0xffffffff), 1, 2) },
        floatValues ? "" : "big/x 1 1 1 of 4294967295 1 2 3 4 5: 1,1,2");
    // Both names come back cut, and the header fields after them still read correctly.
    row("list graph: names past the build's length", "list graph",
        { graphHead(longName(), longName(), 0, 0, 0) },
        cutName() + '/' + cutName() + " 0 0 0 of 0 1 2 3 4 5");
    // The first name claims 0x7fffffff bytes with 3 present, so no node is made.
    row("list graph: name count past the payload", "list graph",
        { Wire().u32(0x7fffffff).bytes("abc") }, "");
    // Only integer builds have a present byte, so only they can send a sample without values.
    if (!floatValues) {
        // A sample without values, and a node that goes on in the next reply.
        Wire absent = graphHead("if1", "Out", 1, 1, 3);
        // This writes the 32-bit word and a present byte of 0: a sample with no values, which
        // prints as 0,0,0.
        absent.u32(1).u8(0);
        const Wire first = sample(absent, 20, 21);
        // The second reply goes on with the node's third sample and then starts node if2 with an
        // empty name2.
        const Wire second = sample(Wire(), 22, 23);
        const Wire next = graphHead("if2", "", 0, 0, 0);
        // The node spans both replies, so all 3 of 3 samples are read before if2 follows.
        row("list graph: over two replies", "list graph",
            { first.data(), second.data() + next.data() },
            "if1/Out 1 1 3 of 3 1 2 3 4 5: 0,0,0; 1,20,21; 1,22,23 | "
            "if2/ 0 0 0 of 0 1 2 3 4 5");
    } else {
        // 13.0 cannot send an absent sample, so this checks that the reader goes on past a whole
        // first node in the same reply.
        row("list graph: two whole nodes", "list graph",
            { sample(graphHead("a", "b", 1, 1, 1), 1, 2).data()
              + sample(graphHead("c", "d", 1, 1, 1), 3, 4).data() },
            "a/b 1 1 1 of 1 1 2 3 4 5: 1,1,2 | c/d 1 1 1 of 1 1 2 3 4 5: 1,3,4");
    }

#if CVTEST_STATS >= 140
    // The first wire word lands in aux16b and the second in aux16, across replies just as within
    // one.
    row("names list: over two replies", "names list",
        { Wire().str("a").u16(1).u16(2), Wire().str("b").u16(3).u16(4) }, "a:2:1 | b:4:3");
    // "b" has only its first word, which lands in aux16b as 3, while aux16 stays 0.
    row("names list: cut in the middle of a record", "names list",
        { Wire().str("a").u16(1).u16(2).str("b").u16(3) }, "a:2:1 | b:0:3");
    // The second name claims 1000 bytes, so only "a" is kept.
    row("names list: name count past the payload", "names list",
        { Wire().str("a").u16(1).u16(2).u32(1000).u32(0) }, "a:2:1");
    row("names list: name past the build's length", "names list",
        { Wire().str(longName()).u16(1).u16(2) }, cutName() + ":2:1");
#endif
#if CVTEST_STATS >= 131
    row("subscribers: newest first, over two replies", "subscribers",
        { Wire().str("a").str("b"), Wire().str("c") }, "c | b | a");
    // The second name claims 9 bytes but only 2 follow.
    row("subscribers: count past the payload", "subscribers",
        { Wire().str("a").u32(9).bytes("bc") }, "a");
    row("subscribers: name past the build's length", "subscribers", { Wire().str(longName()) },
        cutName());

    // Each record is a name, a byte count, a 16-bit word, a byte, a text, then that many bytes.
    // Record "b" has a count of 0 and no bytes.
    row("list activity", "list activity",
        { Wire().str("a").u32(2).u16(3).u8(4).str("t").u8(0xab).u8(0xcd)
                .str("b").u32(0).u16(5).u8(6).str("u") },
        "a:2:3:4:t:abcd | b:0:5:6:u:");
    // "b" claims 0x7fffffff bytes but only one follows, so only "a" is kept.
    row("list activity: byte count past the payload", "list activity",
        { Wire().str("a").u32(0).u16(1).u8(2).str("t").str("b").u32(0x7fffffff).u16(3).u8(4)
                .str("u").u8(1) },
        "a:0:1:2:t:");
    // The text claims 50 bytes with only 5 present, so "a" is kept with an empty text.
    row("list activity: text cut", "list activity",
        { Wire().str("a").u32(0).u16(1).u8(2).u32(50).bytes("short") }, "a:0:1:2::");
    // Both strings come back cut, and the single byte 7 prints as "07".
    row("list activity: name and text past the build's length", "list activity",
        { Wire().str(longName()).u32(1).u16(1).u8(2).str(longName()).u8(7) },
        cutName() + ":1:1:2:" + cutName() + ":07");

    // 12 bits: 12 / 8 + 12 % 8 = 5 bytes per entry.
    row("subscribers activity: over two replies", "subscribers activity",
        { Wire().u32(12).u16(9).str("a").u32(0x01020304).u8(5),
          Wire().str("b").u32(0x0a0b0c0d).u8(0x0e) },
        "bits 12 aux 9: b:0a0b0c0d0e | a:0102030405");
    // Entry "b" has only 2 bytes of its 5-byte bitmap, so it is dropped.
    row("subscribers activity: bitmap cut", "subscribers activity",
        { Wire().u32(12).u16(9).str("a").u32(0x01020304).u8(5).str("b").u16(1) },
        "bits 12 aux 9: a:0102030405");
    // The bit count makes the bitmap larger than the payload, so no entry is read but the header
    // still comes back.
    row("subscribers activity: bit count past the payload", "subscribers activity",
        { Wire().u32(0xffffffff).u16(1).str("a").u32(1) }, "bits 4294967295 aux 1: ");
    // An ok reply gives a null result, described as "none".
    row("subscribers activity: ok reply", "subscribers activity", {}, "none");

    // The records are a, a2 and b, b2; they come out newest first.
    row("subitems list: newest first", "subitems list",
        { Wire().str("a").u16(1).str("a2").u16(2).str("b").u16(3).str("b2").u16(4) },
        "b:3:b2:4 | a:1:a2:2");
    // The second name claims 40 bytes with 2 present, so name2 is empty and aux16b is 0.
    row("subitems list: second name cut", "subitems list",
        { Wire().str("a").u16(1).u32(40).bytes("ab") }, "a:1::0");
    // Both names come back cut, and the word after each is still read.
    row("subitems list: names past the build's length", "subitems list",
        { Wire().str(longName()).u16(1).str(longName()).u16(2) },
        cutName() + ":1:" + cutName() + ":2");
#endif

    // A list reply with one record carrying the two extra words (0x10, 0x20) and one value.
    Wire header;
    // The reply header is a 32-bit word and a byte, both 0.
    header.u32(0).u8(0);
    Wire record;
    // One record named "n" with fixed fields. filter_mask and filter_mask_alt come from the extra
    // words when the reader expects them.
    record.str("n").u8(1).u8(0).u16(0x201).u32(1).u16(0).u32(0);
    const QByteArray plain = Wire().bytes(header).bytes(record).u64(7);
    // The extra words 0x10 and 0x20 sit before the value and print as 16 and 32.
    const QByteArray extended = Wire().bytes(header).bytes(record).u32(0x10).u32(0x20).u64(7);
#if CVTEST_STATS >= 140
    // alt1 reads no extra words, so both masks print 0.
    row("list alt1: records without the extra words", "list alt1", { plain }, "n:0:0");
    row("list alt1: ok reply", "list alt1", {}, "none");
#else
    // 13.0's rows end four bytes earlier, leaving 32 bits of the trailing value.
    if (floatValues) {
        row("list 1: records with the extra words", "list 1",
            { extended.chopped(4) }, "n:16:32");
        row("list 0: records without them", "list 0", { plain.chopped(4) }, "n:0:0");
    } else {
        row("list 1: records with the extra words", "list 1", { extended }, "n:16:32");
        row("list 0: records without them", "list 0", { plain }, "n:0:0");
    }
#endif
}

void tst_cvdb_api_statreader_other::replies()
{
    QFETCH(QString, reader);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, result);

    // An unknown reader name fails the row and prints the name.
    QVERIFY2(readers().contains(reader), qPrintable(reader));
    // The total is taken before any reply exists and compared after all are destroyed. Every
    // reader and free call must therefore give back all it took.
    const quint64 before = heldBytes();
    QList<cvdb_api_msg_t *> messages;
    for (const QByteArray &payload : replies)
        messages << dataReply(payload);
    // With no payloads, the reader gets one ok reply with two words instead; this serves the "ok
    // reply" rows.
    if (messages.isEmpty())
        messages << replyWith(CVDB_MSG_REPLY_OK, Wire().u32(7).u32(9));
    QCOMPARE(readers()[reader](messages), result);
    for (cvdb_api_msg_t *message : messages) {
        // No reader may move the read position past the message's end, even when counts run past
        // the payload.
        QVERIFY(message->msg->read_pos <= message->msg->len);
        cvdb_api_msg_destroy(message);
    }
    QCOMPARE(heldBytes(), before);
}

void tst_cvdb_api_statreader_other::listGraphHeader()
{
    // The header has a too-long name, name2 "second", counts 2 and 3, and 7 samples, but no sample
    // data.
    cv_msg_t *msg = msgWith(CVDB_MSG_REPLY_DATA, graphHead(longName(), "second", 2, 3, 7));
    // init reads only the header, so samples_read stays 0 and the message ends up fully read.
    cvdb_api_statreader_listgraph_node_t *node = __cvdb_api_statreader_list_graph_handle_init(msg);
    QVERIFY(node);
    QCOMPARE(QByteArray(node->name), cutName());
    QCOMPARE(QByteArray(node->name2), QByteArray("second"));
    QCOMPARE(node->num_fields, u8(2));
    QCOMPARE(node->num_valuetypes, u8(3));
    QCOMPARE(node->sample_count, 7u);
    QCOMPARE(node->samples_read, 0u);
    QCOMPARE(QList<u32>({ node->aux16, node->aux16b, node->aux32, node->aux32b, node->aux8 }),
             QList<u32>({ 1, 2, 3, 4, 5 }));
    QCOMPARE(cv_msg_unread_bytes(msg), 0u);
    cvdb_api_statreader_list_graph_free(node);
    cv_msg_destroy(msg);

    // The name claims 10 bytes with 3 present, so init must return null.
    msg = msgWith(CVDB_MSG_REPLY_DATA, Wire().u32(10).bytes("abc"));
    QVERIFY(!__cvdb_api_statreader_list_graph_handle_init(msg));
    cv_msg_destroy(msg);
}

namespace {

// collectLine fills this while the test sink is set; it is cleared before each use.
QList<QByteArray> logLines;

void collectLine(int, const char *line, void *)
{
    logLines << line;
}

} // namespace

void tst_cvdb_api_statreader_other::listGraphLog()
{
    // The node has one sample, so a full read ends with samples read equal to the count.
    const Wire head = graphHead("if0", "In", 1, 1, 1);
    const QByteArray payload = sample(head, 10, 11);
    logLines.clear();
    cv_log_set_test_sink(collectLine, nullptr);
    // Below Debug the statistics facility says nothing.
    for (unsigned level : { unsigned(CV_LOG_INFO), unsigned(CV_LOG_DEBUG) }) {
        // Info runs first, then Debug. Only the Debug run may log, so exactly one line is
        // expected.
        cv_log_set_level(CV_LOG_STATISTICS, level);
        cvdb_api_msg_t *reply = dataReply(payload);
        cvdb_api_statreader_list_graph_free(cvdb_api_statreader_list_graph_handle(reply, nullptr));
        cvdb_api_msg_destroy(reply);
    }
    // Removing the sink and restoring Warning keeps later output out of logLines.
    cv_log_set_test_sink(nullptr, nullptr);
    cv_log_set_level(CV_LOG_STATISTICS, CV_LOG_WARNING);
    // The name, the sample count, the samples read and the read position (behind the node
    // header and the session and command words; 13.0 has read its samples already).
    const int position = 8 + head.size() + (floatValues ? 8 : 0);
    // The text starts after the closing bracket of the line's prefix: name "if0", sample count 1,
    // samples read (0, or 1 on 13.0), then the position.
    const QByteArray expected = "] if0 1 " + num(floatValues ? 1 : 0) + ", " + num(position)
            + ", ";
    QCOMPARE(logLines.size(), 1);
    QVERIFY2(logLines[0].contains(expected), logLines[0].constData());
}

// No application object is created, and QTest runs the private slots in the order they are
// declared.
QTEST_APPLESS_MAIN(tst_cvdb_api_statreader_other)
#include "tst_cvdb_api_statreader_other.moc"
