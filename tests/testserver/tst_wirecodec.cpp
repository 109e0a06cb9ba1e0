#include "wire/wirereader.h"
#include "wire/wirewriter.h"

#include <QtTest>

using CVTestServer::WireReader;
using CVTestServer::WireWriter;

class tst_WireCodec : public QObject
{
    Q_OBJECT

private slots:
    void integersAreBigEndian();
    void roundTrip();
    void strings_data();
    void strings();
    void hostileStringCount_data();
    void hostileStringCount();
    void shortReadsStick();
    void writerKeepsFieldsWhole_data();
    void writerKeepsFieldsWhole();
};

void tst_WireCodec::integersAreBigEndian()
{
    WireWriter out;
    out.u8(0x01).u16(0x0203).u32(0x04050607).u64(Q_UINT64_C(0x08090a0b0c0d0e0f));
    QCOMPARE(out.data().toHex(), QByteArray("0102030405060708090a0b0c0d0e0f"));
}

void tst_WireCodec::roundTrip()
{
    WireWriter out;
    out.u8(0xfe).u16(0xfffe).u32(0xfffffffe).u64(~quint64(1)).string("text").nullString()
            .string("").bytes("raw");
    QVERIFY(out.ok());
    WireReader in(out.data());
    QCOMPARE(in.u8(), quint8(0xfe));
    QCOMPARE(in.u16(), quint16(0xfffe));
    QCOMPARE(in.u32(), quint32(0xfffffffe));
    QCOMPARE(in.u64(), ~quint64(1));
    QCOMPARE(in.string(), QByteArray("text"));
    bool isNull = false;
    QCOMPARE(in.string(&isNull), QByteArray());
    QVERIFY(isNull);
    QCOMPARE(in.string(&isNull), QByteArray(""));
    QVERIFY(!isNull);
    QCOMPARE(in.bytes(3), QByteArray("raw"));
    QVERIFY(in.ok());
    QVERIFY(in.atEnd());
}

void tst_WireCodec::strings_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("empty string") << QByteArray("") << QByteArray::fromHex("0000000100");
    QTest::newRow("abc") << QByteArray("abc") << QByteArray::fromHex("0000000461626300");
    QTest::newRow("UTF-8") << QByteArray("\xc3\xa9") << QByteArray::fromHex("00000003c3a900");
}

void tst_WireCodec::strings()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, wire);

    QCOMPARE(WireWriter().string(text).data().toHex(), wire.toHex());
    WireReader in(wire);
    QCOMPARE(in.string(), text);
    QVERIFY(in.ok());
    QVERIFY(in.atEnd());
}

void tst_WireCodec::hostileStringCount_data()
{
    QTest::addColumn<QByteArray>("wire");

    const QByteArray tail("abc\0", 4);
    QTest::newRow("count 0xffffffff") << QByteArray::fromHex("ffffffff") + tail;
    QTest::newRow("count 0xfffffffe") << QByteArray::fromHex("fffffffe") + tail;
    QTest::newRow("count 0x80000000") << QByteArray::fromHex("80000000") + tail;
    QTest::newRow("count 0x7fffffff") << QByteArray::fromHex("7fffffff") + tail;
    QTest::newRow("count one past the payload") << QByteArray::fromHex("00000005") + tail;
    QTest::newRow("count without its NUL") << QByteArray::fromHex("00000003") + tail;
    QTest::newRow("count cut short") << QByteArray::fromHex("000000");
}

void tst_WireCodec::hostileStringCount()
{
    QFETCH(QByteArray, wire);

    WireReader in(wire);
    QCOMPARE(in.string(), QByteArray());
    QVERIFY(!in.ok());
    QCOMPARE(in.position(), 0);
}

// Once a field is missing every later one reads as 0, so a handler checks once at the end.
void tst_WireCodec::shortReadsStick()
{
    WireReader in(QByteArray::fromHex("000102"));
    QCOMPARE(in.u32(), quint32(0));
    QVERIFY(!in.ok());
    QCOMPARE(in.u8(), quint8(0));
    QCOMPARE(in.position(), 0);
    QCOMPARE(in.bytes(-1), QByteArray());
}

void tst_WireCodec::writerKeepsFieldsWhole_data()
{
    QTest::addColumn<int>("room");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fits");

    QTest::newRow("string that fills the payload") << 9 << QByteArray("abcd") << true;
    QTest::newRow("string one byte too long") << 9 << QByteArray("abcde") << false;
}

void tst_WireCodec::writerKeepsFieldsWhole()
{
    QFETCH(int, room);
    QFETCH(QByteArray, text);
    QFETCH(bool, fits);

    WireWriter out(32768);
    out.bytes(QByteArray(32768 - room, 'x'));
    out.string(text);
    QCOMPARE(out.ok(), fits);
    QCOMPARE(out.size(), fits ? 32768 : 32768 - room);
}

QTEST_APPLESS_MAIN(tst_WireCodec)
#include "tst_wirecodec.moc"
