#include "inputbinding.h"
#include "inputdialog.h"
#include "inputvaluetesting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

using namespace CVReportView;

typedef QHash<QString, InputValue> ValueTable;
Q_DECLARE_METATYPE(ValueTable)

class tst_InputBinding : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void presets_data();
    void presets();
    void unknownPresets_data();
    void unknownPresets();
    void noInputsNoDialog();
    void onlyInputElementsCount();
    void dialogShowsTemplateDefaults();
    void dialogAcceptedBindsEditedValues();
    void dialogCancelledKeepsTemplateValues();
    void sameIdTwiceInDialog();
    void previousVariablesReplaced();

private:
    bool bind(const QString &inputsXml, const InputPresets &presets, bool usePresets);
    // Runs action on the input dialog once it is shown modally.
    void onDialog(const std::function<void(InputDialog *)> &action);

    QDomDocument document;
    QHash<QString, InputValue> variables;
    QStringList logged;
    QStringList messages;
    InputBindingHost host;
};

namespace {

// A stand-in for the Template's reading of one input element: type, id, label and default,
// with the entries of a choice from its select children.
QPair<InputValue, QString> readInput(const QDomElement &input)
{
    InputValue value(InputValue::typeFromString(input.attribute("type")), input.attribute("id"),
                     {}, -1);
    if (value.type == InputValue::Select) {
        for (QDomElement e = input.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            value.values << InputValue::Entry(e.attribute("value", e.attribute("text")),
                                              e.attribute("text"));
        value.selectedIndex = input.attribute("default", "0").toInt();
    } else if (!input.attribute("default").isEmpty()) {
        value.values << InputValue::Entry(input.attribute("default"), QString());
    }
    return qMakePair(value, input.attribute("label"));
}

QString rowLabel(InputDialog *dialog, int row)
{
    QGridLayout *grid = dialog->findChild<QGridLayout *>();
    return qobject_cast<QLabel *>(grid->itemAtPosition(row, 0)->widget())->text();
}

QWidget *rowEditor(InputDialog *dialog, int row)
{
    return dialog->findChild<QGridLayout *>()->itemAtPosition(row, 1)->widget();
}

void clickOk(InputDialog *dialog)
{
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("okButton")),
                      Qt::LeftButton);
}

const char *const threeInputs =
    "<inputs>\n"
    "  <input type=\"text\" id=\"host\" label=\"Host\" default=\"10.0.0.1\"/>\n"
    "  <input type=\"select\" id=\"n\" label=\"Rows\" default=\"1\">\n"
    "    <select text=\"Ten\" value=\"10\"/><select text=\"Twenty\" value=\"20\"/>\n"
    "  </input>\n"
    "  <input type=\"timeinterval\" id=\"span\" label=\"Span\" default=\"month,2024-03-01\"/>\n"
    "</inputs>";

} // namespace

void tst_InputBinding::init()
{
    variables.clear();
    logged.clear();
    messages.clear();
    host.parseInput = readInput;
    host.log = [this](const QString &text, Log::LogLevel level, int line, int column) {
        logged << QStringLiteral("%1 %2:%3 %4").arg(level).arg(line).arg(column).arg(text);
    };
    host.sendMessage = [this](const QString &text, Log::LogLevel level) {
        messages << QStringLiteral("%1 %2").arg(level).arg(text);
    };
}

bool tst_InputBinding::bind(const QString &inputsXml, const InputPresets &presets,
                            bool usePresets)
{
    if (!document.setContent(inputsXml))
        qFatal("fixture is not XML");
    return bindInputs(document.documentElement(), presets, usePresets, host, &variables);
}

void tst_InputBinding::onDialog(const std::function<void(InputDialog *)> &action)
{
    QTimer::singleShot(0, this, [this, action]() {
        InputDialog *dialog = qobject_cast<InputDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            onDialog(action);
            return;
        }
        action(dialog);
    });
}

