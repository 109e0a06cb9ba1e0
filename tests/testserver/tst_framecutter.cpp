#include "wire/framecutter.h"

#include <QtTest>

using CVTestServer::Frame;
using CVTestServer::FrameCutter;

Q_DECLARE_METATYPE(FrameCutter::Result)

class tst_FrameCutter : public QObject
{
    Q_OBJECT

private slots:
    void encode();
    void cut_data();
    void cut();
    void framesInAnyPieces();
};

void tst_FrameCutter::encode()
{
    const Frame frame { 0x10101, QByteArray::fromHex("0000000000000007") };
    QCOMPARE(frame.encode().toHex(), QByteArray("0001010100080000000000000007"));
}

void tst_FrameCutter::cut_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<FrameCutter::Result>("result");
    QTest::addColumn<int>("payloadSize");

    const QByteArray full = Frame { 0x21000, QByteArray(32768, 'p') }.encode();
    QTest::newRow("5 bytes") << QByteArray(5, '\0') << FrameCutter::NeedMore << 0;
    QTest::newRow("header alone") << Frame::header(0x20003, 8) << FrameCutter::NeedMore << 0;
    QTest::newRow("header and half the payload") << Frame::header(0x20003, 8) + QByteArray(4, 'x')
                                                 << FrameCutter::NeedMore << 0;
    QTest::newRow("empty payload") << Frame::header(0x20003, 0) << FrameCutter::Cut << 0;
    QTest::newRow("32768 bytes") << full << FrameCutter::Cut << 32768;
    QTest::newRow("length 32769") << Frame::header(0x21000, 32769) + QByteArray(32769, 'p')
                                  << FrameCutter::Broken << 0;
    QTest::newRow("length 0xffff") << Frame::header(0x21000, 0xffff) << FrameCutter::Broken << 0;
}

void tst_FrameCutter::cut()
{
    QFETCH(QByteArray, stream);
    QFETCH(FrameCutter::Result, result);
    QFETCH(int, payloadSize);

    FrameCutter cutter;
    cutter.append(stream);
    Frame frame;
    QCOMPARE(cutter.next(&frame), result);
    if (result == FrameCutter::Cut) {
        QCOMPARE(frame.payload.size(), payloadSize);
        QCOMPARE(cutter.buffered(), 0);
    } else {
        // Nothing is consumed until a whole, sound frame is there.
        QCOMPARE(cutter.buffered(), stream.size());
    }
}

void tst_FrameCutter::framesInAnyPieces()
{
    QByteArray stream;
    QList<Frame> sent;
    for (int k = 0; k < 20; ++k) {
        sent.append(Frame { quint32(0x10000 + k), QByteArray(k * 37, char('a' + k)) });
        stream += sent.last().encode();
    }
    FrameCutter cutter;
    QList<Frame> received;
    for (int offset = 0; offset < stream.size(); offset += 13) {
        cutter.append(stream.mid(offset, 13));
        Frame frame;
        while (cutter.next(&frame) == FrameCutter::Cut)
            received.append(frame);
    }
    QCOMPARE(received.size(), sent.size());
    for (int k = 0; k < sent.size(); ++k) {
        QCOMPARE(received[k].type, sent[k].type);
        QCOMPARE(received[k].payload, sent[k].payload);
    }
}

QTEST_APPLESS_MAIN(tst_FrameCutter)
#include "tst_framecutter.moc"
