// Hostile input against every reply reader: length prefixes and counts far beyond the payload,
// and allocations that fail. Nothing may crash, abort, or stay allocated.
#include "cvdbtest_readers.h"
#include "cvdbtest_wire.h"

#include "cvdb_api_commands.h"

#include "cv_init.h"
#include "cv_list.h"
#include "cv_malloc.h"

#include <QtTest>

namespace {

// What the allocator and the list cache hold right now.
QByteArray liveMemory()
{
    static cv_malloc_usage_t usage;
    cv_malloc_usage_snapshot(&usage);
    QMap<QByteArray, quint64> live;
    for (u32 i = 0; i < usage.count; ++i) {
        if (usage.names[i].name && usage.names[i].current)
            live[usage.names[i].name] = usage.names[i].current;
    }
    QByteArray text;
    for (auto it = live.cbegin(); it != live.cend(); ++it)
        text += it.key() + '=' + QByteArray::number(it.value()) + ' ';
    const u64 *nodes = cv_list_usage();
    for (int id = 0; id < CV_LIST_ID_COUNT; ++id) {
        if (nodes[id])
            text += "list" + QByteArray::number(id) + '=' + QByteArray::number(qulonglong(nodes[id])) + ' ';
    }
    return text;
}

int readerIndex(const char *name)
{
    for (int i = 0; i < cvdbtest_reader_count(); ++i) {
        if (qstrcmp(cvdbtest_reader_name(i), name) == 0)
            return i;
    }
    return -1;
}

const QByteArray tail = "abc";

// A payload whose field at the marked place carries the prefix; before + prefix + tail.
struct Site
{
    const char *reader;
    const char *field;
    QByteArray before;
    int width; // of the prefix: 1, 2 or 4 bytes
};

QList<Site> sites()
{
    const QByteArray dataHeader = Wire().u32(7).u32(9);
    const QByteArray listHeader = Wire().u8(0).u32(0).u8(0);
    return {
        { "auth", "permissions", Wire().u8(1), 4 },
        { "session_diag", "text", dataHeader, 4 },
        { "session_diag", "second text", dataHeader + Wire().str("ok").data(), 4 },
        { "commitid", "system id", dataHeader + Wire().u64(1).u64(2).data(), 4 },
        { "commitid", "log", dataHeader + Wire().u64(1).u64(2).str("s").data(), 4 },
        { "sysinfo", "version", Wire().u32(0x4080), 4 },
        { "sysinfo", "system id", Wire().u32(0x4080).str("v").data(), 4 },
        { "restarting", "reason", QByteArray(), 4 },
        { "reloading", "reason", QByteArray(), 4 },
        { "fileserv_types", "name", dataHeader + Wire().u32(12).data(), 4 },
        { "fileserv_list", "name", dataHeader, 4 },
        { "fileserv_list", "directory", dataHeader + Wire().str("f").data(), 4 },
        { "fileserv_download", "chunk", dataHeader + Wire().u32(10).data(), 2 },
        { "fileserv_download", "size", dataHeader, 4 },
        { "statreader_list", "pair count", dataHeader + Wire().u8(0).u32(0).data(), 1 },
        { "statreader_list", "name", dataHeader + listHeader, 4 },
        { "statreader_list", "value count", dataHeader + listHeader + Wire().str("n").data(), 1 },
        { "statreader_list_duration", "name", dataHeader + Wire().u32(0).u8(0).data(), 4 },
        { "statreader_recursive_list", "name", dataHeader, 4 },
        { "statreader_recursive_list", "parent",
          dataHeader + Wire().str("n").u8(0).u8(0).u16(0).u32(0).u16(0).u32(0).data(), 4 },
        { "statreader_transfer_get", "name", dataHeader, 4 },
        { "statreader_graph", "node total", dataHeader, 4 },
        { "statreader_graph", "usage count", dataHeader + Wire().u32(0).u16(0).u16(0).data(), 4 },
        { "statreader_graph", "integer count", dataHeader + Wire().u32(1).u16(0).u16(0).u32(0).u32(0).data(), 1 },
        { "statreader_subscriber_count_graph", "node total", dataHeader, 4 },
        { "statreader_subitem_count", "mask", dataHeader, 4 },
        { "statreader_subitem_count_list", "name", dataHeader, 4 },
        { "statreader_subscriber_count_list", "name", dataHeader, 4 },
        { "statistics_valuetypes", "name", dataHeader + Wire().u16(1).u8(0).data(), 4 },
        { "statistics_valuetypes", "unit", dataHeader + Wire().u16(1).u8(0).str("n").data(), 4 },
        { "statistics_fields", "total count", dataHeader, 1 },
        { "statistics_fields", "name", dataHeader + Wire().u8(1).u8(0).u32(1).u8(0).u8(0).data(), 4 },
        { "statreader_date_list", "date", dataHeader, 4 },
        { "statreader_peak_list", "name", dataHeader, 4 },
        { "statreader_list_graph", "name", dataHeader, 4 },
        { "statreader_list_graph", "sample count",
          dataHeader + Wire().str("n").str("m").u8(1).u8(1).data(), 4 },
        { "statreader_names_list", "name", dataHeader, 4 },
        { "statreader_subscribers", "name", dataHeader, 4 },
        { "statreader_list_activity", "byte count", dataHeader + Wire().str("n").data(), 4 },
        { "statreader_list_activity", "text",
          dataHeader + Wire().str("n").u32(0).u16(0).u8(0).data(), 4 },
        { "statreader_subscribers_activity", "bit count", dataHeader, 4 },
        { "statreader_subscribers_activity", "name", dataHeader + Wire().u32(8).u16(0).data(), 4 },
        { "statreader_subitems_list", "second name",
          dataHeader + Wire().str("n").u16(0).data(), 4 },
    };
}

QByteArray prefix(quint32 value, int width)
{
    Wire w;
    if (width == 1)
        w.u8(quint8(value));
    else if (width == 2)
        w.u16(quint16(value));
    else
        w.u32(value);
    return w;
}

} // namespace

