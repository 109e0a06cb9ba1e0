// The accounting allocator: usage counts and report, the soft checks of cv_free, the fatal
// failure and the test hook.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_log.h"
#include "cv_malloc.h"
#include "cv_malloc_p.h"

#include <QtTest>

#include <string.h>

static_assert(sizeof(cv_malloc_usage_entry_t::bytes) == 8, "usage counters are 64-bit");
static_assert(sizeof(cv_malloc_usage_entry_t::current) == 8, "usage counters are 64-bit");
static_assert(sizeof(cv_malloc_usage_entry_t::allocations) == 8, "usage counters are 64-bit");

namespace {

u16 headerId(const void *p)
{
    return static_cast<const u16 *>(p)[-8];
}

u16 &headerMagic(void *p)
{
    return static_cast<u16 *>(p)[-7];
}

QString pointerText(const void *p)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%p", p);
    return QString::fromLatin1(buf);
}

QStringList reportLinesFor(const QStringList &lines, const QString &name)
{
    QStringList found;
    for (const QString &l : lines) {
        if (l.startsWith(QStringLiteral("[General:Warning] MALLOC: ") + name + QLatin1Char(':')))
            found << l;
    }
    return found;
}

} // namespace

class tst_cv_malloc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void reportCountsBlocks();
    void usageIdsInOrderOfFirstUse();
    void zeroFillAndCopy();
    void overwrittenGuard();
    void secondFree_data();
    void secondFree();
    void foreignMagic();
    void foreignPointer();
    void snapshotSortedByBytes();
    void accountingOffChecksOnlyTheMagic();
    void failedAllocationIsFatal();
    void testHookFailsTheNthAllocation();
};

void tst_cv_malloc::reportCountsBlocks()
{
    void *p = cv_malloc("tst-x", 10);
    QVERIFY(p);
    u64 current = 0, bytes = 0;
    QVERIFY(cv_malloc_usage_of("tst-x", &current, &bytes));
    QCOMPARE(current, u64(1));
    QCOMPARE(bytes, u64(27));
    {
        CvLogCapture log;
        cv_malloc_report();
        QCOMPARE(reportLinesFor(log.lines, "tst-x"),
                 QStringList{"[General:Warning] MALLOC: tst-x: 1 current entries and 0 KiB (1 allocations)"});
    }
    cv_free(p);
    CvLogCapture log;
    cv_malloc_report();
    QCOMPARE(reportLinesFor(log.lines, "tst-x"),
             QStringList{"[General:Warning] MALLOC: tst-x: 0 current entries and 0 KiB (1 allocations)"});
}

void tst_cv_malloc::usageIdsInOrderOfFirstUse()
{
    void *a1 = cv_malloc("tst-first", 1);
    void *b1 = cv_malloc("tst-second", 1);
    void *a2 = cv_malloc("tst-first", 1);
    void *b2 = cv_malloc("tst-second", 1);
    QCOMPARE(headerId(b1), u16(headerId(a1) + 1));
    QCOMPARE(headerId(a2), headerId(a1));
    QCOMPARE(headerId(b2), headerId(b1));
    for (void *p : {a1, b1, a2, b2})
        cv_free(p);
}

void tst_cv_malloc::zeroFillAndCopy()
{
    char *z = static_cast<char *>(cv_malloc0("tst-zero", 100));
    QCOMPARE(QByteArray(z, 100), QByteArray(100, '\0'));
    char *d = static_cast<char *>(cv_memdup("tst-dup", "hello", 6));
    QCOMPARE(d, "hello");
    QCOMPARE(cv_memdup("tst-dup", nullptr, 6), nullptr);
    cv_free(z);
    cv_free(d);
    cv_free(nullptr);
}

void tst_cv_malloc::overwrittenGuard()
{
    char *p = static_cast<char *>(cv_malloc("tst-guard", 10));
    const u16 id = headerId(p);
    p[10] = 'x';
    CvLogCapture log;
    cv_free(p);
    QCOMPARE(log.lines.size(), 1);
    QVERIFY2(log.lines[0].startsWith("[General:Warning] CV-BADNESS at cv_malloc.cpp:"), qPrintable(log.lines[0]));
    QVERIFY2(log.lines[0].endsWith(QStringLiteral("/cv_free(): FREE: pointer %1 has been overwritten (id: %2, size: 10, name: tst-guard)")
                                       .arg(pointerText(p))
                                       .arg(id)),
             qPrintable(log.lines[0]));
    u64 current = 1;
    QVERIFY(cv_malloc_usage_of("tst-guard", &current, nullptr));
    QCOMPARE(current, u64(0));
}

void tst_cv_malloc::secondFree_data()
{
    QTest::addColumn<int>("freesBetween");
    QTest::addColumn<QString>("report");
    QTest::newRow("right after the first") << 0 << "FREE: pointer %1 is already freed";
    // Once the block has gone back to the system its header must not be read (the address
    // sanitizer would stop the test); the second free is still refused.
    QTest::newRow("after the block went back to the system")
        << 3000 << "FREE: pointer %1 is not allocated, flags: 0";
}

