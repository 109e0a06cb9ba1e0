// Statistics requests and replies of the 15.x fetcher. Replies come from fixtures under data/,
// made by the encoder of this test (Wire), which is written apart from the library.
#include "cvdbtest_lists.h"
#include "cvdbtest_wire.h"

#include "cvdb_api_statistics.h"
#include "cvdb_api_statreader.h"

#include "cv_init.h"
#include "cv_malloc.h"

#include <QtTest>

namespace {

// Maps each fixture file name under the data directory to the exact frame bytes that file must
// hold.
typedef QMap<QString, QByteArray> Fixtures;

// Encodes one list record: name, the count of plain values (total minus extra, so extra must not
// exceed values.size() or the u8 wraps), the extra count, fixed words, flags, the two filter masks
// only when filters is set, then every value as u64. For example, "alpha" with {1,2,3} and extra 1
// gives counts 2 and 1 followed by three u64 values.
QByteArray listRecord(const QByteArray &name, const QList<quint64> &values, quint8 extra,
                      bool filters, quint16 flags = 2)
{
    Wire w;
    w.str(name).u8(quint8(values.size() - extra)).u8(extra).u16(7).u32(0x5).u16(flags).u16(0xB).u32(0x3);
    if (filters)
        w.u32(0xF1).u32(0xF2);
    for (quint64 v : values)
        w.u64(v);
    return w;
}

// Encodes one graph record: mask, int count, real count, a fixed word, vtype count and timestamp.
// Bits 24 and 25 of the mask each add one u64 (0x1111 and 0x2222). Each int is -(timestamp+i), and
// the reals then vtypes share one run of timestamp + i/4.0. For example, timestamp 1120 with one
// real and one vtype gives 1120.0 and then 1120.25.
QByteArray graphRecord(quint32 timestamp, quint32 mask, int ints, int reals, int vtypes)
{
    Wire w;
    w.u32(mask).u8(quint8(ints)).u8(quint8(reals)).u32(0x30).u8(quint8(vtypes)).u32(timestamp);
    if (mask & (1u << 24))
        w.u64(0x1111);
    if (mask & (1u << 25))
        w.u64(0x2222);
    for (int i = 0; i < ints; ++i)
        w.u64(quint64(-(qint64(timestamp) + i)));
    for (int i = 0; i < reals + vtypes; ++i)
        w.f64(timestamp + i / 4.0);
    return w;
}

// Wraps a body in the data-reply frame. The two leading words 7 and 9 come before every body.
QByteArray data(const QByteArray &body)
{
    return frameBytes(0x21000, Wire().u32(7).u32(9).bytes(body));
}

// Every fixture: a whole data-reply frame.
Fixtures fixtures()
{
    Fixtures f;
    // Kind 0, a word, a pair count of 1 and the two words 100 and 200. listReply expects
    // pair_values[0] to read as 200.
    const QByteArray header0 = Wire().u8(0).u32(0x3).u8(1).u32(100).u32(200);
    f["list_kind0.bin"] = data(header0 + listRecord("alpha", { 1, 2, 3 }, 1, false)
                               + listRecord("beta", { 4 }, 0, false, 0));
    f["list_kind1.bin"] = data(Wire().u8(1).u32(0).u8(0).bytes(listRecord("gamma", { 9, 8 }, 0, true)));
    // A 3000-byte name is far longer than the reader keeps. The record after it must still be
    // found at its right offset.
    f["list_name_3000.bin"] = data(header0 + listRecord(QByteArray(3000, 'n'), { 5 }, 0, false)
                                   + listRecord("after", { 6 }, 0, false));
    // chopped(12) removes one and a half of the three u64 values of "cut". Only "whole" can
    // survive.
    f["list_values_cut.bin"] = data(header0 + listRecord("whole", { 1 }, 0, false)
                                    + listRecord("cut", { 1, 2, 3 }, 0, false).chopped(12));
    f["duration_list.bin"] = data(Wire().u32(1).u8(1).u32(0).u32(50).str("d1").u16(4).u16(5).u16(6)
                                  .u64(3600).str("d2").u16(1).u16(2).u16(3).u64(60));
    // Each recursive record is name, value count, extra count, fixed words, parent name, depth,
    // then its u64 values. The leaf has no plain value and one extra value.
    f["recursive_list.bin"] = data(Wire().str("child").u8(1).u8(0).u16(3).u32(1).u16(2).u32(0)
                                   .str("parent").u8(2).u64(77)
                                   .str("leaf").u8(0).u8(1).u16(3).u32(0).u16(0).u32(1)
                                   .str("child").u8(3).u64(78));
    f["transfer_get.bin"] = data(listRecord("item", { 10, 20 }, 1, false));
    // The header announces 5 records and a usage word of 2. This part carries only the first two
    // records.
    f["graph_part1.bin"] = data(Wire().u32(5).u16(0xA).u16(0xB).u32(2)
                                .bytes(graphRecord(1000, 1u << 24, 1, 1, 0))
                                .bytes(graphRecord(1060, 0, 2, 0, 1)));
    // The remaining three records, then the first three bitmap bytes. The bitmap continues in part
    // 3.
    f["graph_part2.bin"] = data(Wire().bytes(graphRecord(1120, 3u << 24, 0, 1, 1))
                                .bytes(graphRecord(1180, 0, 1, 0, 0))
                                .bytes(graphRecord(1240, 0, 1, 1, 1)).u8(0xAA).u8(0xBB).u8(0xCC));
    f["graph_part3.bin"] = data(Wire().u8(0xDD).u8(0xEE));
    // Two records are announced. The second claims three ints, but chopping 8 bytes loses the last
    // one.
    f["graph_values_cut.bin"] = data(Wire().u32(2).u16(0).u16(0).u32(0)
                                     .bytes(graphRecord(1, 0, 1, 0, 0))
                                     .bytes(graphRecord(2, 0, 3, 0, 0).chopped(8)));
    f["subscriber_count_graph.bin"] = data(Wire().u32(3).u32(10).u32(100).u32(20).u32(200).u32(30).u32(300));
    // Bits 0, 2 and 29 are set but only two counts follow.
    f["subitem_count.bin"] = data(Wire().u32((1u << 0) | (1u << 2) | (1u << 29)).u32(11).u32(22));
    f["subitem_count_list.bin"] = data(Wire().str("s1").u16(1).u16(2).u32(0x6).u8(2).u32(5).u32(6)
                                       .str("s2").u16(3).u16(4).u32(0x1).u8(1).u32(7));
    f["subscriber_count.bin"] = data(Wire().u32(4242));
    f["subscriber_count_list.bin"] = data(Wire().str("c1").u16(1).u16(2).u32(33).str("c2").u16(3).u16(4).u32(44));
    // The second type has a 40-byte name and a 4-byte unit, both longer than the reader keeps. The
    // third record ends before its unit string.
    f["valuetypes.bin"] = data(Wire().u16(1).u8(0x80).str("Bytes").str("B")
                               .u16(2).u8(0).str(QByteArray(40, 'v')).str("pkts").u16(3).u8(1).str("x"));
    // A total count of 2 and a graph count of 1, then 2 + 1 = 3 field records of id, kind, flags
    // and name.
    f["fields.bin"] = data(Wire().u8(2).u8(1).u32(10).u8(1).u8(0).str("In").u32(11).u8(1).u8(0)
                           .str("Out").u32(20).u8(2).u8(4).str("Peak"));
    // 200 + 100 fields are announced, but the payload holds one.
    f["fields_count_beyond.bin"] = data(Wire().u8(200).u8(100).u32(10).u8(1).u8(0).str("Only"));
    return f;
}

QString dataDir()
{
    return QString::fromLocal8Bit(qgetenv("CV_TEST_DATA"));
}

// The reply of a fixture file, with the log's callback.
cvdb_api_msg_t *fixtureReply(const QString &name, ReportLog *log = nullptr)
{
    // An unopenable file gives nullptr, so the caller's next dereference fails the test instead of
    // reading garbage.
    QFile file(dataDir() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    const quint32 type = frameType(bytes);
    // The reply is built from the frame's type and its bytes after the first six. Reports raised
    // while reading go to log when one is given.
    return replyWith(type, bytes.mid(6), log);
}

QByteArray s3(const QByteArray &path)
{
    // Start, end and path strings in the order every dated request sends them.
    return Wire().str("2024-01-01").str("2024-01-02").str(path);
}

QByteArray floatBits(float v)
{
    // Copies the float's bit pattern into a u32 so the expected frame holds the same four bytes
    // the library sends. A cast would convert the value instead.
    quint32 b;
    memcpy(&b, &v, 4);
    return Wire().u32(b);
}

} // namespace

// Each slot feeds hand-built frames or fixture files to one statreader request builder or reply
// reader. Each slot checks the decoded fields, the fault flag and the logged reports.
class tst_cvdb_api_statreader : public QObject
{
    Q_OBJECT

private slots:
    // The library must be initialised before any handle or reply is created.
    void initTestCase() { QVERIFY(cv_init(0)); }
    void fixturesAreCurrent();
    void requests_data();
    void requests();
    void requestsThatDoNotFitAreNotSent_data();
    void requestsThatDoNotFitAreNotSent();
    void listReply();
    void subitemCountsOtherThanTheMaskSays();
    void subitemCountListRecords_data();
    void subitemCountListRecords();
    void graphRecordsThatNeverCame_data();
    void graphRecordsThatNeverCame();
    void subscriberCountGraphEnds_data();
    void subscriberCountGraphEnds();
    void valueTypesCutShort();
    void listWithFilterMasks();
    void longNameIsCut();
    void listValuesCutShort();
    void durationList();
    void recursiveList();
    void transferGet();
    void graphAcrossReplies();
    void graphValuesCutShort();
    void subscriberCountGraph();
    void subitemCounts();
    void subscriberCounts();
    void valueTypes();
    void fieldDefinitions();
    void fieldCountBeyondPayload();
    void otherReplyKinds();
};

void tst_cvdb_api_statreader::fixturesAreCurrent()
{
    const Fixtures all = fixtures();
    // With CV_WRITE_FIXTURES set, the files are rewritten from fixtures() instead of checked. Run
    // it that way once after changing an encoder, then run it without it so the comparison passes.
    const bool write = qEnvironmentVariableIsSet("CV_WRITE_FIXTURES");
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        QFile file(dataDir() + QLatin1Char('/') + it.key());
        if (write) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value());
            continue;
        }
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(it.key()));
        QVERIFY2(file.readAll() == it.value(), qPrintable(it.key()));
    }
}

