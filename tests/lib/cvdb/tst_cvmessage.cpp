// The command context: strings, integers and words, deep copies, and reads past the end.
#include "cvmessage.h"

#include "cv_init.h"
#include "cv_msg.h"

#include <QtTest>

class tst_cvmessage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(cv_init(0)); }
    void strings_data();
    void strings();
    void zeroLengthString();
    void stringWithoutItsBytes();
    void integersAndWords();
    void copyStartsAtTheBeginning();
    void resetEmpties();
    void full();
};

void tst_cvmessage::strings_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QStringLiteral("Custom");
    QTest::newRow("empty") << QString();
    QTest::newRow("utf-8") << QStringLiteral("Übersicht – Σ ≥ 5 📈");
    QTest::newRow("511 bytes") << QString(511, QLatin1Char('a'));
    QTest::newRow("2000 bytes, not cut") << QString(2000, QLatin1Char('b'));
    QTest::newRow("700 bytes of two-byte characters") << QString(350, QChar(0xE9));
}

void tst_cvmessage::strings()
{
    QFETCH(QString, text);
    CVMessage msg;
    QVERIFY(msg.appendString(text));
    QVERIFY(msg.appendUInt32(7));
    QCOMPARE(msg.getString(), text);
    quint32 after = 0;
    QVERIFY(msg.readUInt32(&after));
    QCOMPARE(after, 7u);
}

void tst_cvmessage::zeroLengthString()
{
    CVMessage msg;
    QVERIFY(msg.appendUInt32(0));
    QVERIFY(msg.appendUInt32(9));
    QCOMPARE(msg.getString(), QString());
    quint32 next = 0;
    QVERIFY(msg.readUInt32(&next));
    QCOMPARE(next, 9u);
}

void tst_cvmessage::stringWithoutItsBytes()
{
    CVMessage msg;
    QVERIFY(msg.appendUInt32(50));
    QVERIFY(msg.appendUInt32(1));
    QCOMPARE(msg.getString(), QString());
    quint32 next = 0;
    QVERIFY(msg.readUInt32(&next));
    QCOMPARE(next, 1u);
    QCOMPARE(msg.getString(), QString());
}

void tst_cvmessage::integersAndWords()
{
    int target = 5;
    CVMessage msg;
    QVERIFY(msg.appendWord(reinterpret_cast<quintptr>(&target)));
    QVERIFY(msg.appendUInt32(0xDEADBEEF));
    QCOMPARE(reinterpret_cast<int *>(msg.readWord()), &target);
    quint32 v = 0;
    QVERIFY(msg.readUInt32(&v));
    QCOMPARE(v, 0xDEADBEEFu);
    QVERIFY(!msg.readUInt32(&v));
    QCOMPARE(v, 0u);
    QCOMPARE(msg.readWord(), quintptr(0));
    QVERIFY(!msg.readUInt32(nullptr));
}

void tst_cvmessage::copyStartsAtTheBeginning()
{
    CVMessage msg(3);
    msg.appendUInt32(1);
    msg.appendString(QStringLiteral("name"));
    quint32 first = 0;
    msg.readUInt32(&first);
    CVMessage copy(msg);
    quint32 again = 0;
    QVERIFY(copy.readUInt32(&again));
    QCOMPARE(again, 1u);
    QCOMPARE(copy.getString(), QStringLiteral("name"));
    QCOMPARE(msg.getString(), QStringLiteral("name"));
    CVMessage assigned;
    assigned = msg;
    assigned = assigned;
    QVERIFY(assigned.readUInt32(&again));
}

void tst_cvmessage::resetEmpties()
{
    CVMessage msg;
    msg.appendUInt32(1);
    msg.reset();
    quint32 v = 1;
    QVERIFY(!msg.readUInt32(&v));
    QVERIFY(msg.appendUInt32(2));
}

void tst_cvmessage::full()
{
    CVMessage msg;
    for (int i = 0; i < 8191; ++i)
        QVERIFY(msg.appendUInt32(quint32(i)));
    QVERIFY(!msg.appendString(QStringLiteral("abc")));
    QVERIFY(msg.appendUInt32(1));
    QVERIFY(!msg.appendUInt32(2));
    QVERIFY(!msg.appendWord(1));
    QVERIFY(!msg.appendString(QString()));
}

QTEST_APPLESS_MAIN(tst_cvmessage)
#include "tst_cvmessage.moc"
