// String functions: bounded copies, case, number parsing, hex dump, escaping, trimming,
// nibble encoding and the field splitter.
#include "cv_init.h"
#include "cv_malloc.h"
#include "cv_string.h"

#include <QtTest>

namespace {

int collectLine(const char *text, void *user)
{
    static_cast<QStringList *>(user)->append(QString::fromLatin1(text));
    return 0;
}

} // namespace

class tst_cv_string : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void strlcpy_data();
    void strlcpy();
    void caseHandling();
    void strtoul_data();
    void strtoul();
    void signedParse_data();
    void signedParse();
    void hexdump_data();
    void hexdump();
    void escape_data();
    void escape();
    void countAndTrim();
    void nibbles_data();
    void nibbles();
    void split();
    void splitManyFields();
    void splitWithMax();
};

void tst_cv_string::strlcpy_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("abcdef into 4") << 4 << QByteArray("abc");
    QTest::newRow("abcdef into 7") << 7 << QByteArray("abcdef");
    QTest::newRow("abcdef into 1") << 1 << QByteArray("");
    QTest::newRow("abcdef into 0") << 0 << QByteArray("untouched");
}

void tst_cv_string::strlcpy()
{
    QFETCH(int, size);
    QFETCH(QByteArray, stored);
    char buf[16] = "untouched";
    QCOMPARE(cv_strlcpy(buf, "abcdef", (size_t)size), size_t(6));
    QCOMPARE(QByteArray(buf), stored);
}

void tst_cv_string::caseHandling()
{
    char text[] = "AbC\xc0\xd7\xde\xdf";
    cv_strtolower(text);
    QCOMPARE(QByteArray(text), QByteArray("abc\xe0\xd7\xfe\xdf"));
    QCOMPARE(cv_strcasecmp("Hello", "hELLO"), 0);
    QVERIFY(cv_strcasecmp("abc", "abd") < 0);
    QVERIFY(cv_strcasecmp("abd", "ABC") > 0);
    QVERIFY(cv_strcasecmp("ab", "abc") < 0);
    QCOMPARE(cv_strcasecmp("\xc9t\xc9", "\xe9t\xe9"), 0);
    char *dup = cv_strdup("tst-str", "copy");
    QCOMPARE(dup, "copy");
    cv_free(dup);
    QCOMPARE(cv_strdup("tst-str", nullptr), nullptr);
}

void tst_cv_string::strtoul_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<uint>("base");
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("endAt");
    QTest::newRow("0x1F base 0") << QByteArray("0x1F") << 0u << 31u << 4;
    QTest::newRow("017 base 0") << QByteArray("017") << 0u << 15u << 3;
    QTest::newRow("17 base 0") << QByteArray("17") << 0u << 17u << 2;
    QTest::newRow("ff base 16") << QByteArray("ff") << 16u << 255u << 2;
    QTest::newRow("0xff base 16") << QByteArray("0xff") << 16u << 255u << 4;
    QTest::newRow("0xz base 0") << QByteArray("0xz") << 0u << 0u << 1;
    QTest::newRow("0xz base 16") << QByteArray("0xz") << 16u << 0u << 2;
    QTest::newRow("0 base 0") << QByteArray("0") << 0u << 0u << 1;
    QTest::newRow("09 base 0") << QByteArray("09") << 0u << 0u << 1;
    QTest::newRow("abc base 10") << QByteArray("abc") << 10u << 0u << 0;
    QTest::newRow("+5 base 10") << QByteArray("+5") << 10u << 0u << 0;
    QTest::newRow(" 5 base 10") << QByteArray(" 5") << 10u << 0u << 0;
    QTest::newRow("4294967296 base 10") << QByteArray("4294967296") << 10u << 0u << 10;
    QTest::newRow("4294967295 base 10") << QByteArray("4294967295") << 10u << 4294967295u << 10;
    QTest::newRow("101 base 2") << QByteArray("1012") << 2u << 5u << 3;
    QTest::newRow("zz base 36") << QByteArray("zz") << 36u << 0u << 0;
}