void tst_cvdb_api_statreader::requests_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QByteArray>("frame");
    // Every request frame starts with the 3 passed as each call's second argument and 1, the cid
    // that requests() expects from the first request on a new handle.
    const QByteArray h = Wire().u32(3).u32(1);
    QTest::newRow("list, no threshold") << 0 << frameBytes(0x19a02, h + s3("a/b") + Wire().u16(7).u32(0).u32(0).data());
    // A threshold whose mask is 0 sends the same frame as no threshold at all. Its two min/max
    // pairs are left out.
    QTest::newRow("list, threshold mask 0 count 2") << 1 << frameBytes(0x19a02, h + s3("a/b") + Wire().u16(7).u32(0).u32(0).data());
    // Mask 0x6 is sent as given, followed by min and max for each of the two pairs, interleaved:
    // 1.5, 2.5, then -1, 100.
    QTest::newRow("list, threshold of two pairs") << 2 << frameBytes(0x19a02, h + s3("a/b") + Wire().u16(7).u32(0).u32(0x6).data()
                                                        + floatBits(1.5f) + floatBits(2.5f) + floatBits(-1) + floatBits(100));
    QTest::newRow("graph") << 3 << frameBytes(0x19a03, h + s3("p") + Wire().u16(2).u32(96).u8(1).u32(0).u8(1).u8(0).data());
    QTest::newRow("list max") << 4 << frameBytes(0x19a06, h + s3("p") + Wire().u16(2).u32(10).u32(1).u32(0).u32(0).data());
    // Only the low 16 bits of the split type are sent. 0x12345 becomes 0x2345.
    QTest::newRow("split type 0x12345 cut to 16 bits") << 5 << frameBytes(0x19a09, h + s3("p") + Wire().u16(0x2345).data());
    QTest::newRow("empty path") << 6 << frameBytes(0x19a0e, h + s3("") + Wire().u16(0).data());
    // The subitem argument 0x1234 is sent as the single byte 0x34. Then comes a byte 1 and the
    // path count 3 ahead of the three path strings.
    QTest::newRow("merged list of three paths") << 7 << frameBytes(0x19a1f, h + Wire().str("2024-01-01").str("2024-01-02")
                                                                   .u8(0x34).u8(1).u32(3).str("x").str("y").str("z").data());
    QTest::newRow("value types") << 8 << frameBytes(0x19a08, h);
    QTest::newRow("nat fields") << 9 << frameBytes(0x19a1d, h);
    QTest::newRow("recursive list") << 10 << frameBytes(0x19a13, h + s3("p") + Wire().u16(1).u8(3).u32(0).data());
    QTest::newRow("subscriber count graph") << 11 << frameBytes(0x19a10, h + s3("p") + Wire().u16(0).u32(48).data());
    QTest::newRow("duration list") << 12 << frameBytes(0x19a0c, h + s3("p") + Wire().u16(4).u32(0).data());
    QTest::newRow("item") << 13 << frameBytes(0x19a05, h + s3("p") + Wire().u16(4).u32(0).data());
    // A null start date is written in its own null-string form, not as an empty string.
    QTest::newRow("null start") << 14 << frameBytes(0x19a16, h + Wire().nullStr().str("2024-01-02").str("p").u16(1).data());
    QTest::newRow("subscriber count list") << 15 << frameBytes(0x19a0f, h + s3("p") + Wire().u16(5).data());
    QTest::newRow("fields") << 16 << frameBytes(0x19a07, h);
    QTest::newRow("channel fields") << 17 << frameBytes(0x19a0d, h);
}

