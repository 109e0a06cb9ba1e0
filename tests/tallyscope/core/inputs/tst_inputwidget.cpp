#include "checkboxwidget.h"
#include "selectwidget.h"
#include "inputvaluetesting.h"
#include "stringwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

#include <memory>

using namespace CVReportView;



// The text, check-box and choice editors of the input dialog.
class tst_InputWidget : public QObject
{
    Q_OBJECT

private slots:
    void value_data();
    void value();
    void stringTyped();
    void checkBoxWithoutEntriesKeepsState();
    void checkBoxClicked();
    void selectChosenByKeyboard();
    void selectFilledTwiceAppends();
};

namespace {

InputValue valueOf(InputValue::Type type, const InputValue::Entries &entries, int selected = -1)
{
    return InputValue(type, QStringLiteral("in"), entries, selected);
}

// The editor of each simple kind, built as the dialog builds it.
std::unique_ptr<InputWidget> newEditor(InputValue::Type kind)
{
    const QString id = QStringLiteral("in");
    switch (kind) {
    case InputValue::CheckBox:
        return std::unique_ptr<InputWidget>(new CheckBoxWidget(id, nullptr));
    case InputValue::Select:
        return std::unique_ptr<InputWidget>(new SelectWidget(id, nullptr));
    default:
        return std::unique_ptr<InputWidget>(new StringWidget(id, nullptr));
    }
}

} // namespace

void tst_InputWidget::value_data()
{
    QTest::addColumn<InputValue>("given");
    QTest::addColumn<InputValue>("expected");

    QTest::newRow("text x") << valueOf(InputValue::Text, {{"x", ""}})
                            << valueOf(InputValue::Text, {{"x", "x"}});
    QTest::newRow("text without entries") << valueOf(InputValue::Text, {})
                                          << valueOf(InputValue::Text, {{"", ""}});
    QTest::newRow("text with two entries")
        << valueOf(InputValue::Text, {{"a", "A"}, {"b", "B"}}, 1)
        << valueOf(InputValue::Text, {{"a", "a"}});
    QTest::newRow("none shown as text") << valueOf(InputValue::None, {{"O'Brien ", ""}})
                                        << valueOf(InputValue::Text, {{"O'Brien ", "O'Brien "}});

    for (const char *checked : {"true", "True", "TRUE"}) {
        QTest::addRow("checkbox %s", checked) << valueOf(InputValue::CheckBox, {{checked, ""}})
                                              << valueOf(InputValue::CheckBox, {{"true", ""}});
    }
    for (const char *unchecked : {"false", "1", "yes", ""}) {
        QTest::addRow("checkbox '%s'", unchecked)
            << valueOf(InputValue::CheckBox, {{unchecked, ""}})
            << valueOf(InputValue::CheckBox, {{"false", ""}});
    }

    const InputValue::Entries entries = {{"10", "Ten"}, {"20", "Twenty"}};
    for (int index : {1, 0, -1}) {
        QTest::addRow("select index %d", index) << valueOf(InputValue::Select, entries, index)
                                                << valueOf(InputValue::Select, entries, index);
    }
    QTest::newRow("select index 2 of 2") << valueOf(InputValue::Select, entries, 2)
                                         << valueOf(InputValue::Select, entries, -1);
    QTest::newRow("select without entries") << valueOf(InputValue::Select, {}, 0)
                                            << valueOf(InputValue::Select, {}, -1);
    QTest::newRow("select entry with empty value")
        << valueOf(InputValue::Select, {{"", "Any"}, {"1", "One"}}, 0)
        << valueOf(InputValue::Select, {{"", "Any"}, {"1", "One"}}, 0);
}

void tst_InputWidget::value()
{
    QFETCH(InputValue, given);
    QFETCH(InputValue, expected);
    const std::unique_ptr<InputWidget> editor = newEditor(given.type);
    editor->setValue(given);
    QCOMPARE(editor->value(), expected);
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
