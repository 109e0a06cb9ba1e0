// The 13.0 allocator: accounting by usage id, the allocation check, and a bad free or a failed
// allocation ending the program with its own lines.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_malloc130.h"
#include "cv_string.h"

#include <QtTest>

class tst_cv_malloc130 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mallocAndFreeBalance();
    void libraryNamesCountUnderTheirIds_data();
    void libraryNamesCountUnderTheirIds();
    void copiesKeepTheirId();
    void report();
    void badFreeIsFatal_data();
    void badFreeIsFatal();
    void failedAllocationIsFatal();
};

void tst_cv_malloc130::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_cv_malloc130::cleanupTestCase()
{
    cv_exit();
}

void tst_cv_malloc130::mallocAndFreeBalance()
{
    // There are three counters per id. cv_free lowers bytes and live blocks, while the allocation
    // count only grows.
    u64 bytes = 0, live = 0, allocations = 0;
    cv_malloc_id_usage(CV_MALLOC_ID_MESSAGE, &bytes, &live, &allocations);
    void *p = cv_malloc(CV_MALLOC_ID_MESSAGE, 100);
    u64 bytesNow = 0, liveNow = 0, allocationsNow = 0;
    cv_malloc_id_usage(CV_MALLOC_ID_MESSAGE, &bytesNow, &liveNow, &allocationsNow);
    // Each block is counted 9 bytes above its request: 100 shows as 109.
    QCOMPARE(bytesNow, bytes + 109);
    QCOMPARE(liveNow, live + 1);
    cv_free(p);
    cv_malloc_id_usage(CV_MALLOC_ID_MESSAGE, &bytesNow, &liveNow, &allocationsNow);
    QCOMPARE(bytesNow, bytes);
    QCOMPARE(liveNow, live);
    QCOMPARE(allocationsNow, allocations + 1);
}

// Several names share id 8, and unknown or empty names fall back to id 1.
void tst_cv_malloc130::libraryNamesCountUnderTheirIds_data()
{
    QTest::addColumn<QByteArray>("usage");
    QTest::addColumn<int>("id");
    QTest::newRow("cv_fifo_t") << QByteArray("cv_fifo_t") << 0;
    QTest::newRow("cv_list_t") << QByteArray("cv_list_t") << 2;
    QTest::newRow("cv_ringbuf_t") << QByteArray("cv_ringbuf_t") << 3;
    QTest::newRow("cv_msg_t") << QByteArray("cv_msg_t") << 4;
    QTest::newRow("cv_ringbuf_chunk_t") << QByteArray("cv_ringbuf_chunk_t") << 176;
    QTest::newRow("cvdb_api_msg_t") << QByteArray("cvdb_api_msg_t") << 77;
    QTest::newRow("cvdb_api_handle_t") << QByteArray("cvdb_api_handle_t") << 78;
    QTest::newRow("cvdb_api_resource_entry_t") << QByteArray("cvdb_api_resource_entry_t") << 79;
    QTest::newRow("cvdb_api_fileserv_file_t") << QByteArray("cvdb_api_fileserv_file_t") << 8;
    QTest::newRow("cvdb_api_restarting_handle") << QByteArray("cvdb_api_restarting_handle") << 8;
    QTest::newRow("cvdb_api_session_diag_handle") << QByteArray("cvdb_api_session_diag_handle")
                                                  << 8;
    QTest::newRow("cvdb_api_statreader_list_node_t")
        << QByteArray("cvdb_api_statreader_list_node_t") << 80;
    QTest::newRow("unknown name") << QByteArray("sendMergedListRequest") << 1;
    QTest::newRow("empty name") << QByteArray("") << 1;
}

void tst_cv_malloc130::libraryNamesCountUnderTheirIds()
{
    QFETCH(QByteArray, usage);
    QFETCH(int, id);
    QCOMPARE(int(cv_malloc_id_of(usage.constData())), id);
    u64 live = 0;
    cv_malloc_id_usage(cv_malloc_id_t(id), nullptr, &live, nullptr);
    // cv_malloc is given the name rather than an id, and the block must be counted under the id
    // that cv_malloc_id_of gives that name.
    void *p = cv_malloc(usage.constData(), 16);
    u64 liveNow = 0;
    cv_malloc_id_usage(cv_malloc_id_t(id), nullptr, &liveNow, nullptr);
    QCOMPARE(liveNow, live + 1);
    cv_free(p);
}

void tst_cv_malloc130::copiesKeepTheirId()
{
    u64 live = 0;
    cv_malloc_id_usage(CV_MALLOC_ID_STRING, nullptr, &live, nullptr);
    // Only the non-null copy allocates. cv_strdup and cv_memdup of nullptr give nullptr without a
    // block, so live rises by exactly one.
    char *copy = cv_strdup(CV_MALLOC_ID_STRING, "lock name");
    QCOMPARE(copy, "lock name");
    QCOMPARE(cv_strdup(CV_MALLOC_ID_STRING, nullptr), nullptr);
    QCOMPARE(cv_memdup(CV_MALLOC_ID_STRING, nullptr, 4), nullptr);
    u64 liveNow = 0;
    cv_malloc_id_usage(CV_MALLOC_ID_STRING, nullptr, &liveNow, nullptr);
    QCOMPARE(liveNow, live + 1);
    cv_free(copy);
}