void tst_cvdb_api_statreader::requests()
{
    QFETCH(int, which);
    QFETCH(QByteArray, frame);
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    // Pair i of a threshold is mins[i] and maxs[i]. The requests_data rows give the bytes these
    // produce.
    float mins[2] = { 1.5f, -1 }, maxs[2] = { 2.5f, 100 };
    cvdb_api_statreader_threshold_t none = { 2, 0, mins, maxs };
    cvdb_api_statreader_threshold_t two = { 2, 0x6, mins, maxs };
    cv_list_t *paths = nullptr;
    // Only row 7 uses this list. It is built for every row so the switch stays uniform, and freed
    // once the request is built.
    for (const char *p : { "x", "y", "z" })
        paths = cv_list_append(CV_LIST_ID_GENERIC, paths, const_cast<char *>(p));
    const char *a = "2024-01-01", *b = "2024-01-02";
    cvdb_api_msg_cid_t cid = 0;
    switch (which) {
    case 0: cid = cvdb_api_statreader_list(handle, 3, a, b, "a/b", 7, 0, nullptr); break;
    case 1: cid = cvdb_api_statreader_list(handle, 3, a, b, "a/b", 7, 0, &none); break;
    case 2: cid = cvdb_api_statreader_list(handle, 3, a, b, "a/b", 7, 0, &two); break;
    case 3: cid = cvdb_api_statreader_graph(handle, 3, a, b, "p", 2, 96, 1, 0, 1, 0); break;
    case 4: cid = cvdb_api_statreader_list_max(handle, 3, a, b, "p", 2, 10, 1, 0, nullptr); break;
    case 5: cid = cvdb_api_statreader_subitem_count(handle, 3, a, b, "p", 0x12345); break;
    case 6: cid = cvdb_api_statreader_subscriber_count(handle, 3, a, b, "", 0); break;
    case 7: cid = cvdb_api_statreader_merged_list(handle, 3, a, b, 0x1234, 1, paths); break;
    case 8: cid = cvdb_api_statreader_list_valuetypes(handle, 3); break;
    case 9: cid = cvdb_api_statreader_list_nat_fields(handle, 3); break;
    case 10: cid = cvdb_api_statreader_recursive_list_2(handle, 3, a, b, "p", 1, 3, 0); break;
    case 11: cid = cvdb_api_statreader_subscriber_count_graph(handle, 3, a, b, "p", 0, 48); break;
    case 12: cid = cvdb_api_statreader_list_duration(handle, 3, a, b, "p", 4, nullptr); break;
    case 13: cid = cvdb_api_statreader_transfer_get(handle, 3, a, b, "p", 4, 0); break;
    case 14: cid = cvdb_api_statreader_subitem_count_list(handle, 3, nullptr, b, "p", 1); break;
    case 15: cid = cvdb_api_statreader_subscriber_count_list(handle, 3, a, b, "p", 5); break;
    case 16: cid = cvdb_api_statreader_list_fields(handle, 3); break;
    case 17: cid = cvdb_api_statreader_list_channel_fields(handle, 3); break;
    }
    cv_list_free(paths);
    // Each row uses a new handle, so the first request queued must get cid 1. Exactly one frame,
    // equal byte for byte to the expected one, is queued.
    QCOMPARE(cid, 1u);
    QCOMPARE(queuedFrames(handle), QList<QByteArray> { frame });
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_statreader::requestsThatDoNotFitAreNotSent_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("pathBytes");
    QTest::addColumn<int>("paths");

    QTest::newRow("list path of 40,000 bytes") << 0 << 40000 << 1;
    // Header 8, two dates of 21, the path's count and NUL 5, then 13 bytes of numbers.
    QTest::newRow("graph path one byte too long") << 1 << 32768 - 8 - 42 - 5 - 13 + 1 << 1;
    // 10,000 paths of 21 to 24 bytes each far exceed one frame.
    QTest::newRow("merged list of 10,000 paths") << 2 << 20 << 10000;
}

