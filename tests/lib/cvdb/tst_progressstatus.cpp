#include "progressstatus.h"

#include <QMetaType>
#include <QVariant>
#include <QtTest>

#include <climits>

class TstProgressStatus : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void fraction_data();
    void fraction();
    void equality();
    void travelsInVariantsAndByName();
};

void TstProgressStatus::defaults()
{
    const CV::ProgressStatus status;
    QCOMPARE(status.minimum, 0);
    QCOMPARE(status.value, 0);
    QCOMPARE(status.maximum, 100);
}

void TstProgressStatus::fraction_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<double>("expected");
    QTest::newRow("0 of 100") << 0 << 0 << 100 << 0.0;
    QTest::newRow("25 of 100") << 0 << 25 << 100 << 0.25;
    QTest::newRow("100 of 100") << 0 << 100 << 100 << 1.0;
    QTest::newRow("3 of 0..0 divides by 1") << 0 << 3 << 0 << 3.0;
    // The minimum narrows the span but is not taken off the value.
    QTest::newRow("15 of 10..20") << 10 << 15 << 20 << 1.5;
    QTest::newRow("span wider than an int") << INT_MIN << INT_MAX << INT_MAX
                                            << double(INT_MAX) / 4294967295.0;
}

void TstProgressStatus::fraction()
{
    QFETCH(int, minimum);
    QFETCH(int, value);
    QFETCH(int, maximum);
    QFETCH(double, expected);
    CV::ProgressStatus status;
    status.minimum = minimum;
    status.value = value;
    status.maximum = maximum;
    QCOMPARE(status.fraction(), expected);
}

void TstProgressStatus::equality()
{
    CV::ProgressStatus a;
    CV::ProgressStatus b;
    QVERIFY(a == b);
    b.value = 1;
    QVERIFY(!(a == b));
    b = a;
    b.minimum = 1;
    QVERIFY(!(a == b));
    b = a;
    b.maximum = 99;
    QVERIFY(!(a == b));
}

void TstProgressStatus::travelsInVariantsAndByName()
{
    QVERIFY(QMetaType::type("CV::ProgressStatus") != QMetaType::UnknownType);
    CV::ProgressStatus status;
    status.value = 42;
    const QVariant variant = QVariant::fromValue(status);
    QCOMPARE(variant.value<CV::ProgressStatus>(), status);
    QCOMPARE(QMetaType::type("CV::ProgressStatus"), qMetaTypeId<CV::ProgressStatus>());
}

QTEST_GUILESS_MAIN(TstProgressStatus)
#include "tst_progressstatus.moc"
