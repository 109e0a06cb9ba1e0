#include "versioncomparison.h"

#include <QtTest>

class TstVersionComparison : public QObject
{
    Q_OBJECT

private slots:
    void compareVersions_data();
    void compareVersions();
};

void TstVersionComparison::compareVersions_data()
{
    QTest::addColumn<QString>("required");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("result");

    const QString own = QStringLiteral("1.2v15");
    QTest::newRow("1.2v15") << "1.2v15" << own << 1;
    QTest::newRow("v1.1") << "v1.1" << own << 1;
    QTest::newRow("1.2") << "1.2" << own << 1;
    QTest::newRow("1.2r15") << "1.2r15" << own << 1;
    QTest::newRow("1.3") << "1.3" << own << 0;
    QTest::newRow("1.2r16") << "1.2r16" << own << 0;
    QTest::newRow("2.0") << "2.0" << own << 0;
    QTest::newRow("0.99r999") << "0.99r999" << own << 1;
    QTest::newRow("13.3c32") << "13.3c32" << own << 1;
    QTest::newRow("13.3c33") << "13.3c33" << own << 0;
    QTest::newRow("13.2c99") << "13.2c99" << own << 1;
    QTest::newRow("1.2r (no build)") << "1.2r" << own << 1;
    QTest::newRow("1.2r against 1.2r") << "1.2r" << "1.2r" << 1;
    QTest::newRow("leading zeros 01.02r0015") << "01.02r0015" << own << 1;

    QTest::newRow("1.2.3") << "1.2.3" << own << 2;
    QTest::newRow("1,2") << "1,2" << own << 2;
    QTest::newRow("V1.2 (capital V)") << "V1.2" << own << 2;
    QTest::newRow("1.2C32 (capital C)") << "1.2C32" << own << 2;
    QTest::newRow("empty") << "" << own << 2;
    QTest::newRow("1.2 with a blank") << "1.2 " << own << 2;
    QTest::newRow("1.2 with a line end") << "1.2\n" << own << 2;
    QTest::newRow("current malformed") << "1.0" << "one.two" << 2;

    // Parts are compared one by one: a packed number would overflow or let the build spill
    // into the minor number.
    QTest::newRow("major 215") << "215.0" << own << 0;
    QTest::newRow("major 3000000000") << "3000000000.0" << own << 0;
    QTest::newRow("20-digit build") << "1.2r99999999999999999999" << own << 0;
    QTest::newRow("20-digit build, current larger")
        << "1.2r99999999999999999999" << "1.2r100000000000000000000" << 1;
    QTest::newRow("build 1000 stays below minor 3") << "1.3" << "1.2r1000" << 0;
    QTest::newRow("huge current with c") << "13.3c32" << "99999999999999999999.2v15" << 1;
}

void TstVersionComparison::compareVersions()
{
    QFETCH(QString, required);
    QFETCH(QString, current);
    QFETCH(int, result);
    QCOMPARE(CVReportView::compareVersions(required, current), result);
}

QTEST_GUILESS_MAIN(TstVersionComparison)
#include "tst_versioncomparison.moc"