void tst_cvdb_api_statreader::requestsThatDoNotFitAreNotSent()
{
    QFETCH(int, which);
    QFETCH(int, pathBytes);
    QFETCH(int, paths);

    // A field left out would shift every field after it: nothing is queued at all.
    cvdb_api_handle_t *handle = cvdb_api_handle_new();
    const QByteArray path(pathBytes, 'p');
    // texts owns the bytes of every path handed to the list and outlives the request built from
    // them.
    QList<QByteArray> texts;
    cv_list_t *list = nullptr;
    for (int i = 0; i < paths; ++i) {
        texts << path + QByteArray::number(i);
        list = cv_list_append(CV_LIST_ID_GENERIC, list, texts.last().data());
    }
    // These dates are 16 bytes long, which the 21-byte figure in the row above assumes.
    const char *a = "2024-01-01 00:00", *b = "2024-01-02 00:00";
    cvdb_api_msg_cid_t cid = 0;
    switch (which) {
    case 0: cid = cvdb_api_statreader_list(handle, 3, a, b, path.constData(), 7, 0, nullptr);
        break;
    case 1: cid = cvdb_api_statreader_graph(handle, 3, a, b, path.constData(), 2, 96, 1, 0, 1, 0);
        break;
    case 2: cid = cvdb_api_statreader_merged_list(handle, 3, a, b, 1, 1, list); break;
    }
    cv_list_free(list);
    // cid 0 means no request was made.
    QCOMPARE(cid, 0u);
    QCOMPARE(queuedFrames(handle), QList<QByteArray>());
    // The next request that fits is sent whole.
    QVERIFY(cvdb_api_statreader_list(handle, 3, a, b, "p", 7, 0, nullptr) != 0);
    QCOMPARE(queuedFrames(handle).size(), 1);
    cvdb_api_handle_destroy(handle);
}

