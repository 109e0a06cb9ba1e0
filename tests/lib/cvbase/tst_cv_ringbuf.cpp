// Ring buffers: capacity, chunk recycling through the pool, peek/skip/read, reading from fds.
#include "cvtest_child.h"

#include "cv_init.h"
#include "cv_malloc.h"
#include "cv_ringbuf.h"

#include <QtTest>

#include <fcntl.h>

namespace {

const unsigned chunk = CV_RINGBUF_CHUNK_SIZE;

QByteArray pattern(int n, int seed = 0)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + seed) & 0xff);
    return b;
}

} // namespace

class tst_cv_ringbuf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void capacity_data();
    void capacity();
    void fillAndRefuse();
    void chunkReturnsToPool();
    void peekSkipRead();
    void acrossChunkBoundary();
    void clearRecycles();
    void poolMaximum();
    void readFd();
    void chunkAllocationFails();
    void recycleUnusedChunkIsFatal();
};

void tst_cv_ringbuf::capacity_data()
{
    QTest::addColumn<uint>("bytes");
    QTest::addColumn<uint>("chunks");
    QTest::newRow("0") << 0u << 1u;
    QTest::newRow("128 KiB") << 131072u << 1u;
    QTest::newRow("262143") << 262143u << 1u;
    QTest::newRow("524288") << 524288u << 2u;
    QTest::newRow("75 MiB") << 75u * 1024 * 1024 << 300u;
}

void tst_cv_ringbuf::capacity()
{
    QFETCH(uint, bytes);
    QFETCH(uint, chunks);
    cv_ringbuf_t *rb = cv_ringbuf_new(bytes);
    QCOMPARE(cv_ringbuf_size(rb), chunks * chunk);
    QCOMPARE(cv_ringbuf_free_space(rb), chunks * chunk);
    QCOMPARE(cv_ringbuf_used(rb), 0u);
    cv_ringbuf_destroy(rb);
}

void tst_cv_ringbuf::fillAndRefuse()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(chunk);
    const QByteArray data = pattern(chunk + 10);
    QCOMPARE(cv_ringbuf_write(rb, data.constData(), chunk + 10), chunk);
    QCOMPARE(cv_ringbuf_write(rb, "x", 1), 0u);
    QCOMPARE(cv_ringbuf_free_space(rb), 0u);
    cv_ringbuf_destroy(rb);
}

void tst_cv_ringbuf::chunkReturnsToPool()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(chunk);
    const QByteArray data = pattern(chunk);
    cv_ringbuf_write(rb, data.constData(), chunk);
    const unsigned pooled = cv_ringbuf_pool_count();
    QByteArray out(chunk, '\0');
    QCOMPARE(cv_ringbuf_read(rb, out.data(), chunk), chunk);
    QCOMPARE(out, data);
    QCOMPARE(cv_ringbuf_used(rb), 0u);
    QCOMPARE(cv_ringbuf_pool_count(), pooled + 1);
    u64 before = 0, after = 0;
    cv_malloc_usage_of("cv_ringbuf_chunk_t", &before, nullptr);
    QCOMPARE(cv_ringbuf_write(rb, "again", 5), 5u);
    cv_malloc_usage_of("cv_ringbuf_chunk_t", &after, nullptr);
    QCOMPARE(after, before);
    QCOMPARE(cv_ringbuf_pool_count(), pooled);
    cv_ringbuf_destroy(rb);
}

void tst_cv_ringbuf::peekSkipRead()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(0);
    cv_ringbuf_write(rb, "0123456789abc", 13);
    char a[10], b[10];
    QCOMPARE(cv_ringbuf_peek(rb, a, 10), 10u);
    QCOMPARE(cv_ringbuf_peek(rb, b, 10), 10u);
    QCOMPARE(QByteArray(a, 10), QByteArray("0123456789"));
    QCOMPARE(QByteArray(b, 10), QByteArray(a, 10));
    QCOMPARE(cv_ringbuf_skip(rb, 4), 4u);
    QCOMPARE(cv_ringbuf_read(rb, a, 6), 6u);
    QCOMPARE(QByteArray(a, 6), QByteArray("456789"));
    QCOMPARE(cv_ringbuf_read(rb, a, 10), 3u);
    QCOMPARE(cv_ringbuf_read(rb, a, 10), 0u);
    cv_ringbuf_destroy(rb);
}

