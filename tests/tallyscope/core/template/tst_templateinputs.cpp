#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

using CVReportView::InputValue;
using CVReportView::Template;

Q_DECLARE_METATYPE(CVReportView::InputValue)

class tst_TemplateInputs : public QObject
{
    Q_OBJECT

private slots:
    void parseInput_data();
    void parseInput();
    void knownIdKeepsStoredValue();
    void presetsBindWithoutDialog();
    void dialogAcceptedAndCanceled_data();
    void dialogAcceptedAndCanceled();

private:
    CVReportView::TaskTreeModel model;
};

void tst_TemplateInputs::parseInput_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<InputValue>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("reportsDefault");

    const InputValue::Entries twoEntries{ { "a", "A" }, { "b", "B" } };
    const QString choice =
        "<input type=\"select\" id=\"c\" label=\"Choice\"%1><select text=\"A\" value=\"a\"/>"
        "<Select text=\"B\" value=\"b\"/><other text=\"X\"/></input>";
    QTest::newRow("select default 1")
        << choice.arg(" default=\"1\"") << InputValue(InputValue::Select, "c", twoEntries, 1)
        << "Choice" << false;
    QTest::newRow("select without default")
        << choice.arg("") << InputValue(InputValue::Select, "c", twoEntries, 0) << "Choice"
        << false;
    QTest::newRow("select default abc")
        << choice.arg(" default=\"abc\"") << InputValue(InputValue::Select, "c", twoEntries, -1)
        << "Choice" << true;
    QTest::newRow("select default -1")
        << choice.arg(" default=\"-1\"") << InputValue(InputValue::Select, "c", twoEntries, -1)
        << "Choice" << true;
    QTest::newRow("select default 2")
        << choice.arg(" default=\"2\"") << InputValue(InputValue::Select, "c", twoEntries, -1)
        << "Choice" << true;
    QTest::newRow("select without entries")
        << "<input type=\"select\" id=\"c\"/>" << InputValue(InputValue::Select, "c", {}, -1)
        << "" << true;
    QTest::newRow("select entry without value")
        << "<input type=\"select\" id=\"c\"><select text=\"A\"/></input>"
        << InputValue(InputValue::Select, "c", { { "A", "A" } }, 0) << "" << false;
    QTest::newRow("text with default")
        << "<input type=\"text\" id=\"t\" default=\"x\" label=\"L\"/>"
        << InputValue(InputValue::Text, "t", { { "x", QString() } }, -1) << "L" << false;
    QTest::newRow("text with empty default")
        << "<input type=\"text\" id=\"t\" default=\"\"/>" << InputValue(InputValue::Text, "t", {}, -1)
        << "" << false;
    QTest::newRow("Text is no keyword")
        << "<input type=\"Text\" id=\"t\"/>" << InputValue(InputValue::None, "t", {}, -1) << ""
        << false;
    QTest::newRow("checkbox")
        << "<input type=\"checkbox\" id=\"k\" default=\"TRUE\"/>"
        << InputValue(InputValue::CheckBox, "k", { { "TRUE", QString() } }, -1) << "" << false;
    QTest::newRow("timeinterval")
        << "<input type=\"timeinterval\" id=\"i\" default=\"day,2024-03-01\"/>"
        << InputValue(InputValue::TimeInterval, "i", { { "day,2024-03-01", QString() } }, -1)
        << "" << false;
    QTest::newRow("no type, no id")
        << "<input/>" << InputValue(InputValue::None, "", {}, -1) << "" << false;
}

void tst_TemplateInputs::parseInput()
{
    QFETCH(QString, xml);
    QFETCH(InputValue, value);
    QFETCH(QString, label);
    QFETCH(bool, reportsDefault);

    Template tpl(&model);
    MessageLog messages(&tpl);
    QDomDocument document;
    const QDomElement input = parseElement(xml, &document);
    const QPair<InputValue, QString> result = tpl.parseInput(input);
    QCOMPARE(result.first, value);
    QCOMPARE(result.second, label);

    const QString report = QStringLiteral("Unable to parse default index %1 for input %2, "
                                          "expecting positive integer value.")
                               .arg(input.attribute("default", "0"), value.id);
    QCOMPARE(messages.contains(report), reportsDefault);
    if (reportsDefault) {
        const MessageLog::Message *message = messages.find(report);
        QCOMPARE(message->level, CVReportView::Log::Error);
        QCOMPARE(message->location.line(), qint64(input.lineNumber()));
    }
}

void tst_TemplateInputs::knownIdKeepsStoredValue()
{
    Template tpl(&model);
    const InputValue stored(InputValue::Text, "t", { { "kept", "kept" } }, -1);
    tpl.variables.insert("t", stored);
    QDomDocument document;
    const QPair<InputValue, QString> result = tpl.parseInput(parseElement(
        "<input type=\"select\" id=\"t\" label=\"New\" default=\"9\"/>", &document));
    QCOMPARE(result.first, stored);
    QCOMPARE(result.second, QString("New"));
}

void tst_TemplateInputs::presetsBindWithoutDialog()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    tpl.variables.insert("stale", InputValue());
    QDomDocument document;
    const QDomElement inputs = parseElement(
        "<inputs><input type=\"select\" id=\"c\" default=\"1\"><select text=\"A\" value=\"a\"/>"
        "<select text=\"B\" value=\"b\"/></input><Input type=\"text\" id=\"t\"/></inputs>",
        &document);

    QVERIFY(tpl.parseInputs(inputs, { { "c", "zz" }, { "nope", "1" }, { "t", "x" } }, true));
    QCOMPARE(tpl.variables.size(), 2);
    QCOMPARE(tpl.variables.value("c"),
             InputValue(InputValue::Select, "c", { { "zz", QString() } }, 1));
    QCOMPARE(tpl.substituteVariables("$c $t"), QString("zz x"));
    QVERIFY(messages.contains("Unable to find input element with id \"nope\" in template."));
    QVERIFY(messages.mentions("Input values: "));
}

void tst_TemplateInputs::dialogAcceptedAndCanceled_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void tst_TemplateInputs::dialogAcceptedAndCanceled()
{
    QFETCH(bool, accept);
    Template tpl(&model);
    QDomDocument document;
    const QDomElement inputs = parseElement(
        "<inputs><input type=\"text\" id=\"t\" default=\"typed\"/></inputs>", &document);
    bool shown = false;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        shown = dialog != nullptr;
        if (dialog)
            accept ? dialog->accept() : dialog->reject();
    });
    QCOMPARE(tpl.parseInputs(inputs, {}, false), accept);
    QVERIFY(shown);
    QCOMPARE(tpl.substituteVariables("$t"), QString("typed"));
}

QTEST_MAIN(tst_TemplateInputs)
#include "tst_templateinputs.moc"
