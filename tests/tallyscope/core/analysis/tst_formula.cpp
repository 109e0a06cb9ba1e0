#include "formula.h"

#include <QtTest>

#include <cmath>
#include <limits>

class tst_Formula : public QObject
{
    Q_OBJECT

private slots:
    void evaluate_data();
    void evaluate();
    void errorStays();
    void fractionDigits_data();
    void fractionDigits();
    void operands_data();
    void operands();
};

void tst_Formula::evaluate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("error");

    const double inf = std::numeric_limits<double>::infinity();

    // Time words and percent.
    QTest::newRow("hour") << "hour" << 3600.0 << false;
    QTest::newRow("2*hour") << "2*hour" << 7200.0 << false;
    QTest::newRow("1.5*hour") << "1.5*hour" << 5400.0 << false;
    QTest::newRow("halfhour") << "halfhour" << 1800.0 << false;
    QTest::newRow("halfhour+15*60") << "halfhour+15*60" << 2700.0 << false;
    QTest::newRow("day") << "day" << 86400.0 << false;
    QTest::newRow("week/7") << "week/7" << 86400.0 << false;
    QTest::newRow("month") << "month" << 2628000.0 << false;
    QTest::newRow("quarter") << "quarter" << 7884000.0 << false;
    QTest::newRow("halfyear") << "halfyear" << 15768000.0 << false;
    QTest::newRow("year") << "year" << 31536000.0 << false;
    QTest::newRow("50%") << "50%" << 0.5 << false;
    QTest::newRow("(10+5)%") << "(10+5)%" << 0.15 << false;
    QTest::newRow("blanks and line end") << " 2 * hour\n" << 7200.0 << false;
    QTest::newRow("empty") << "" << 0.0 << false;

    // Order of operations: divisions, multiplications, subtractions, additions.
    QTest::newRow("1-2-3") << "1-2-3" << -4.0 << false;
    QTest::newRow("2*3+4") << "2*3+4" << 10.0 << false;
    QTest::newRow("2*3-4") << "2*3-4" << 2.0 << false;
    QTest::newRow("8/2/2") << "8/2/2" << 2.0 << false;
    QTest::newRow("2-3*4") << "2-3*4" << -10.0 << false;
    QTest::newRow("-5+3") << "-5+3" << -2.0 << false;
    QTest::newRow("-5*2") << "-5*2" << -10.0 << false;
    QTest::newRow("+5") << "+5" << 5.0 << false;
    QTest::newRow("5+-3") << "5+-3" << 2.0 << false;
    QTest::newRow("2+(-3)") << "2+(-3)" << -1.0 << false;
    QTest::newRow("((4))") << "((4))" << 4.0 << false;
    QTest::newRow("(2*3)") << "(2*3)" << 6.0 << false;
    QTest::newRow(".5*2") << ".5*2" << 1.0 << false;
    // Results are written back with six significant decimals; the last stays unrounded.
    QTest::newRow("1/3*3") << "1/3*3" << 0.999999 << false;
    QTest::newRow("1/3") << "1/3" << 1.0 / 3 << false;
    QTest::newRow("(1/3)*3") << "(1/3)*3" << 0.999999 << false;
    QTest::newRow("(0.1+0.2)*10") << "(0.1+0.2)*10" << 3.0 << false;
    QTest::newRow("1/0") << "1/0" << inf << false;

    // Malformed texts.
    QTest::newRow("2hour") << "2hour" << 0.0 << true;
    QTest::newRow("hours") << "hours" << 0.0 << true;
    QTest::newRow("Hour") << "Hour" << 0.0 << true;
    QTest::newRow("minute") << "minute" << 0.0 << true;
    QTest::newRow("1.2.3") << "1.2.3" << 0.0 << true;
    QTest::newRow("1..2") << "1..2" << 0.0 << true;
    QTest::newRow("%5") << "%5" << 0.0 << true;
    QTest::newRow("2.*3") << "2.*3" << 0.0 << true;
    QTest::newRow("(1+2") << "(1+2" << 0.0 << true;
    QTest::newRow("1+2)") << "1+2)" << 0.0 << true;
    QTest::newRow(")(") << ")(" << 0.0 << true;
    QTest::newRow("5--3") << "5--3" << 0.0 << true;
    QTest::newRow("5-+3") << "5-+3" << 0.0 << true;
    QTest::newRow("5++3") << "5++3" << 0.0 << true;
    QTest::newRow("2*-3") << "2*-3" << 0.0 << true;
    QTest::newRow("4/+2") << "4/+2" << 0.0 << true;
    QTest::newRow("2-(-3)") << "2-(-3)" << 0.0 << true;
    QTest::newRow("2*(1-3)") << "2*(1-3)" << 0.0 << true;
    QTest::newRow("2*") << "2*" << 0.0 << true;
    QTest::newRow("*2") << "*2" << 0.0 << true;
    QTest::newRow("5-") << "5-" << 0.0 << true;
    QTest::newRow("1/0+1") << "1/0+1" << 0.0 << true;
    QTest::newRow("1;DROP TABLE t") << "1;DROP TABLE t" << 0.0 << true;
    // A point alone is no number, also where no pattern catches it.
    QTest::newRow("1+.") << "1+." << 0.0 << true;
}