void tst_cv_malloc::secondFree()
{
    QFETCH(int, freesBetween);
    QFETCH(QString, report);
    void *p = cv_malloc("tst-double", 10);
    cv_free(p);
    for (int i = 0; i < freesBetween; ++i)
        cv_free(cv_malloc("tst-churn", 64));
    CvLogCapture log;
    cv_free(p);
    QCOMPARE(log.lines.size(), 1);
    QVERIFY2(log.lines[0].endsWith("/cv_free(): " + report.arg(pointerText(p))), qPrintable(log.lines[0]));
    u64 current = 1;
    QVERIFY(cv_malloc_usage_of("tst-double", &current, nullptr));
    QCOMPARE(current, u64(0));
}

void tst_cv_malloc::foreignMagic()
{
    void *p = cv_malloc("tst-magic", 10);
    headerMagic(p) = 0x1234;
    {
        CvLogCapture log;
        cv_free(p);
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(log.lines[0].endsWith(QStringLiteral("FREE: pointer %1 is not allocated, flags: 1234").arg(pointerText(p))),
                 qPrintable(log.lines[0]));
    }
    u64 current = 0;
    QVERIFY(cv_malloc_usage_of("tst-magic", &current, nullptr));
    QCOMPARE(current, u64(1));
    headerMagic(p) = CV_MALLOC_MAGIC_LIVE;
    cv_free(p);
}

void tst_cv_malloc::foreignPointer()
{
    alignas(16) char stack[64] = {};
    CvLogCapture log;
    cv_free(stack + 32);
    QCOMPARE(log.lines.size(), 1);
    QVERIFY(log.lines[0].endsWith(QStringLiteral("is not allocated, flags: 0")));
}

void tst_cv_malloc::snapshotSortedByBytes()
{
    void *small = cv_malloc("tst-small", 100);
    void *big = cv_malloc("tst-big", 5000);
    QScopedPointer<cv_malloc_usage_t> usage(new cv_malloc_usage_t);
    cv_malloc_usage_snapshot(usage.data());
    int bigAt = -1, smallAt = -1;
    for (u32 i = 0; i < usage->count; ++i) {
        if (i > 0)
            QVERIFY(usage->names[i - 1].bytes >= usage->names[i].bytes);
        if (qstrcmp(usage->names[i].name, "tst-big") == 0)
            bigAt = (int)i;
        if (qstrcmp(usage->names[i].name, "tst-small") == 0)
            smallAt = (int)i;
    }
    QVERIFY(bigAt >= 0 && smallAt > bigAt);
    cv_free(small);
    cv_free(big);
}

void tst_cv_malloc::accountingOffChecksOnlyTheMagic()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_WARNING);
        // The child inherits a started library; accounting is switched off the way the
        // fetcher's exit does it, by stopping the name index.
        _cv_malloc_release_names();
        char *p = static_cast<char *>(cv_malloc("tst-off", 4));
        p[4] = 'x';
        cv_free(p);
        cv_free(p);
    });
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.errLines().size(), 1);
    QVERIFY2(r.errLines()[0].contains("is already freed"), r.err.constData());
}

void tst_cv_malloc::failedAllocationIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_malloc("tst-huge", ~(size_t)0 - 1);
    });
    QVERIFY(r.abortedBySignal());
    bool found = false;
    for (const QString &l : r.errLines()) {
        if (QRegularExpression("^\\[General:Critical\\] CV-BUG at cv_malloc\\.cpp:\\d+/cv_malloc\\(\\): "
                               "cv_malloc\\(\\) of 18446744073709551614 bytes for 'tst-huge' failed\\.$")
                .match(l)
                .hasMatch())
            found = true;
    }
    QVERIFY2(found, r.err.constData());
}

void tst_cv_malloc::testHookFailsTheNthAllocation()
{
    cv_malloc_test_fail_nth(2);
    void *first = cv_malloc("tst-hook", 8);
    QVERIFY(first);
    QVERIFY(!cv_malloc_test_fail_fired());
    QCOMPARE(cv_malloc("tst-hook", 8), nullptr);
    QVERIFY(cv_malloc_test_fail_fired());
    void *third = cv_malloc("tst-hook", 8);
    QVERIFY(third);
    u64 current = 0;
    QVERIFY(cv_malloc_usage_of("tst-hook", &current, nullptr));
    QCOMPARE(current, u64(2));
    cv_free(first);
    cv_free(third);
    cv_malloc_test_fail_nth(0);
    QVERIFY(!cv_malloc_test_fail_fired());
}

QTEST_APPLESS_MAIN(tst_cv_malloc)
#include "tst_cv_malloc.moc"