void tst_cv_string::strtoul()
{
    QFETCH(QByteArray, text);
    QFETCH(uint, base);
    QFETCH(uint, value);
    QFETCH(int, endAt);
    char *end = nullptr;
    QCOMPARE(cv_strtoul(text.constData(), &end, base), value);
    QCOMPARE(int(end - text.constData()), endAt);
    QCOMPARE(cv_strtoull(text.constData(), &end, base) & 0xffffffffu, u64(value));
    QCOMPARE(cv_strtoul(text.constData(), nullptr, base), value);
}

void tst_cv_string::signedParse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qlonglong>("value32");
    QTest::addColumn<qlonglong>("value64");
    QTest::newRow("-12") << QByteArray("-12") << -12ll << -12ll;
    QTest::newRow("12") << QByteArray("12") << 12ll << 12ll;
    QTest::newRow("--1") << QByteArray("--1") << 0ll << 0ll;
    QTest::newRow("-9223372036854775808") << QByteArray("-9223372036854775808") << 0ll
                                           << (qlonglong)0x8000000000000000ull;
    QTest::newRow("18446744073709551616 wraps") << QByteArray("18446744073709551616") << 0ll << 0ll;
}

void tst_cv_string::signedParse()
{
    QFETCH(QByteArray, text);
    QFETCH(qlonglong, value32);
    QFETCH(qlonglong, value64);
    QCOMPARE((qlonglong)cv_strtol(text.constData(), nullptr, 10), value32);
    QCOMPARE((qlonglong)cv_strtoll(text.constData(), nullptr, 10), value64);
}

void tst_cv_string::hexdump_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("abc") << QByteArray("abc")
                         << QStringList{"00000000: 6162 63" + QString(34, ' ') + " abc"};
    QTest::newRow("16 bytes") << QByteArray("0123456789ABCDEF")
        << QStringList{"00000000: 3031 3233 3435 3637  3839 4142 4344 4546  01234567 89ABCDEF"};
    QTest::newRow("8 bytes") << QByteArray("\x00\x01\x7f\x80 ~AB", 8)
        << QStringList{"00000000: 0001 7f80 207e 4142  " + QString(20, ' ') + " .... ~AB "};
    QTest::newRow("17 bytes") << QByteArray("0123456789ABCDEFG")
        << QStringList{"00000000: 3031 3233 3435 3637  3839 4142 4344 4546  01234567 89ABCDEF",
                       "00000010: 47" + QString(39, ' ') + " G"};
    QTest::newRow("nothing") << QByteArray() << QStringList();
}

void tst_cv_string::hexdump()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);
    QStringList got;
    cv_hexdump(reinterpret_cast<const u8 *>(data.constData()), (unsigned)data.size(), collectLine, &got);
    QCOMPARE(got, lines);
}

void tst_cv_string::escape_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("a b/c") << QByteArray("a b/c") << QByteArray("a%20b%2Fc");
    QTest::newRow("a,b") << QByteArray("a,b") << QByteArray("a,b");
    QTest::newRow("quote tilde") << QByteArray("\"~") << QByteArray("\"~");
    QTest::newRow("all marks") << QByteArray("!?#$%&'()*+-.:;<=>@[\\]^_`{|}")
        << QByteArray("%21%3F%23%24%25%26%27%28%29%2A%2B%2D%2E%3A%3B%3C%3D%3E%40%5B%5C%5D%5E%5F%60%7B%7C%7D");
    QTest::newRow("high byte") << QByteArray("\xe9") << QByteArray("\xe9");
}

void tst_cv_string::escape()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QByteArray buf(in.size() * 3 + 1, 'x');
    cv_str_escape(buf.data(), in.constData(), (size_t)in.size());
    QCOMPARE(QByteArray(buf.constData()), out);
}