void tst_InputBinding::presets_data()
{
    QTest::addColumn<InputPresets>("presets");
    QTest::addColumn<ValueTable>("expected");
    QTest::addColumn<QStringList>("logs");

    const InputValue host(InputValue::Text, "host", {{"10.0.0.1", ""}}, -1);
    const InputValue rows(InputValue::Select, "n", {{"10", "Ten"}, {"20", "Twenty"}}, 1);
    const InputValue span(InputValue::TimeInterval, "span", {{"month,2024-03-01", ""}}, -1);
    auto table = [](const QList<InputValue> &values) {
        ValueTable result;
        for (const InputValue &value : values)
            result.insert(value.id, value);
        return result;
    };
    auto with = [](InputValue value, const QString &text) {
        value.values = {{text, QString()}};
        return value;
    };

    QTest::newRow("no presets") << InputPresets() << table({host, rows, span}) << QStringList();
    QTest::newRow("--input-host=db.example")
        << InputPresets{{"host", "db.example"}} << table({with(host, "db.example"), rows, span})
        << QStringList();
    QTest::newRow("--input-host=abc  (blank kept)")
        << InputPresets{{"host", "abc "}} << table({with(host, "abc "), rows, span})
        << QStringList();
    QTest::newRow("--input-n=30 keeps the chosen index")
        << InputPresets{{"n", "30"}} << table({host, with(rows, "30"), span}) << QStringList();
    QTest::newRow("two presets for one id")
        << InputPresets{{"host", "first"}, {"host", "second"}}
        << table({with(host, "second"), rows, span}) << QStringList();
    QTest::newRow("--input-span=week,last")
        << InputPresets{{"span", "week,last"}} << table({host, rows, with(span, "week,last")})
        << QStringList();
    QTest::newRow("--input-span=custom with filters")
        << InputPresets{{"span", "custom,2024-03-01 08:00,2024-03-31 18:00,Monday,09:00-17:00"}}
        << table({host, rows,
                  with(span, "custom,2024-03-01 08:00,2024-03-31 18:00,Monday,09:00-17:00")})
        << QStringList();
    QTest::newRow("--input-span=lastweek")
        << InputPresets{{"span", "lastweek"}} << table({host, rows, with(span, "lastweek")})
        << QStringList{"2 1:-1 Value \"lastweek\" of input \"span\" is not a well-formed time "
                       "interval: \"lastweek\" has no start: expected the kind, \",\" and a "
                       "start."};
    QTest::newRow("--input-span=month,2024-13-01")
        << InputPresets{{"span", "month,2024-13-01"}}
        << table({host, rows, with(span, "month,2024-13-01")})
        << QStringList{"2 1:-1 Value \"month,2024-13-01\" of input \"span\" is not a "
                       "well-formed time interval: start \"2024-13-01\" is not of the form "
                       "yyyy-MM-dd."};
    QTest::newRow("--input-nope=1 and --input-host=x")
        << InputPresets{{"nope", "1"}, {"host", "x"}} << table({with(host, "x"), rows, span})
        << QStringList{"2 1:-1 Unable to find input element with id \"nope\" in template."};
    QTest::newRow("--input-=1 (empty id)")
        << InputPresets{{"", "1"}} << table({host, rows, span})
        << QStringList{"2 1:-1 Unable to find input element with id \"\" in template."};
}

void tst_InputBinding::presets()
{
    QFETCH(InputPresets, presets);
    QFETCH(ValueTable, expected);
    QFETCH(QStringList, logs);
    // No dialog may appear; if one did, it would wait here forever.
    QVERIFY(bind(QString::fromLatin1(threeInputs), presets, true));
    QCOMPARE(variables.keys().size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(variables.value(it.key()), it.value());
    QCOMPARE(logged, logs);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(QLatin1String("4 Input values: id: ")));
}

void tst_InputBinding::unknownPresets_data()
{
    QTest::addColumn<QString>("inputsXml");
    QTest::addColumn<InputPresets>("presets");
    QTest::addColumn<QString>("text");

    const QString three = QString::fromLatin1(threeInputs);
    QTest::newRow("no presets") << three << InputPresets() << QString();
    QTest::newRow("every preset an input")
        << three << InputPresets{{"host", "x"}, {"span", "day,2024-03-02"}, {"n", "20"}}
        << QString();
    QTest::newRow("--input-dya for day")
        << three << InputPresets{{"host", "x"}, {"dya", "2024-03-02"}}
        << "--input-dya names no input of the template (its inputs: host, n, span).";
    QTest::newRow("two unknown, one twice")
        << three << InputPresets{{"Host", "x"}, {"spam", "1"}, {"Host", "y"}}
        << "--input-Host, --input-spam name no input of the template (its inputs: host, n, "
           "span).";
    QTest::newRow("--input-= (empty id)")
        << three << InputPresets{{"", "1"}}
        << "--input- names no input of the template (its inputs: host, n, span).";
    QTest::newRow("a template without inputs")
        << QString() << InputPresets{{"day", "2024-03-02"}}
        << "--input-day names no input: the template has none.";
    QTest::newRow("an inputs element without input")
        << "<inputs><comment id=\"day\"/></inputs>" << InputPresets{{"day", "1"}}
        << "--input-day names no input: the template has none.";
}

// What a command-line export is refused with: every option that names no input, and the
// inputs that there are.
void tst_InputBinding::unknownPresets()
{
    QFETCH(QString, inputsXml);
    QFETCH(InputPresets, presets);
    QFETCH(QString, text);
    QDomElement inputs;
    if (!inputsXml.isEmpty()) {
        QVERIFY(document.setContent(inputsXml));
        inputs = document.documentElement();
    }
    QCOMPARE(unknownPresetsText(inputs, presets), text);
}

void tst_InputBinding::noInputsNoDialog()
{
    variables.insert("old", InputValue(InputValue::None, "old", {{"1", ""}}, -1));
    QVERIFY(bind(QStringLiteral("<inputs><!-- none --></inputs>"), {}, false));
    QVERIFY(variables.isEmpty());
    QCOMPARE(messages, QStringList{"4 Input values: "});
    QVERIFY(logged.isEmpty());
}