void tst_cv_ringbuf::acrossChunkBoundary()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(3 * chunk);
    const QByteArray data = pattern(chunk + 1000, 3);
    QCOMPARE(cv_ringbuf_write(rb, data.constData(), data.size()), (unsigned)data.size());
    QByteArray peeked(data.size(), '\0');
    QCOMPARE(cv_ringbuf_peek(rb, peeked.data(), data.size()), (unsigned)data.size());
    QCOMPARE(peeked, data);
    const unsigned pooled = cv_ringbuf_pool_count();
    QByteArray out(chunk + 500, '\0');
    QCOMPARE(cv_ringbuf_read(rb, out.data(), out.size()), (unsigned)out.size());
    QCOMPARE(out, data.left(out.size()));
    QCOMPARE(cv_ringbuf_pool_count(), pooled + 1);
    QByteArray rest(500, '\0');
    QCOMPARE(cv_ringbuf_read(rb, rest.data(), 500), 500u);
    QCOMPARE(rest, data.mid(chunk + 500));
    cv_ringbuf_destroy(rb);
}

void tst_cv_ringbuf::clearRecycles()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(2 * chunk);
    const QByteArray data = pattern(chunk + 1);
    cv_ringbuf_write(rb, data.constData(), data.size());
    const unsigned pooled = cv_ringbuf_pool_count();
    cv_ringbuf_clear(rb);
    QCOMPARE(cv_ringbuf_pool_count(), pooled + 2);
    QCOMPARE(cv_ringbuf_used(rb), 0u);
    QVERIFY(!rb->head && !rb->tail);
    cv_ringbuf_destroy(rb);
}

void tst_cv_ringbuf::poolMaximum()
{
    const CvChildResult r = cvRunInChild([] {
        cv_ringbuf_exit();
        cv_ringbuf_set_pool_max(2);
        cv_ringbuf_prealloc(5 * chunk);
        // The pool may reach its maximum + 1 chunks.
        _exit(cv_ringbuf_pool_count() == 3 ? 0 : 1);
    });
    QCOMPARE(r.exitCode, 0);
}

void tst_cv_ringbuf::readFd()
{
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    const QByteArray data = pattern(1000);
    QCOMPARE(write(fds[1], data.constData(), data.size()), ssize_t(data.size()));
    close(fds[1]);
    cv_ringbuf_t *rb = cv_ringbuf_new(0);
    QCOMPARE(cv_ringbuf_read_fd(rb, fds[0]), 1000);
    QCOMPARE(cv_ringbuf_read_fd(rb, fds[0]), 0);
    QCOMPARE(cv_ringbuf_read_fd(rb, -1), -1);
    QCOMPARE(cv_ringbuf_read_fd(nullptr, fds[0]), -1);
    close(fds[0]);
    QByteArray out(1000, '\0');
    cv_ringbuf_read(rb, out.data(), 1000);
    QCOMPARE(out, data);
    QCOMPARE(pipe(fds), 0);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    QCOMPARE(cv_ringbuf_read_fd(rb, fds[0]), -1);
    close(fds[0]);
    close(fds[1]);
    cv_ringbuf_destroy(rb);
}

void tst_cv_ringbuf::chunkAllocationFails()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(4 * chunk);
    const unsigned pooled = cv_ringbuf_pool_count();
    const QByteArray data = pattern(chunk * (pooled + 2));
    // Pooled chunks come first; the allocation after them fails.
    cv_malloc_test_fail_nth(2);
    const unsigned written = cv_ringbuf_write(rb, data.constData(), qMin<unsigned>(data.size(), 4 * chunk));
    cv_malloc_test_fail_nth(0);
    QVERIFY(written % chunk == 0);
    QVERIFY(written < (unsigned)qMin<int>(data.size(), 4 * chunk) || pooled >= 3);
    QCOMPARE(cv_ringbuf_used(rb), written);
    QByteArray out(written, '\0');
    QCOMPARE(cv_ringbuf_read(rb, out.data(), written), written);
    QCOMPARE(out, data.left(written));
    cv_ringbuf_destroy(rb);
    cv_malloc_test_fail_nth(1);
    QCOMPARE(cv_ringbuf_new(0), nullptr);
    cv_malloc_test_fail_nth(0);
}

void tst_cv_ringbuf::recycleUnusedChunkIsFatal()
{
    const CvChildResult r = cvRunInChild([] {
        cv_log_set_stderr_level(CV_LOG_CRITICAL);
        cv_ringbuf_chunk_t *c = static_cast<cv_ringbuf_chunk_t *>(
            cv_malloc0("cv_ringbuf_chunk_t", sizeof(cv_ringbuf_chunk_t)));
        cv_ringbuf_recycle(c);
    });
    QVERIFY(r.abortedBySignal());
    QVERIFY2(QRegularExpression("^\\[General:Critical\\] CV-BUG at cv_ringbuf\\.cpp:\\d+/cv_ringbuf_recycle\\(\\): "
                                "!chunk->in_use  $")
                 .match(r.errLines().value(0))
                 .hasMatch(),
             r.err.constData());
}

QTEST_APPLESS_MAIN(tst_cv_ringbuf)
#include "tst_cv_ringbuf.moc"