class tst_cvdb_api_hostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lengthPrefixes_data();
    void lengthPrefixes();
    void reasonPrefixes_data();
    void reasonPrefixes();
    void failingAllocations_data();
    void failingAllocations();
};

void tst_cvdb_api_hostile::initTestCase()
{
    QVERIFY(cv_init(0));
    // The list cache takes its first block of nodes once and keeps it.
    cv_list_free(cv_list_append(CV_LIST_ID_GENERIC, nullptr, nullptr));
}

void tst_cvdb_api_hostile::lengthPrefixes_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<QByteArray>("payload");
    for (const Site &site : sites()) {
        const int reader = readerIndex(site.reader);
        QVERIFY2(reader >= 0, site.reader);
        const quint32 onePast = quint32(tail.size() + 1);
        const QList<QPair<const char *, quint32>> values = site.width == 1
                ? QList<QPair<const char *, quint32>> { { "0xff", 0xff }, { "0x80", 0x80 },
                                                        { "one past the payload", onePast } }
                : site.width == 2
                ? QList<QPair<const char *, quint32>> { { "0xffff", 0xffff }, { "0x8000", 0x8000 },
                                                        { "one past the payload", onePast } }
                : QList<QPair<const char *, quint32>> { { "0xffffffff", 0xffffffff },
                                                        { "0xfffffffe", 0xfffffffe },
                                                        { "0x80000000", 0x80000000 },
                                                        { "0x7fffffff", 0x7fffffff },
                                                        { "one past the payload", onePast } };
        for (const auto &value : values) {
            QTest::addRow("%s %s %s", site.reader, site.field, value.first)
                    << reader << site.before + prefix(value.second, site.width) + tail;
        }
    }
}

void tst_cvdb_api_hostile::lengthPrefixes()
{
    QFETCH(int, reader);
    QFETCH(QByteArray, payload);
    const QByteArray before = liveMemory();
    ReportLog log;
    cvdb_api_msg_t *reply = replyWith(cvdbtest_reader_wire_type(reader), payload, &log);
    QVERIFY(reply);
    // The same payload again as a later reply of the command.
    cvdb_api_msg_t *second = replyWith(cvdbtest_reader_wire_type(reader), payload);
    cvdbtest_run_reader(reader, reply, second);
    QVERIFY(reply->msg->read_pos <= reply->msg->len);
    cvdb_api_msg_destroy(reply);
    cvdb_api_msg_destroy(second);
    QCOMPARE(liveMemory(), before);
}

void tst_cvdb_api_hostile::reasonPrefixes_data()
{
    QTest::addColumn<quint32>("count");
    QTest::newRow("0xffffffff") << 0xffffffffu;
    QTest::newRow("0xfffffffe") << 0xfffffffeu;
    QTest::newRow("0x80000000") << 0x80000000u;
    QTest::newRow("0x7fffffff") << 0x7fffffffu;
    QTest::newRow("one past the payload") << 601u;
}

