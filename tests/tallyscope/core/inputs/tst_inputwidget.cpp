#include "checkboxwidget.h"
#include "selectwidget.h"
#include "inputvaluetesting.h"
#include "stringwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace CVReportView;



// The text, check-box and choice editors of the input dialog.
class tst_InputWidget : public QObject
{
    Q_OBJECT

private slots:
    void stringValue_data();
    void stringValue();
    void stringTyped();
    void checkBoxValue_data();
    void checkBoxValue();
    void checkBoxWithoutEntriesKeepsState();
    void checkBoxClicked();
    void selectValue_data();
    void selectValue();
    void selectChosenByKeyboard();
    void selectFilledTwiceAppends();
};

namespace {

InputValue valueOf(InputValue::Type type, const InputValue::Entries &entries, int selected = -1)
{
    return InputValue(type, QStringLiteral("in"), entries, selected);
}

} // namespace

void tst_InputWidget::stringValue_data()
{
    QTest::addColumn<InputValue>("given");
    QTest::addColumn<InputValue>("expected");
    QTest::newRow("x") << valueOf(InputValue::Text, {{"x", ""}})
                       << valueOf(InputValue::Text, {{"x", "x"}});
    QTest::newRow("no entries") << valueOf(InputValue::Text, {})
                                << valueOf(InputValue::Text, {{"", ""}});
    QTest::newRow("two entries") << valueOf(InputValue::Text, {{"a", "A"}, {"b", "B"}}, 1)
                                 << valueOf(InputValue::Text, {{"a", "a"}});
    QTest::newRow("type none") << valueOf(InputValue::None, {{"O'Brien ", ""}})
                               << valueOf(InputValue::Text, {{"O'Brien ", "O'Brien "}});
}

void tst_InputWidget::stringValue()
{
    QFETCH(InputValue, given);
    QFETCH(InputValue, expected);
    StringWidget widget(QStringLiteral("in"), nullptr);
    widget.setValue(given);
    QCOMPARE(widget.value(), expected);
}

void tst_InputWidget::stringTyped()
{
    StringWidget widget(QStringLiteral("host"), nullptr);
    widget.setValue(valueOf(InputValue::Text, {{"old", ""}}));
    QLineEdit *edit = widget.findChild<QLineEdit *>();
    QVERIFY(edit);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("10.0.0.1"));
    QCOMPARE(widget.value(),
             InputValue(InputValue::Text, "host", {{"10.0.0.1", "10.0.0.1"}}, -1));
}

void tst_InputWidget::checkBoxValue_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");
    QTest::newRow("true") << "true" << "true";
    QTest::newRow("True") << "True" << "true";
    QTest::newRow("TRUE") << "TRUE" << "true";
    QTest::newRow("false") << "false" << "false";
    QTest::newRow("1") << "1" << "false";
    QTest::newRow("yes") << "yes" << "false";
    QTest::newRow("empty") << "" << "false";
}

void tst_InputWidget::checkBoxValue()
{
    QFETCH(QString, given);
    QFETCH(QString, expected);
    CheckBoxWidget widget(QStringLiteral("in"), nullptr);
    widget.setValue(valueOf(InputValue::CheckBox, {{given, ""}}));
    QCOMPARE(widget.value(), valueOf(InputValue::CheckBox, {{expected, ""}}));
}

void tst_InputWidget::checkBoxWithoutEntriesKeepsState()
{
    CheckBoxWidget widget(QStringLiteral("in"), nullptr);
    widget.setValue(valueOf(InputValue::CheckBox, {{"true", ""}}));
    widget.setValue(valueOf(InputValue::CheckBox, {}));
    QCOMPARE(widget.value().values.first().first, QStringLiteral("true"));
}

void tst_InputWidget::checkBoxClicked()
{
    CheckBoxWidget widget(QStringLiteral("verbose"), nullptr);
    widget.setValue(valueOf(InputValue::CheckBox, {{"false", ""}}));
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCheckBox *box = widget.findChild<QCheckBox *>();
    QVERIFY(box);
    QVERIFY(box->text().isEmpty());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    QCOMPARE(widget.value(), InputValue(InputValue::CheckBox, "verbose", {{"true", ""}}, -1));
    QTest::keyClick(box, Qt::Key_Space);
    QCOMPARE(widget.value().values.first().first, QStringLiteral("false"));
}

void tst_InputWidget::selectValue_data()
{
    const InputValue::Entries entries = {{"10", "Ten"}, {"20", "Twenty"}};
    QTest::addColumn<InputValue>("given");
    QTest::addColumn<InputValue>("expected");
    QTest::newRow("index 1") << valueOf(InputValue::Select, entries, 1)
                             << valueOf(InputValue::Select, entries, 1);
    QTest::newRow("index 0") << valueOf(InputValue::Select, entries, 0)
                             << valueOf(InputValue::Select, entries, 0);
    QTest::newRow("index -1") << valueOf(InputValue::Select, entries, -1)
                              << valueOf(InputValue::Select, entries, -1);
    QTest::newRow("index 2") << valueOf(InputValue::Select, entries, 2)
                             << valueOf(InputValue::Select, entries, -1);
    QTest::newRow("no entries") << valueOf(InputValue::Select, {}, 0)
                                << valueOf(InputValue::Select, {}, -1);
    QTest::newRow("empty entry value") << valueOf(InputValue::Select, {{"", "Any"}, {"1", "One"}}, 0)
                                       << valueOf(InputValue::Select, {{"", "Any"}, {"1", "One"}}, 0);
}

void tst_InputWidget::selectValue()
{
    QFETCH(InputValue, given);
    QFETCH(InputValue, expected);
    SelectWidget widget(QStringLiteral("in"), nullptr);
    widget.setValue(given);
    QCOMPARE(widget.value(), expected);
}

void tst_InputWidget::selectChosenByKeyboard()
{
    const InputValue::Entries entries = {{"10", "Ten"}, {"20", "Twenty"}, {"30", "Thirty"}};
    SelectWidget widget(QStringLiteral("n"), nullptr);
    widget.setValue(valueOf(InputValue::Select, entries, 0));
    QComboBox *combo = widget.findChild<QComboBox *>();
    QVERIFY(combo);
    QVERIFY(!combo->isEditable());
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    const InputValue chosen = widget.value();
    QCOMPARE(chosen.selectedIndex, 2);
    QCOMPARE(chosen.selectedValue(), QStringLiteral("30"));
    QCOMPARE(chosen.values, entries);
}

void tst_InputWidget::selectFilledTwiceAppends()
{
    SelectWidget widget(QStringLiteral("in"), nullptr);
    widget.setValue(valueOf(InputValue::Select, {{"10", "Ten"}}, 0));
    widget.setValue(valueOf(InputValue::Select, {{"10", "Ten"}}, 1));
    QCOMPARE(widget.value(), valueOf(InputValue::Select, {{"10", "Ten"}, {"10", "Ten"}}, 1));
}

QTEST_MAIN(tst_InputWidget)
#include "tst_inputwidget.moc"