void tst_cv_string::countAndTrim()
{
    QCOMPARE(cv_strcount("a,b,,c", ','), 3);
    QCOMPARE(cv_strcount("abc", '\0'), 0);
    char text[] = "  x y  ";
    QCOMPARE(cv_strtrim(text, " "), "x y");
    char blanks[] = "   ";
    char *t = cv_strtrim(blanks, " ");
    QCOMPARE(t, "");
    QCOMPARE(t, blanks + 3);
}

void tst_cv_string::nibbles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("1400") << QByteArray("1400") << QByteArray("A\0", 2);
    QTest::newRow("empty") << QByteArray("") << QByteArray();
    QTest::newRow("?? is 0xff") << QByteArray("??") << QByteArray("\xff");
    QTest::newRow("140 odd") << QByteArray("140") << QByteArray();
    QTest::newRow("14@0 bad character") << QByteArray("14@0") << QByteArray();
}

void tst_cv_string::nibbles()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    u8 *decoded = cv_nibble_decode("tst-nibble", text.constData());
    const bool valid = text.size() % 2 == 0 && !text.contains('@');
    QCOMPARE(decoded != nullptr, valid);
    if (decoded) {
        QCOMPARE(QByteArray(reinterpret_cast<char *>(decoded), text.size() / 2), bytes);
        char *again = cv_nibble_encode("tst-nibble", decoded, (unsigned)bytes.size());
        QCOMPARE(QByteArray(again), text);
        cv_free(again);
    }
    cv_free(decoded);
    char *a = cv_nibble_encode_str("tst-nibble", "A");
    QCOMPARE(a, "1400");
    cv_free(a);
    char *n = cv_nibble_encode_str("tst-nibble", nullptr);
    QCOMPARE(n, "00");
    cv_free(n);
}

void tst_cv_string::split()
{
    char text[] = "a,b,,c";
    cv_strsplit_t ctx;
    QCOMPARE(cv_strsplit_init(text, &ctx, ',', 0), 4);
    QCOMPARE(cv_strsplit_get(&ctx, 0), "a");
    QCOMPARE(cv_strsplit_get(&ctx, 1), "b");
    QCOMPARE(cv_strsplit_get(&ctx, 2), "");
    QCOMPARE(cv_strsplit_get(&ctx, 3), "c");
    QCOMPARE(cv_strsplit_get(&ctx, 4), nullptr);
    cv_strsplit_restore(&ctx);
    QCOMPARE(text, "a,b,,c");
    QCOMPARE(cv_strsplit_init(nullptr, &ctx, ',', 0), 0);
    QCOMPARE(cv_strsplit_get(&ctx, 0), nullptr);
}

void tst_cv_string::splitManyFields()
{
    QByteArray text;
    for (int i = 0; i < 130; ++i)
        text += QByteArray::number(i) + (i < 129 ? ":" : "");
    const QByteArray original = text;
    cv_strsplit_t ctx;
    QCOMPARE(cv_strsplit_init(text.data(), &ctx, ':', 0), 130);
    for (int i = 0; i < 130; ++i)
        QCOMPARE(QByteArray(cv_strsplit_get(&ctx, i)), QByteArray::number(i));
    QCOMPARE(cv_strsplit_get(&ctx, 3), nullptr);
    cv_strsplit_restore(&ctx);
    QCOMPARE(text, original);
    // A field far ahead of the window is still the right one.
    QCOMPARE(cv_strsplit_init(text.data(), &ctx, ':', 0), 130);
    QCOMPARE(QByteArray(cv_strsplit_get(&ctx, 120)), QByteArray("120"));
    cv_strsplit_restore(&ctx);
    QCOMPARE(text, original);
}

void tst_cv_string::splitWithMax()
{
    char text[] = "k=v=w=x";
    cv_strsplit_t ctx;
    QCOMPARE(cv_strsplit_init(text, &ctx, '=', 2), 2);
    QCOMPARE(cv_strsplit_get(&ctx, 0), "k");
    QCOMPARE(cv_strsplit_get(&ctx, 1), "v=w=x");
    QCOMPARE(cv_strsplit_get(&ctx, 2), nullptr);
}

QTEST_APPLESS_MAIN(tst_cv_string)
#include "tst_cv_string.moc"