void tst_cvdb_api_hostile::reasonPrefixes()
{
    QFETCH(quint32, count);
    const QByteArray before = liveMemory();
    ReportLog log;
    cvdb_api_msg_t *reply = replyWith(0x20004, Wire().u32(1).u32(2).u32(count).bytes(QByteArray(600, 'r')), &log);
    QVERIFY(reply);
    QCOMPARE(QByteArray(cvdb_api_msg_reason(reply)), QByteArray());
    QCOMPARE(log.reports.size(), 1);
    cvdb_api_msg_destroy(reply);
    QCOMPARE(liveMemory(), before);
}

void tst_cvdb_api_hostile::failingAllocations_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<QString>("fixture");
    QTest::newRow("diag texts") << readerIndex("session_diag") << QString();
    QTest::newRow("restarting") << readerIndex("restarting") << QString();
    QTest::newRow("store kinds") << readerIndex("fileserv_types") << QString();
    QTest::newRow("file listing") << readerIndex("fileserv_list") << QString();
    QTest::newRow("list") << readerIndex("statreader_list") << "list_kind0.bin";
    QTest::newRow("duration list") << readerIndex("statreader_list_duration") << "duration_list.bin";
    QTest::newRow("recursive list") << readerIndex("statreader_recursive_list") << "recursive_list.bin";
    QTest::newRow("item") << readerIndex("statreader_transfer_get") << "transfer_get.bin";
    QTest::newRow("graph") << readerIndex("statreader_graph") << "graph_part1.bin";
    QTest::newRow("graph with bitmap") << readerIndex("statreader_graph") << "graph_part2.bin";
    QTest::newRow("subscriber count graph") << readerIndex("statreader_subscriber_count_graph") << "subscriber_count_graph.bin";
    QTest::newRow("subitem count") << readerIndex("statreader_subitem_count") << "subitem_count.bin";
    QTest::newRow("subitem count list") << readerIndex("statreader_subitem_count_list") << "subitem_count_list.bin";
    QTest::newRow("subscriber count list") << readerIndex("statreader_subscriber_count_list") << "subscriber_count_list.bin";
    QTest::newRow("value types") << readerIndex("statistics_valuetypes") << "valuetypes.bin";
    QTest::newRow("fields") << readerIndex("statistics_fields") << "fields.bin";
    for (const char *reader : { "statreader_date_list", "statreader_peak_list",
                                "statreader_list_graph", "statreader_names_list",
                                "statreader_subscribers", "statreader_list_activity",
                                "statreader_subscribers_activity", "statreader_subitems_list" })
        QTest::newRow(reader) << readerIndex(reader) << QString();
}

void tst_cvdb_api_hostile::failingAllocations()
{
    QFETCH(int, reader);
    QFETCH(QString, fixture);
    QByteArray frame;
    if (fixture.isEmpty()) {
        const quint32 type = cvdbtest_reader_wire_type(reader);
        const QByteArray body = Wire().str("one").str("two").u32(3).str("four").u32(5).u32(6);
        frame = frameBytes(type, type == CVDB_MSG_REPLY_DATA ? Wire().u32(7).u32(9).bytes(body).data() : body);
    } else {
        QFile file(QString::fromLocal8Bit(qgetenv("CV_TEST_DATA")) + QLatin1Char('/') + fixture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        frame = file.readAll();
    }
    const quint32 type = frameType(frame);
    const QByteArray before = liveMemory();
    bool fired = true;
    for (unsigned n = 1; fired && n < 200; ++n) {
        cvdb_api_msg_t *reply = replyWith(type, frame.mid(6));
        cvdb_api_msg_t *second = replyWith(type, frame.mid(6));
        cv_malloc_test_fail_nth(n);
        cvdbtest_run_reader(reader, reply, second);
        fired = cv_malloc_test_fail_fired();
        cv_malloc_test_fail_nth(0);
        cvdb_api_msg_destroy(reply);
        cvdb_api_msg_destroy(second);
        QCOMPARE(liveMemory(), before);
    }
    QVERIFY(!fired);
}

QTEST_APPLESS_MAIN(tst_cvdb_api_hostile)
#include "tst_cvdb_api_hostile.moc"
