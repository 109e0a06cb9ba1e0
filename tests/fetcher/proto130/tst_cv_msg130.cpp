// 32-bit floats read from a message as the 13.0 statistics send them.
#include "cv_init.h"
#include "cv_msg130.h"

#include <QtTest>

#include <math.h>

class tst_cv_msg130 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void getFloat_data();
    void getFloat();
};

void tst_cv_msg130::initTestCase()
{
    QVERIFY(cv_init(0));
}

void tst_cv_msg130::cleanupTestCase()
{
    cv_exit();
}

void tst_cv_msg130::getFloat_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("result");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("readPos");
    // The short rows expect failure, with out left at 7.0 and read_pos not moved.
    QTest::newRow("1.5") << QByteArray("\x3f\xc0\x00\x00", 4) << true << 1.5f << 4;
    QTest::newRow("-2.5") << QByteArray("\xc0\x20\x00\x00", 4) << true << -2.5f << 4;
    QTest::newRow("1234567") << QByteArray("\x49\x96\xb4\x38", 4) << true << 1234567.0f << 4;
    QTest::newRow("3 bytes") << QByteArray("\x3f\xc0\x00", 3) << false << 7.0f << 0;
    QTest::newRow("no bytes") << QByteArray() << false << 7.0f << 0;
}

void tst_cv_msg130::getFloat()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, result);
    QFETCH(float, value);
    QFETCH(int, readPos);
    cv_msg_t *msg = cv_msg_new(1);
    cv_msg_put_bytes(msg, payload.constData(), unsigned(payload.size()));
    // No row expects 7.0 from a successful read, so an unchanged out shows that a failed read
    // wrote nothing.
    float out = 7.0f;
    QCOMPARE(cv_msg_get_float(msg, &out), result);
    QCOMPARE(out, value);
    QCOMPARE(int(msg->read_pos), readPos);
    // Rewinding and reading again into nullptr checks that the bytes are consumed, or left,
    // exactly as they are with a target.
    msg->read_pos = 0;
    QCOMPARE(cv_msg_get_float(msg, nullptr), result);
    QCOMPARE(int(msg->read_pos), readPos);
    cv_msg_destroy(msg);
}

QTEST_APPLESS_MAIN(tst_cv_msg130)
#include "tst_cv_msg130.moc"