void tst_Formula::evaluate()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, error);

    Formula formula(text);
    QVERIFY(!formula.hasError());
    const double result = formula.evaluate();
    QCOMPARE(formula.hasError(), error);
    if (std::isinf(value))
        QVERIFY(std::isinf(result) && (result > 0) == (value > 0));
    else
        QCOMPARE(result, value);
}

void tst_Formula::errorStays()
{
    Formula bad(QStringLiteral("2hour"));
    bad.evaluate();
    bad.evaluate();
    QVERIFY(bad.hasError());

    Formula nan(QStringLiteral("0/0"));
    QVERIFY(std::isnan(nan.evaluate()));
    QVERIFY(!nan.hasError());
}

void tst_Formula::fractionDigits_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("digits");

    QTest::newRow("10") << 10.0 << 0;
    QTest::newRow("2.5") << 2.5 << 1;
    QTest::newRow("-2.5") << -2.5 << 1;
    QTest::newRow("1/3") << 1.0 / 3 << 6;
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << 1;
    QTest::newRow("1.000123457") << 1.000123457 << 9;
    QTest::newRow("1.00001 (exponent form)") << 1.00001 << 3;
    QTest::newRow("0.9999999 (rounds to 1)") << 0.9999999 << 6;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << 0;
}

void tst_Formula::fractionDigits()
{
    QFETCH(double, x);
    QFETCH(int, digits);

    QCOMPARE(Formula::fractionDigits(x), digits);
}

void tst_Formula::operands_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("operatorIndex");
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("right");

    QTest::newRow("3-5*2") << "3-5*2" << 3 << "5" << "2";
    QTest::newRow("-5*2") << "-5*2" << 2 << "-5" << "2";
    QTest::newRow("1.5*.25") << "1.5*.25" << 3 << "1.5" << ".25";
}

void tst_Formula::operands()
{
    QFETCH(QString, text);
    QFETCH(int, operatorIndex);
    QFETCH(QString, left);
    QFETCH(QString, right);

    const Formula::Operand a = Formula::leftOperand(text, operatorIndex);
    const Formula::Operand b = Formula::rightOperand(text, operatorIndex);
    QCOMPARE(a.text, left);
    QCOMPARE(b.text, right);
    QVERIFY(a.valid && b.valid);
    QCOMPARE(a.value, left.toDouble());
    QCOMPARE(b.value, right.toDouble());
}

QTEST_APPLESS_MAIN(tst_Formula)
#include "tst_formula.moc"
