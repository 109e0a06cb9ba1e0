#include "inputvaluetesting.h"

#include <QtTest>

using CVReportView::InputValue;


Q_DECLARE_METATYPE(InputValue::Type)

class tst_InputValue : public QObject
{
    Q_OBJECT

private slots:
    void defaultConstructed();
    void typeName_data();
    void typeName();
    void typeFromString_data();
    void typeFromString();
    void toString_data();
    void toString();
    void selectedValue_data();
    void selectedValue();
};

void tst_InputValue::defaultConstructed()
{
    InputValue value;
    QCOMPARE(value.type, InputValue::None);
    QVERIFY(value.id.isEmpty());
    QVERIFY(value.values.isEmpty());
    QCOMPARE(value.selectedIndex, -1);
}

void tst_InputValue::typeName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "none";
    QTest::newRow("1") << 1 << "text";
    QTest::newRow("2") << 2 << "checkbox";
    QTest::newRow("3") << 3 << "select";
    QTest::newRow("4") << 4 << "time interval";
    QTest::newRow("5") << 5 << "none";
    QTest::newRow("-1") << -1 << "none";
}

void tst_InputValue::typeName()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(InputValue::typeName(InputValue::Type(type)), name);
}

void tst_InputValue::typeFromString_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<InputValue::Type>("type");
    QTest::newRow("text") << "text" << InputValue::Text;
    QTest::newRow("checkbox") << "checkbox" << InputValue::CheckBox;
    QTest::newRow("select") << "select" << InputValue::Select;
    QTest::newRow("timeinterval") << "timeinterval" << InputValue::TimeInterval;
    QTest::newRow("time interval") << "time interval" << InputValue::None;
    QTest::newRow("Text") << "Text" << InputValue::None;
    QTest::newRow("empty") << "" << InputValue::None;
    QTest::newRow("none") << "none" << InputValue::None;
}

void tst_InputValue::typeFromString()
{
    QFETCH(QString, keyword);
    QFETCH(InputValue::Type, type);
    QCOMPARE(InputValue::typeFromString(keyword), type);
}

void tst_InputValue::toString_data()
{
    QTest::addColumn<InputValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("no entries, no selection")
        << InputValue(InputValue::Text, "host", {}, -1) << "id: host, type: text";
    QTest::newRow("one entry without shown text")
        << InputValue(InputValue::TimeInterval, "span", {{"week,last", ""}}, -1)
        << "id: span, type: time interval, values: text: , value: week,last";
    QTest::newRow("choice with selection")
        << InputValue(InputValue::Select, "n", {{"10", "Ten"}, {"20", "Twenty"}}, 1)
        << "id: n, type: select, values: text: Ten, value: 10, text: Twenty, value: 20, "
           "selected index: 1";
    QTest::newRow("selection without entries")
        << InputValue(InputValue::Select, "n", {}, 0) << "id: n, type: select, selected index: 0";
    QTest::newRow("percent signs stay")
        << InputValue(InputValue::Text, "%1", {{"%2", "%1"}}, -1)
        << "id: %1, type: text, values: text: %1, value: %2";
}

void tst_InputValue::toString()
{
    QFETCH(InputValue, value);
    QFETCH(QString, text);
    QCOMPARE(value.toString(), text);
}

void tst_InputValue::selectedValue_data()
{
    const InputValue::Entries entries = {{"10", "Ten"}, {"20", "Twenty"}};
    QTest::addColumn<InputValue>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("index 1") << InputValue(InputValue::Select, "n", entries, 1) << "20";
    QTest::newRow("index 0") << InputValue(InputValue::Select, "n", entries, 0) << "10";
    QTest::newRow("index -1") << InputValue(InputValue::Select, "n", entries, -1) << "10";
    QTest::newRow("index 2") << InputValue(InputValue::Select, "n", entries, 2) << "10";
    QTest::newRow("no entries") << InputValue(InputValue::Select, "n", {}, 0) << "";
}

void tst_InputValue::selectedValue()
{
    QFETCH(InputValue, value);
    QFETCH(QString, expected);
    QCOMPARE(value.selectedValue(), expected);
}

QTEST_APPLESS_MAIN(tst_InputValue)
#include "tst_inputvalue.moc"
