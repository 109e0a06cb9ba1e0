// What the 13.x revisions add to the ring buffer: formatted appends cut at 4095 bytes.
#include "cv_ext13.h"
#include "cv_init.h"

#include <QtTest>

// Each test makes a ring buffer of one chunk, calls cv_ringbuf_printf, and compares its return
// value, the number of bytes actually stored, with the expected count. The data-driven test
// formats a run of 'k' characters through "%s", then checks the used count and reads back exactly
// that many bytes. The full-buffer test leaves three bytes free before formatting.
class tst_cv_ext13 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void printf_data();
    void printf();
    void printfIntoFullBuffer();
};

void tst_cv_ext13::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_cv_ext13::cleanupTestCase()
{
    cv_exit();
}

void tst_cv_ext13::printf_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("written");
    QTest::newRow("0 characters") << 0 << 0;
    QTest::newRow("12 characters") << 12 << 12;
    QTest::newRow("4095 characters") << 4095 << 4095;
    // Both 4096 and 5000 characters stop at 4095.
    QTest::newRow("4096 characters") << 4096 << 4095;
    QTest::newRow("5000 characters") << 5000 << 4095;
}

void tst_cv_ext13::printf()
{
    QFETCH(int, length);
    QFETCH(int, written);
    cv_ringbuf_t *rb = cv_ringbuf_new(CV_RINGBUF_CHUNK_SIZE);
    const QByteArray text(length, 'k');
    QCOMPARE(cv_ringbuf_printf(rb, "%s", text.constData()), unsigned(written));
    QCOMPARE(cv_ringbuf_used(rb), unsigned(written));
    QByteArray back(written, '\0');
    cv_ringbuf_read(rb, back.data(), unsigned(written));
    // The stored bytes are the first `written` characters of the text, so the cut keeps the
    // beginning.
    QCOMPARE(back, text.left(written));
    cv_ringbuf_destroy(rb);
}

void tst_cv_ext13::printfIntoFullBuffer()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(CV_RINGBUF_CHUNK_SIZE);
    // Chunk size minus 3 leaves three free bytes. "id 42" is five characters, so only three are
    // stored.
    const QByteArray fill(CV_RINGBUF_CHUNK_SIZE - 3, 'f');
    QCOMPARE(cv_ringbuf_write(rb, fill.constData(), unsigned(fill.size())), unsigned(fill.size()));
    QCOMPARE(cv_ringbuf_printf(rb, "id %d", 42), 3u);
    cv_ringbuf_destroy(rb);
}

QTEST_APPLESS_MAIN(tst_cv_ext13)
#include "tst_cv_ext13.moc"