void tst_InputBinding::onlyInputElementsCount()
{
    const QString xml = QStringLiteral(
        "<inputs>text<!-- c --><Input id=\"a\" default=\"1\"/><INPUT id=\"b\" default=\"2\"/>"
        "<inputs id=\"c\"/><label id=\"d\"/></inputs>");
    QVERIFY(bind(xml, {}, true));
    QCOMPARE(variables.size(), 2);
    QCOMPARE(variables.value("a"), InputValue(InputValue::None, "a", {{"1", ""}}, -1));
    QCOMPARE(variables.value("b").selectedValue(), QStringLiteral("2"));
    QCOMPARE(messages.size(), 1);
    const QString message = messages.first();
    QVERIFY2(message == "4 Input values: id: a, type: none, values: text: , value: 1; "
                        "id: b, type: none, values: text: , value: 2"
                 || message == "4 Input values: id: b, type: none, values: text: , value: 2; "
                               "id: a, type: none, values: text: , value: 1",
             qPrintable(message));
}

void tst_InputBinding::dialogShowsTemplateDefaults()
{
    onDialog([](InputDialog *dialog) {
        QCOMPARE(rowLabel(dialog, 0), QStringLiteral("Host:"));
        QCOMPARE(rowLabel(dialog, 1), QStringLiteral("Rows:"));
        QCOMPARE(rowLabel(dialog, 2), QStringLiteral("Span:"));
        QCOMPARE(rowEditor(dialog, 0)->findChild<QLineEdit *>()->text(),
                 QStringLiteral("10.0.0.1"));
        clickOk(dialog);
    });
    QVERIFY(bind(QString::fromLatin1(threeInputs), {{"host", "ignored"}}, false));
    QCOMPARE(variables.value("host"),
             InputValue(InputValue::Text, "host", {{"10.0.0.1", "10.0.0.1"}}, -1));
    QCOMPARE(variables.value("n"),
             InputValue(InputValue::Select, "n", {{"10", "Ten"}, {"20", "Twenty"}}, 1));
    QCOMPARE(variables.value("span"),
             InputValue(InputValue::TimeInterval, "span", {{"month,2024-03-01", ""}}, -1));
    QVERIFY(logged.isEmpty());
}

void tst_InputBinding::dialogAcceptedBindsEditedValues()
{
    const QString xml = QStringLiteral(
        "<inputs><input type=\"text\" id=\"host\" label=\"Host\"/>"
        "<input type=\"checkbox\" id=\"all\" label=\"All\" default=\"false\"/></inputs>");
    onDialog([](InputDialog *dialog) {
        QLineEdit *edit = rowEditor(dialog, 0)->findChild<QLineEdit *>();
        QTest::keyClicks(edit, QStringLiteral("db'1"));
        QCheckBox *box = rowEditor(dialog, 1)->findChild<QCheckBox *>();
        QTest::keyClick(box, Qt::Key_Space);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QVERIFY(bind(xml, {}, false));
    QCOMPARE(variables.value("host"), InputValue(InputValue::Text, "host", {{"db'1", "db'1"}}, -1));
    QCOMPARE(variables.value("all"), InputValue(InputValue::CheckBox, "all", {{"true", ""}}, -1));
}

void tst_InputBinding::dialogCancelledKeepsTemplateValues()
{
    onDialog([](InputDialog *dialog) {
        QTest::keyClicks(rowEditor(dialog, 0)->findChild<QLineEdit *>(), QStringLiteral("x"));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QVERIFY(!bind(QString::fromLatin1(threeInputs), {}, false));
    QCOMPARE(variables.size(), 3);
    QCOMPARE(variables.value("host"), InputValue(InputValue::Text, "host", {{"10.0.0.1", ""}}, -1));
    QCOMPARE(messages.size(), 1);
}

void tst_InputBinding::sameIdTwiceInDialog()
{
    const QString xml = QStringLiteral(
        "<inputs><input type=\"text\" id=\"host\" label=\"Upper\" default=\"a\"/>"
        "<input type=\"text\" id=\"host\" label=\"Lower\" default=\"b\"/></inputs>");
    onDialog([](InputDialog *dialog) {
        QCOMPARE(rowLabel(dialog, 0), QStringLiteral("Upper:"));
        QCOMPARE(rowLabel(dialog, 1), QStringLiteral("Lower:"));
        QCOMPARE(rowEditor(dialog, 0)->findChild<QLineEdit *>()->text(), QStringLiteral("b"));
        QLineEdit *lower = rowEditor(dialog, 1)->findChild<QLineEdit *>();
        lower->selectAll();
        QTest::keyClicks(lower, QStringLiteral("c"));
        clickOk(dialog);
    });
    QVERIFY(bind(xml, {}, false));
    QCOMPARE(variables.size(), 1);
    QCOMPARE(variables.value("host").selectedValue(), QStringLiteral("c"));
}

void tst_InputBinding::previousVariablesReplaced()
{
    variables.insert("page_number", InputValue(InputValue::None, "page_number", {{"3", ""}}, -1));
    QVERIFY(bind(QString::fromLatin1(threeInputs), {}, true));
    QVERIFY(!variables.contains("page_number"));
    QCOMPARE(variables.size(), 3);
}

QTEST_MAIN(tst_InputBinding)
#include "tst_inputbinding.moc"
