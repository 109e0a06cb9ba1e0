// The string, time, list and ring-buffer functions of the fetcher's library revision.
#include "cvtest_child.h"

#include "cv_ext15.h"
#include "cv_init.h"
#include "cv_list.h"
#include "cv_ringbuf.h"
#include "cv_time.h"

#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>

class tst_cv_ext15 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void strncasecmp_data();
    void strncasecmp();
    void utf8_data();
    void utf8();
    void strtok();
    void listNth();
    void ringbufWriteFd();
    void utcToLocal_data();
    void utcToLocal();
    void msU16();
};

void tst_cv_ext15::strncasecmp_data()
{
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("sign");
    QTest::newRow("ABCdef, abc, 10") << QByteArray("ABCdef") << QByteArray("abc") << 10 << 0;
    QTest::newRow("abd, abc, 2") << QByteArray("abd") << QByteArray("abc") << 2 << 0;
    QTest::newRow("abd, abc, 3") << QByteArray("abd") << QByteArray("abc") << 3 << 1;
    QTest::newRow("A, b, 1") << QByteArray("A") << QByteArray("b") << 1 << -1;
    QTest::newRow("\\xc9, \\xe9, 1") << QByteArray("\xc9") << QByteArray("\xe9") << 1 << 0;
}

void tst_cv_ext15::strncasecmp()
{
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, n);
    QFETCH(int, sign);
    const int r = cv_strncasecmp(a.constData(), b.constData(), (size_t)n);
    QCOMPARE((r > 0) - (r < 0), sign);
}

void tst_cv_ext15::utf8_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("a\\xc3\\xa9") << QByteArray("a\xc3\xa9") << true;
    QTest::newRow("empty") << QByteArray("") << true;
    QTest::newRow("euro sign") << QByteArray("\xe2\x82\xac") << true;
    QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80") << true;
    QTest::newRow("\\xc0\\x80 overlong") << QByteArray("\xc0\x80", 2) << false;
    QTest::newRow("\\xe0\\x80\\xaf overlong") << QByteArray("\xe0\x80\xaf") << false;
    QTest::newRow("lone \\x80") << QByteArray("\x80") << false;
    QTest::newRow("cut sequence") << QByteArray("\xe2\x82") << false;
    QTest::newRow("\\xf8 lead") << QByteArray("\xf8\x88\x80\x80\x80") << false;
}

void tst_cv_ext15::utf8()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QCOMPARE(cv_utf8_validate(reinterpret_cast<const u8 *>(text.constData())), valid);
}

void tst_cv_ext15::strtok()
{
    char text[] = "  one,two;;three  ";
    char *cursor = nullptr;
    QStringList tokens;
    for (char *t = cv_strtok_start(text, &cursor, " ,;"); t; t = cv_strtok(&cursor, " ,;"))
        tokens << t;
    QCOMPARE(tokens, (QStringList{"one", "two", "three"}));
    QCOMPARE(cv_strtok(&cursor, " "), nullptr);
}

void tst_cv_ext15::listNth()
{
    int a, b, c;
    cv_list_t *l = cv_list_append(CV_LIST_ID_GENERIC, nullptr, &a);
    l = cv_list_append(CV_LIST_ID_GENERIC, l, &b);
    l = cv_list_append(CV_LIST_ID_GENERIC, l, &c);
    QCOMPARE(cv_list_nth(l, 0)->data, (void *)&a);
    QCOMPARE(cv_list_nth(l, 2)->data, (void *)&c);
    QCOMPARE(cv_list_nth(l, 3), nullptr);
    QCOMPARE(cv_list_nth(nullptr, 0), nullptr);
    cv_list_free(l);
}

void tst_cv_ext15::ringbufWriteFd()
{
    cv_ringbuf_t *rb = cv_ringbuf_new(0);
    int fds[2];
    QCOMPARE(pipe(fds), 0);
    QCOMPARE(cv_ringbuf_write_fd(rb, fds[1], 10), 0);
    cv_ringbuf_write(rb, "abcdefghij", 10);
    QCOMPARE(cv_ringbuf_write_fd(rb, fds[1], 4), 4);
    QCOMPARE(cv_ringbuf_used(rb), 6u);
    char buf[16];
    QCOMPARE(read(fds[0], buf, sizeof buf), ssize_t(4));
    QCOMPARE(QByteArray(buf, 4), QByteArray("abcd"));
    QCOMPARE(cv_ringbuf_write_fd(rb, -1, 4), -1);
    QCOMPARE(cv_ringbuf_write_fd(rb, fds[1], 0), -1);
    QCOMPARE(cv_ringbuf_write_fd(nullptr, fds[1], 4), -1);
    close(fds[0]);
    close(fds[1]);
    QCOMPARE(cv_ringbuf_write_fd(rb, fds[1], 4), -EBADF);
    QCOMPARE(cv_ringbuf_used(rb), 6u);
    cv_ringbuf_destroy(rb);
}

void tst_cv_ext15::utcToLocal_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("local");
    QTest::newRow("UTC") << QByteArray("UTC") << QByteArray("2024-03-01 12:00:00+0000")
                         << QByteArray("2024-03-01 12:00:00+0000");
    QTest::newRow("UTC-2") << QByteArray("XYZ-2") << QByteArray("2024-03-01 23:30:00+0000")
                           << QByteArray("2024-03-02 01:30:00+0200");
    QTest::newRow("not a time") << QByteArray("UTC") << QByteArray("yesterday")
                                << QByteArray("yesterday");
}

void tst_cv_ext15::utcToLocal()
{
    QFETCH(QByteArray, tz);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, local);
    const QByteArray saved = qgetenv("TZ");
    qputenv("TZ", tz);
    tzset();
    char buf[64];
    cv_time_utc_to_local(buf, sizeof buf, text.constData());
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
    QCOMPARE(QByteArray(buf), local);
}

void tst_cv_ext15::msU16()
{
    u64 ms;
    u16 low;
    cv_time_ms(&ms);
    cv_time_ms_u16(&low);
    // The two reads lie within a second of each other.
    QVERIFY((u16)(low - (u16)ms) < 1000);
    cv_time_ms_u16(nullptr);
}

QTEST_APPLESS_MAIN(tst_cv_ext15)
#include "tst_cv_ext15.moc"