void tst_cvdb_api_statreader::subitemCountsOtherThanTheMaskSays()
{
    // The first record claims every bit and 255 counts: neither it nor what follows can be
    // placed, and the reply says it has a fault.
    QByteArray body = Wire().str("s1").u16(1).u16(2).u32(0xFFFFFFFFu).u8(255);
    for (int i = 0; i < 255; ++i)
        body += Wire().u32(1).data();
    // A well-formed second record that would have been read had the first fit.
    body += Wire().str("s2").u16(3).u16(4).u32(0x1).u8(1).u32(7).data();
    ReportLog log;
    cvdb_api_msg_t *reply = replyWith(0x21000, Wire().u32(7).u32(9).bytes(body), &log);
    cv_list_t *nodes = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
    QCOMPARE(cv_list_length(nodes), 0u);
    QVERIFY(cvdb_api_msg_has_fault(reply));
    cvdb_api_statreader_result_free(nodes);
    cvdb_api_msg_destroy(reply);

    // The well-formed fixture yields both records and no fault, so the fault above came from the
    // bad record alone.
    reply = fixtureReply("subitem_count_list.bin");
    nodes = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
    QCOMPARE(cv_list_length(nodes), 2u);
    QVERIFY(!cvdb_api_msg_has_fault(reply));
    cvdb_api_statreader_result_free(nodes);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::subitemCountListRecords_data()
{
    QTest::addColumn<quint32>("mask");
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("nodes");
    QTest::addColumn<quint32>("counted");
    QTest::addColumn<bool>("fault");

    // Counts 1, 2, ... as sent; a second record [s2, bit 0, count 7] follows.
    QTest::newRow("bits 0 and 2, two counts") << 0x5u << 2 << 2 << 0x5u << false;
    QTest::newRow("bits 0, 29, 30 and 31, four counts") << 0xE0000001u << 4 << 2 << 0xE0000001u
                                                         << false;
    QTest::newRow("bits 0 and 30, a count for bit 0 only") << 0x40000001u << 1 << 2 << 0x1u
                                                            << false;
    QTest::newRow("bits 0 and 2, three counts") << 0x5u << 3 << 0 << 0u << true;
    QTest::newRow("bits 0, 29, 30 and 31, three counts") << 0xE0000001u << 3 << 0 << 0u << true;
    // An empty mask with no counts still lets s2 be read after it.
    QTest::newRow("no bits, no counts") << 0u << 0 << 2 << 0u << false;
}

void tst_cvdb_api_statreader::subitemCountListRecords()
{
    QFETCH(quint32, mask);
    QFETCH(int, sent);
    QFETCH(int, nodes);
    QFETCH(quint32, counted);
    QFETCH(bool, fault);

    Wire body;
    // The record is name, two words, mask, number of counts, then the counts 1..sent.
    body.str("s1").u16(1).u16(2).u32(mask).u8(quint8(sent));
    for (int i = 0; i < sent; ++i)
        body.u32(quint32(i + 1));
    body.str("s2").u16(3).u16(4).u32(0x1).u8(1).u32(7);
    ReportLog log;
    // dataReply wraps the body in the same data-reply frame the fixtures use.
    cvdb_api_msg_t *reply = dataReply(body, &log);
    cv_list_t *list = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
    QCOMPARE(int(cv_list_length(list)), nodes);
    QCOMPARE(cvdb_api_msg_has_fault(reply), fault);
    QCOMPARE(log.reports.size(), fault ? 1 : 0);
    if (nodes) {
        auto *first = nth<cvdb_api_statreader_subitem_node_t>(list, 0);
        QCOMPARE(first->value_mask, mask);
        // counted_mask marks which bits got a count. counts holds them in order, one per set bit
        // of counted_mask, which the loop below walks with popcount.
        QCOMPARE(first->counted_mask, counted);
        for (int i = 0; i < __builtin_popcount(counted); ++i)
            QCOMPARE(first->counts[i], quint32(i + 1));
        auto *second = nth<cvdb_api_statreader_subitem_node_t>(list, 1);
        QCOMPARE(QByteArray(second->name), QByteArray("s2"));
        QCOMPARE(second->counts[0], 7u);
    }
    cvdb_api_statreader_result_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::graphRecordsThatNeverCame_data()
{
    QTest::addColumn<quint32>("total");
    QTest::addColumn<quint32>("usage");
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("readFault");
    QTest::addColumn<bool>("complete");

    // Missing records are never a read fault. They only show when graph_complete is asked on the
    // closing reply.
    QTest::newRow("3 announced, 3 sent") << 3u << 0u << 3 << false << true;
    QTest::newRow("3 announced, 1 sent") << 3u << 0u << 1 << false << false;
    QTest::newRow("289 announced, header only") << 289u << 0u << 0 << false << false;
    QTest::newRow("0 announced, none sent") << 0u << 0u << 0 << false << true;
    QTest::newRow("17 announced, bitmap of 2 entries") << 17u << 2u << 0 << false << false;
    // No records announced means complete, even though the announced bitmap never came.
    QTest::newRow("0 announced, bitmap of 2 entries") << 0u << 2u << 0 << false << true;
}

void tst_cvdb_api_statreader::graphRecordsThatNeverCame()
{
    QFETCH(quint32, total);
    QFETCH(quint32, usage);
    QFETCH(int, records);
    QFETCH(bool, readFault);
    QFETCH(bool, complete);

    Wire body;
    body.u32(total).u16(0).u16(0).u32(usage);
    for (int i = 0; i < records; ++i)
        body.bytes(graphRecord(quint32(100 * (i + 1)), 0, 1, 0, 0));
    ReportLog log;
    cvdb_api_msg_t *reply = dataReply(body, &log);
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
    QVERIFY(graph);
    QCOMPARE(cvdb_api_msg_has_fault(reply), readFault);
    // nodes_received counts the records decoded, whatever total was announced.
    QCOMPARE(int(graph->nodes_received), records);

    ReportLog endLog;
    // A separate closing reply. complete is judged on it, and an incomplete graph marks that
    // reply, not the data reply, as faulted.
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(7).u32(9), &endLog);
    QCOMPARE(cvdb_api_statreader_graph_complete(ok, graph), complete);
    QCOMPARE(cvdb_api_msg_has_fault(ok), !complete);
    // An incomplete graph logs exactly one report, naming graph_complete.
    QCOMPARE(endLog.reports,
             complete ? QList<QByteArray>()
                      : QList<QByteArray> { "cvdb_api_statreader_graph_complete statreader.c" });
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_destroy(ok);
}

void tst_cvdb_api_statreader::subscriberCountGraphEnds_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readFault");
    QTest::addColumn<bool>("complete");

    QTest::newRow("3 announced, 3 sent") << Wire().u32(3).u32(10).u32(1).u32(20).u32(2).u32(30)
                                                  .u32(3).data()
                                         << false << true;
    // Only the count arrives, so zero of 24 records are present.
    QTest::newRow("24 announced, cut after the count") << Wire().u32(24).data() << false << false;
    // More records than announced is not complete either.
    QTest::newRow("2 announced, 3 sent") << Wire().u32(2).u32(10).u32(1).u32(20).u32(2).u32(30)
                                                  .u32(3).data()
                                         << false << false;
    // Record (10, 1) is whole and then two bytes of a further time follow. The read faults, yet
    // the one announced record is there, so the graph completes.
    QTest::newRow("1 announced, a time cut short") << Wire().u32(1).u32(10).u32(1).u16(2).data()
                                                   << true << true;
}

void tst_cvdb_api_statreader::subscriberCountGraphEnds()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, readFault);
    QFETCH(bool, complete);

    cvdb_api_msg_t *reply = dataReply(body);
    cvdb_api_statreader_graph_t *graph =
        cvdb_api_statreader_subscriber_count_graph_handle(reply, nullptr);
    QVERIFY(graph);
    QCOMPARE(cvdb_api_msg_has_fault(reply), readFault);
    // Whatever the body, nodes_received must match the records actually placed in the list.
    QCOMPARE(graph->nodes_received, cv_list_length(graph->nodes));
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(7).u32(9));
    QCOMPARE(cvdb_api_statreader_subscriber_count_graph_complete(ok, graph), complete);
    QCOMPARE(cvdb_api_msg_has_fault(ok), !complete);
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_destroy(ok);
}