void tst_cv_malloc130::report()
{
    // The report goes to stderr, so it runs in a child where the output can be captured and read
    // back.
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_DEBUG);
        void *a = cv_malloc(CV_MALLOC_ID_STRING, 11);
        void *b = cv_malloc(CV_MALLOC_ID_STRING, 21);
        void *c = cv_malloc(CV_MALLOC_ID_STATISTICS, 100);
        cv_malloc_report();
        cv_free(a);
        cv_free(b);
        cv_free(c);
    });
    QCOMPARE(r.exitCode, 0);
    QStringList lines = r.errLines();
    // Blocks of the test run's own start (lists, ring buffers) may come before; ours are these.
    QVERIFY(lines.size() >= 4);
    // The report opens with this line and closes with the total, and the lines between are per-id
    // warnings.
    QCOMPARE(lines.first(), QStringLiteral("[General:Info] CVD: Checking for memory allocations"));
    // Allocations count since start, so earlier tests add to them.
    QVERIFY2(!lines.filter(QRegularExpression("^\\[General:Warning\\] CVD: MALLOC: Strings \\(8\\) "
                                              "has allocated 2 entries \\(\\d+ allocations\\) and "
                                              "50 bytes$"))
                  .isEmpty(),
             r.err.constData());
    // Strings (id 8) holds 11 + 21 requested plus 9 each, which is 50 bytes. Statistics readers
    // (id 80) holds 100 + 9, which is 109.
    QVERIFY2(!lines.filter(QRegularExpression("^\\[General:Warning\\] CVD: MALLOC: Statistics "
                                              "readers \\(80\\) has allocated 1 entries \\(\\d+ "
                                              "allocations\\) and 109 bytes$"))
                  .isEmpty(),
             r.err.constData());
    // Adds the second-to-last word, the byte count, of each line between the first and the last,
    // so the final total must equal the sum of all per-id lines.
    unsigned long long total = 0;
    for (const QString &l : lines.mid(1, lines.size() - 2))
        total += l.section(QLatin1Char(' '), -2, -2).toULongLong();
    QCOMPARE(lines.last(), QStringLiteral("[General:Info] CVD: Allocation check done, %1 bytes "
                                          "allocated").arg(total));
}

void tst_cv_malloc130::badFreeIsFatal_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("second free") << 0 << "FREE: pointer 0x[0-9a-f]+ is already freed";
    QTest::newRow("foreign pointer") << 1 << "FREE: pointer 0x[0-9a-f]+ is not allocated";
    QTest::newRow("guard byte overwritten")
        << 2
        << "FREE: pointer 0x[0-9a-f]+ has been overwritten \\(id: 4, size: 8, name: cv_msg_t\\)";
    QTest::newRow("id 250") << 3 << "FREE: Freeing pointer 0x[0-9a-f]+ has invalid id: 250";
}

void tst_cv_malloc130::badFreeIsFatal()
{
    QFETCH(int, fault);
    QFETCH(QString, pattern);
    // Static, so the lambda can reach it without a capture. Its middle address was never returned
    // by cv_malloc.
    static char foreign[32];
    const CvChildResult r = cvRunInChild([fault] {
        cv_log_set_stderr_level(CV_LOG_ERROR);
        if (fault == 0) {
            void *p = cv_malloc(CV_MALLOC_ID_MESSAGE, 8);
            cv_free(p);
            cv_free(p);
        } else if (fault == 1) {
            cv_free(foreign + 16);
        } else if (fault == 2) {
            char *p = static_cast<char *>(cv_malloc(CV_MALLOC_ID_MESSAGE, 8));
            // Index 8 of an 8-byte block is the byte just past it. Freeing the block then reports
            // it as overwritten, with id 4, size 8 and its name.
            p[8] = 'x';
            cv_free(p);
        } else {
            // The single error line comes from the free, not the allocation.
            cv_free(cv_malloc(cv_malloc_id_t(250), 8));
        }
    });
    // Each fault must abort by signal after exactly one error line.
    QVERIFY(r.abortedBySignal());
    const QStringList lines = r.errLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(QRegularExpression("^\\[General:Error\\] " + pattern + "$").match(lines[0]).hasMatch(),
             r.err.constData());
}

void tst_cv_malloc130::failedAllocationIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        // 0xffffffff plus the 9 extra bytes is 4294967304, the second figure in the expected line.
        // The library logs that line and the bug line, then aborts.
        cv_malloc(CV_MALLOC_ID_MESSAGE, 0xffffffffu);
    });
    QVERIFY(r.abortedBySignal());
    QCOMPARE(r.errLines(),
             QStringList({"[General:Critical] Failed to allocate 4294967295/4294967304 bytes for "
                          "malloc id 4",
                          "[General:Critical] CV-BUG at malloc_posix:69/cv_malloc(): "
                          "Out of Memory"}));
}

QTEST_APPLESS_MAIN(tst_cv_malloc130)
#include "tst_cv_malloc130.moc"