void tst_cvdb_api_statreader::valueTypesCutShort()
{
    // Cut inside the last unit, and a lone byte of a record after the last whole one.
    const QByteArray whole = Wire().u16(0x201).u8(1).str("Host").str("").u16(0x202).u8(1)
                                 .str("Service").str("");
    for (const QByteArray &body : { whole.chopped(2), whole + QByteArray(1, '\x02') }) {
        ReportLog log;
        // The report names the statistics valuetypes reader, which the statreader call uses for
        // this reply.
        cvdb_api_msg_t *reply = dataReply(body, &log);
        cv_list_t *types = cvdb_api_statreader_list_valuetypes_handle(reply);
        QVERIFY(cvdb_api_msg_has_fault(reply));
        QCOMPARE(log.reports, QList<QByteArray> {
                                  "cvdb_api_statistics_list_valuetypes_handle statisticsfs.c" });
        cvdb_api_statreader_result_free(types);
        cvdb_api_msg_destroy(reply);
    }
    // The uncut body gives both types and no fault, so both faults above come from the cut alone.
    cvdb_api_msg_t *reply = dataReply(whole);
    cv_list_t *types = cvdb_api_statreader_list_valuetypes_handle(reply);
    QCOMPARE(cv_list_length(types), 2u);
    QVERIFY(!cvdb_api_msg_has_fault(reply));
    cvdb_api_statreader_result_free(types);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::listReply()
{
    ReportLog log;
    cvdb_api_msg_t *reply = fixtureReply("list_kind0.bin", &log);
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    QVERIFY(list);
    QCOMPARE(list->kind, u8(0));
    QCOMPARE(list->pair_count, u8(1));
    // Of the two header words after the pair count, 200 is the one kept as pair_values[0].
    QCOMPARE(list->pair_values[0], 200u);
    QCOMPARE(cv_list_length(list->nodes), 2u);
    auto *alpha = nth<cvdb_api_statreader_list_node_t>(list->nodes, 0);
    QCOMPARE(QByteArray(alpha->name), QByteArray("alpha"));
    QCOMPARE(alpha->num_values, u8(2));
    QCOMPARE(alpha->num_extra_values, u8(1));
    // values holds the plain values and then the extra ones. Its three entries are the two plain
    // values plus one extra.
    QCOMPARE(QList<u64>({ alpha->values[0], alpha->values[1], alpha->values[2] }), QList<u64>({ 1, 2, 3 }));
    QCOMPARE(alpha->flags, u16(2));
    QCOMPARE(alpha->word_b, u16(0xB));
    QCOMPARE(nth<cvdb_api_statreader_list_node_t>(list->nodes, 1)->flags, u16(0));
    // The nodes list is tagged with the stats-node id, which the result free functions can tell
    // apart.
    QCOMPARE(list->nodes->id, u32(CV_LIST_ID_STATS_NODE));
    QVERIFY(log.reports.isEmpty());
    // A later reply of the same command adds to the emptied header.
    cvdb_api_statreader_result_free(list->nodes);
    // Without nulling, list_free would free the old nodes a second time.
    list->nodes = nullptr;
    cvdb_api_msg_t *more = dataReply(listRecord("delta", { 7 }, 0, false));
    // Given an existing header, the list_max reader appends to it and returns the same pointer
    // rather than a new one.
    QCOMPARE(cvdb_api_statreader_list_max_handle(more, list), list);
    QCOMPARE(QByteArray(nth<cvdb_api_statreader_list_node_t>(list->nodes, 0)->name), QByteArray("delta"));
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_destroy(more);
}

void tst_cvdb_api_statreader::listWithFilterMasks()
{
    cvdb_api_msg_t *reply = fixtureReply("list_kind1.bin");
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    auto *node = nth<cvdb_api_statreader_list_node_t>(list->nodes, 0);
    // Only kind-1 records carry the two filter masks. The values that follow them still land in
    // values[0..].
    QCOMPARE(node->filter_mask, 0xF1u);
    QCOMPARE(node->filter_mask_alt, 0xF2u);
    QCOMPARE(node->values[1], u64(8));
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::longNameIsCut()
{
    cvdb_api_msg_t *reply = fixtureReply("list_name_3000.bin");
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    QCOMPARE(cv_list_length(list->nodes), 2u);
    // Names are kept to 2047 bytes. The rest of the 3000 is skipped, not read as the next record.
    QCOMPARE(QByteArray(nth<cvdb_api_statreader_list_node_t>(list->nodes, 0)->name), QByteArray(2047, 'n'));
    auto *after = nth<cvdb_api_statreader_list_node_t>(list->nodes, 1);
    QCOMPARE(QByteArray(after->name), QByteArray("after"));
    QCOMPARE(after->values[0], u64(6));
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::listValuesCutShort()
{
    ReportLog log;
    cvdb_api_msg_t *reply = fixtureReply("list_values_cut.bin", &log);
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_handle(reply, nullptr);
    QCOMPARE(cv_list_length(list->nodes), 1u);
    // The cut record is dropped whole, and the report names the inner list reader.
    QCOMPARE(log.reports, QList<QByteArray> { "cvdb_api_statreader_list_handle_2 statreader.c" });
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::durationList()
{
    cvdb_api_msg_t *reply = fixtureReply("duration_list.bin");
    cvdb_api_statreader_list_t *list = cvdb_api_statreader_list_duration_handle(reply, nullptr);
    QCOMPARE(list->kind, u8(0));
    // The header word 50 lands in pair_values[0].
    QCOMPARE(list->pair_values[0], 50u);
    QCOMPARE(cv_list_length(list->nodes), 2u);
    auto *d1 = nth<cvdb_api_statreader_list_duration_node_t>(list->nodes, 0);
    QCOMPARE(QByteArray(d1->name), QByteArray("d1"));
    QCOMPARE(d1->split_type, u16(4));
    QCOMPARE(d1->word_b, u16(5));
    QCOMPARE(d1->word_c, u16(6));
    QCOMPARE(d1->duration, u64(3600));
    cvdb_api_statreader_list_free(list);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::recursiveList()
{
    cvdb_api_msg_t *reply = fixtureReply("recursive_list.bin");
    cv_list_t *nodes = cvdb_api_statreader_recursive_list_handle(reply, nullptr);
    QCOMPARE(cv_list_length(nodes), 2u);
    auto *child = nth<cvdb_api_statreader_list_node_t>(nodes, 0);
    auto *leaf = nth<cvdb_api_statreader_list_node_t>(nodes, 1);
    // Each node keeps its parent name and depth as sent. A parent need not come before its child
    // in the reply.
    QCOMPARE(QByteArray(child->parent), QByteArray("parent"));
    QCOMPARE(child->depth, u8(2));
    QCOMPARE(child->values[0], u64(77));
    QCOMPARE(QByteArray(leaf->parent), QByteArray("child"));
    QCOMPARE(leaf->num_extra_values, u8(1));
    QCOMPARE(leaf->values[0], u64(78));
    cvdb_api_statreader_list_nodes_free(nodes);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::transferGet()
{
    cvdb_api_msg_t *reply = fixtureReply("transfer_get.bin");
    // A single node, not a list. It is released with cv_free and no result free function.
    cvdb_api_statreader_list_node_t *node = cvdb_api_statreader_transfer_get_handle(reply);
    QCOMPARE(QByteArray(node->name), QByteArray("item"));
    QCOMPARE(node->values[1], u64(20));
    cv_free(node);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::graphAcrossReplies()
{
    ReportLog log;
    cvdb_api_msg_t *one = fixtureReply("graph_part1.bin", &log);
    cvdb_api_msg_t *two = fixtureReply("graph_part2.bin", &log);
    cvdb_api_msg_t *three = fixtureReply("graph_part3.bin", &log);
    // nullptr starts a new graph from the header. Passing the graph back makes the reader append
    // to it.
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(one, nullptr);
    QCOMPARE(graph->nodes_received, 2u);
    QCOMPARE(cvdb_api_statreader_graph_handle(two, graph), graph);
    QCOMPARE(cvdb_api_statreader_graph_handle(three, graph), graph);
    // The header fields come from part 1 only. Later parts hold records and bitmap bytes without a
    // header.
    QCOMPARE(graph->node_total, 5u);
    QCOMPARE(graph->header_a, u16(0xA));
    QCOMPARE(cv_list_length(graph->nodes), 5u);
    QList<u32> stamps;
    for (cv_list_t *n = graph->nodes; n; n = n->next)
        stamps << static_cast<cvdb_api_statreader_graph_node_t *>(n->data)->timestamp;
    // Records keep reply order across all three parts.
    QCOMPARE(stamps, QList<u32>({ 1000, 1060, 1120, 1180, 1240 }));
    auto *first = nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 0);
    QCOMPARE(first->x1, u64(0x1111));
    // Bit 25 was clear in the first record, so x2 stays 0.
    QCOMPARE(first->x2, u64(0));
    QCOMPARE(first->ints[0], s64(-1000));
    QCOMPARE(first->reals[0], 1000.0);
    auto *third = nth<cvdb_api_statreader_graph_node_t>(graph->nodes, 2);
    QCOMPARE(third->x2, u64(0x2222));
    QCOMPARE(third->vtype_values[0], 1120.25);
    // The per-record fields describe the last record.
    QCOMPARE(graph->num_ints, u8(1));
    QCOMPARE(graph->num_vtype_values, u8(1));
    QCOMPARE(graph->usage_received, 4u);
    // The bitmap bytes split across parts 2 and 3 are joined in order.
    QCOMPARE(QByteArray(reinterpret_cast<char *>(graph->usage_bm), 4), QByteArray::fromHex("aabbccdd"));
    QVERIFY(log.reports.isEmpty());
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(one);
    cvdb_api_msg_destroy(two);
    cvdb_api_msg_destroy(three);
}

void tst_cvdb_api_statreader::graphValuesCutShort()
{
    ReportLog log;
    cvdb_api_msg_t *reply = fixtureReply("graph_values_cut.bin", &log);
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_graph_handle(reply, nullptr);
    // The cut record is not counted or listed, and one report names the graph reader.
    QCOMPARE(graph->nodes_received, 1u);
    QCOMPARE(cv_list_length(graph->nodes), 1u);
    QCOMPARE(log.reports, QList<QByteArray> { "cvdb_api_statreader_graph_handle statreader.c" });
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::subscriberCountGraph()
{
    cvdb_api_msg_t *reply = fixtureReply("subscriber_count_graph.bin");
    cvdb_api_statreader_graph_t *graph = cvdb_api_statreader_subscriber_count_graph_handle(reply, nullptr);
    QCOMPARE(graph->node_total, 3u);
    QCOMPARE(cv_list_length(graph->nodes), 3u);
    // Each record is a timestamp word followed by a count word. The third pair is (30, 300).
    auto *last = nth<cvdb_api_statreader_subscriber_count_graphnode_t>(graph->nodes, 2);
    QCOMPARE(last->timestamp, 30u);
    QCOMPARE(last->subscriber_count, 300u);
    cvdb_api_statreader_graph_free(graph);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::subitemCounts()
{
    cvdb_api_msg_t *reply = fixtureReply("subitem_count.bin");
    // One record, not a list, released with its own free function.
    cvdb_api_statreader_subitem_t *record = cvdb_api_statreader_subitem_count_handle(reply);
    // The two counts fill counts[0] and counts[1] in order, though the mask has three bits set.
    QCOMPARE(record->counts[0], 11u);
    QCOMPARE(record->counts[1], 22u);
    cvdb_api_statreader_subitem_count_free(record);
    cvdb_api_msg_destroy(reply);
    reply = fixtureReply("subitem_count_list.bin");
    cv_list_t *nodes = cvdb_api_statreader_subitem_count_list_handle(reply, nullptr);
    QCOMPARE(cv_list_length(nodes), 2u);
    auto *s1 = nth<cvdb_api_statreader_subitem_node_t>(nodes, 0);
    QCOMPARE(QByteArray(s1->name), QByteArray("s1"));
    QCOMPARE(s1->counts[1], 6u);
    QCOMPARE(nth<cvdb_api_statreader_subitem_node_t>(nodes, 1)->counts[0], 7u);
    cvdb_api_statreader_result_free(nodes);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::subscriberCounts()
{
    cvdb_api_msg_t *reply = fixtureReply("subscriber_count.bin");
    // This reader returns the count directly. No result needs freeing.
    QCOMPARE(cvdb_api_statreader_subscriber_count_handle(reply), 4242u);
    cvdb_api_msg_destroy(reply);
    reply = fixtureReply("subscriber_count_list.bin");
    cv_list_t *nodes = cvdb_api_statreader_subscriber_count_list_handle(reply, nullptr);
    QCOMPARE(nth<cvdb_api_statreader_subscriber_count_listnode_t>(nodes, 1)->subscriber_count, 44u);
    QCOMPARE(QByteArray(nth<cvdb_api_statreader_subscriber_count_listnode_t>(nodes, 1)->name), QByteArray("c2"));
    cvdb_api_statreader_result_free(nodes);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::valueTypes()
{
    ReportLog log;
    cvdb_api_msg_t *reply = fixtureReply("valuetypes.bin", &log);
    cv_list_t *types = cvdb_api_statreader_list_valuetypes_handle(reply);
    QCOMPARE(cv_list_length(types), 3u);
    auto *bytes = nth<cvdb_api_statistics_valuetype_t>(types, 0);
    QCOMPARE(bytes->id, u16(1));
    QCOMPARE(bytes->flags, u8(0x80));
    QCOMPARE(QByteArray(bytes->name), QByteArray("Bytes"));
    // Names are kept to 31 bytes and units to 3, so "pkts" becomes "pkt".
    QCOMPARE(QByteArray(nth<cvdb_api_statistics_valuetype_t>(types, 1)->name), QByteArray(31, 'v'));
    QCOMPARE(QByteArray(nth<cvdb_api_statistics_valuetype_t>(types, 1)->unit), QByteArray("pkt"));
    // The third record has no unit string. It is still listed with an empty unit, and one report
    // is logged.
    QCOMPARE(QByteArray(nth<cvdb_api_statistics_valuetype_t>(types, 2)->unit), QByteArray());
    QCOMPARE(log.reports, QList<QByteArray> { "cvdb_api_statistics_list_valuetypes_handle statisticsfs.c" });
    QCOMPARE(types->id, u32(CV_LIST_ID_STATS_VALUE));
    cvdb_api_statreader_result_free(types);
    cvdb_api_msg_destroy(reply);
    // Bodies too short for even one record give null instead of an empty list.
    for (const QByteArray &small : { QByteArray(), QByteArray(1, 'x') }) {
        cvdb_api_msg_t *tiny = dataReply(small);
        QVERIFY(!cvdb_api_statreader_list_valuetypes_handle(tiny));
        cvdb_api_msg_destroy(tiny);
    }
}

void tst_cvdb_api_statreader::fieldDefinitions()
{
    cvdb_api_msg_t *reply = fixtureReply("fields.bin");
    cvdb_api_statistics_fields_t *fields = cvdb_api_statreader_list_nat_fields_handle(reply);
    QCOMPARE(fields->total_count, u8(2));
    QCOMPARE(fields->graph_count, u8(1));
    // Three field records are read, the total count plus the graph count (2 + 1).
    QCOMPARE(cv_list_length(fields->fields), 3u);
    auto *peak = nth<cvdb_api_statistics_fieldnode_t>(fields->fields, 2);
    QCOMPARE(peak->id, 20u);
    QCOMPARE(peak->kind, u8(2));
    QCOMPARE(peak->flags, u8(4));
    QCOMPARE(QByteArray(peak->name), QByteArray("Peak"));
    cvdb_api_statistics_fields_free(fields);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::fieldCountBeyondPayload()
{
    ReportLog log;
    cvdb_api_msg_t *reply = fixtureReply("fields_count_beyond.bin", &log);
    // The plain field reader is given the same record layout as the nat field fixture.
    cvdb_api_statistics_fields_t *fields = cvdb_api_statreader_list_fields_handle(reply);
    // Only the one field present is listed, whatever the header claims, and one report is logged.
    QCOMPARE(cv_list_length(fields->fields), 1u);
    QCOMPARE(log.reports.size(), 1);
    cvdb_api_statistics_fields_free(fields);
    cvdb_api_msg_destroy(reply);
}

void tst_cvdb_api_statreader::otherReplyKinds()
{
    // A reply of a kind none of these readers accept.
    cvdb_api_msg_t *ok = replyWith(0x20003, Wire().u32(1).u32(2).u32(5));
    QVERIFY(!cvdb_api_statreader_list_handle(ok, nullptr));
    QVERIFY(!cvdb_api_statreader_graph_handle(ok, nullptr));
    QCOMPARE(cvdb_api_statreader_subscriber_count_handle(ok), 0u);
    QVERIFY(!cvdb_api_statreader_list_fields_handle(ok));
    // The rejecting readers leave the read position at 8, so the third word stays unread.
    QCOMPARE(ok->msg->read_pos, u16(8));
    // Both free functions accept null without harm.
    cvdb_api_statreader_graph_free(nullptr);
    cvdb_api_statistics_fields_free(nullptr);
    cvdb_api_msg_destroy(ok);
}

// The tests need no QApplication, so none is created.
QTEST_APPLESS_MAIN(tst_cvdb_api_statreader)
#include "tst_cvdb_api_statreader.moc"
