#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QtTest>

using CVReportView::InputValue;
using CVReportView::Template;

class tst_TemplateVariables : public QObject
{
    Q_OBJECT

private slots:
    void substitute_data();
    void substitute();
    void selectedEntry_data();
    void selectedEntry();
    void valueWithOwnReference();
    void inputWithoutIdTakesNoDollar();
    void addVariableReplacesInput();
    void prettyInterval_data();
    void prettyInterval();
    void splitQueries_data();
    void splitQueries();
    void substituteElement();

private:
    CVReportView::TaskTreeModel model;
};

void tst_TemplateVariables::substitute_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QStringList host{ "host" };
    const QStringList abc{ "abc" };
    QTest::newRow("$host") << host << abc << "$host" << "abc";
    QTest::newRow("$hostname") << host << abc << "$hostname" << "$hostname";
    QTest::newRow("$host.") << host << abc << "$host." << "abc.";
    QTest::newRow("$host_") << host << abc << "$host_" << "$host_";
    QTest::newRow("$(host)") << host << abc << "$(host)" << "abc";
    QTest::newRow("$host)") << host << abc << "f($host)" << "f(abc)";
    QTest::newRow("$(host unclosed") << host << abc << "$(host" << "abc";
    QTest::newRow("unknown name") << host << abc << "$other and $host" << "$other and abc";
    QTest::newRow("no reference") << host << abc << "plain text" << "plain text";
    QTest::newRow("twice") << host << abc << "$host/$host" << "abc/abc";
    QTest::newRow("$(name) quoted") << QStringList{ "name" } << QStringList{ "O'Brien" }
                                    << "'$(name)'" << "'O''Brien'";
    QTest::newRow("$name plain") << QStringList{ "name" } << QStringList{ "O'Brien" }
                                 << "$name" << "O'Brien";
    QTest::newRow("$(a)x") << QStringList{ "a" } << QStringList{ "1" } << "$(a)x" << "1)x";
    QTest::newRow("a and ab") << QStringList{ "a", "ab" } << QStringList{ "1", "2" }
                              << "$ab $a" << "2 1";
    QTest::newRow("name with dot")
        << QStringList{ "a.b" } << QStringList{ "x" } << "$a.b $aXb" << "x $aXb";
    QTest::newRow("prettyInterval")
        << QStringList{ "when" } << QStringList{ "year,2013-05-01" }
        << "prettyInterval($when) $when" << "2013 year,2013-05-01";
    QTest::newRow("prettyInterval unclosed")
        << QStringList{ "when" } << QStringList{ "year,2013-05-01" } << "prettyInterval($when"
        << "year,2013-05-01";
}

void tst_TemplateVariables::substitute()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, values);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    Template tpl(&model);
    for (int i = 0; i < names.size(); ++i)
        tpl.addVariable(names.at(i), values.at(i));
    QCOMPARE(tpl.substituteVariables(text), expected);
}

void tst_TemplateVariables::selectedEntry_data()
{
    QTest::addColumn<int>("selectedIndex");
    QTest::addColumn<QString>("expected");
    QTest::newRow("index 1") << 1 << "20";
    QTest::newRow("index 0") << 0 << "10";
    QTest::newRow("index -1") << -1 << "10";
    QTest::newRow("index 2, past the end") << 2 << "10";
}

void tst_TemplateVariables::selectedEntry()
{
    QFETCH(int, selectedIndex);
    QFETCH(QString, expected);

    Template tpl(&model);
    tpl.variables.insert("n", InputValue(InputValue::Select, "n",
                                         { { "10", "Ten" }, { "20", "Twenty" } }, selectedIndex));
    tpl.variables.insert("empty", InputValue(InputValue::Select, "empty", {}, -1));
    QCOMPARE(tpl.substituteVariables("$n"), expected);
    // A value without entries stands for the empty text.
    QCOMPARE(tpl.substituteVariables("[$empty]"), QString("[]"));
}

void tst_TemplateVariables::valueWithOwnReference()
{
    Template tpl(&model);
    tpl.addVariable("x", "<$x>");
    QCOMPARE(tpl.substituteVariables("$x"), QString("<$x>"));
}

void tst_TemplateVariables::inputWithoutIdTakesNoDollar()
{
    Template tpl(&model);
    tpl.variables.insert("", InputValue(InputValue::Text, "", { { "v", "v" } }, -1));
    tpl.addVariable("host", "abc");
    QCOMPARE(tpl.substituteVariables("$ and $(host)"), QString("$ and abc"));
}

void tst_TemplateVariables::addVariableReplacesInput()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    tpl.variables.insert("v", InputValue(InputValue::Select, "v", { { "a", "A" } }, 0));
    tpl.addVariable("v", "b");
    QCOMPARE(tpl.variables.value("v"),
             InputValue(InputValue::None, "v", { { "b", QString() } }, -1));
    const MessageLog::Message *message = messages.find("Adding variable v with value b.");
    QVERIFY(message);
    QCOMPARE(message->level, CVReportView::Log::Debug);
    QVERIFY(message->location.isNull());
}

void tst_TemplateVariables::prettyInterval_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("day") << "day,2013-01-07" << "2013-01-07";
    QTest::newRow("day with blank") << "day, 2013-01-07" << "2013-01-07";
    QTest::newRow("week") << "week,2013-01-07" << "Week of 2013-01-07 through 2013-01-13";
    QTest::newRow("WEEK") << "WEEK,2013-01-07" << "Week of 2013-01-07 through 2013-01-13";
    QTest::newRow("month") << "month,2013-03-01"
                           << QDate(2013, 3, 1).toString("MMMM, yyyy");
    QTest::newRow("quarter 1") << "quarter,2013-03-31" << "1st quarter, 2013";
    QTest::newRow("quarter 2") << "quarter,2013-04-01" << "2nd quarter, 2013";
    QTest::newRow("quarter 3") << "quarter,2013-08-01" << "3rd quarter, 2013";
    QTest::newRow("quarter 4") << "quarter,2013-12-01" << "4th quarter, 2013";
    QTest::newRow("half year 1") << "half year,2013-06-30" << "1st half, 2013";
    QTest::newRow("half year 2") << "half year,2013-07-01" << "2nd half, 2013";
    QTest::newRow("half-year") << "half-year,2013-07-01" << "2nd half, 2013";
    QTest::newRow("year") << "year,2013-07-01" << "2013";
    QTest::newRow("custom") << "custom,2013-07-01 10:00,2013-07-02 10:00"
                            << "custom,2013-07-01 10:00,2013-07-02 10:00";
    QTest::newRow("no comma") << "2013-07-01" << "2013-07-01";
    QTest::newRow("week,last") << "week,last" << "Week of  through ";
    QTest::newRow("month,last") << "month,last" << "";
    QTest::newRow("quarter,last") << "quarter,last" << "1st quarter, ";
    QTest::newRow("half year,last") << "half year,last" << "1st half, ";
}

void tst_TemplateVariables::prettyInterval()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(Template::prettyInterval(value), expected);
}

void tst_TemplateVariables::splitQueries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("blank parts") << "SELECT 1; ;SELECT 2;\n" << QStringList{ "SELECT 1", "SELECT 2" };
    QTest::newRow("leading blank kept") << "SELECT 1; SELECT 2"
                                        << QStringList{ "SELECT 1", " SELECT 2" };
    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("substituted") << "SELECT '$(v)'" << QStringList{ "SELECT 'it''s'" };
    QTest::newRow("semicolon in a literal splits")
        << "SELECT 'a;b'" << QStringList{ "SELECT 'a", "b'" };
}

void tst_TemplateVariables::splitQueries()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    Template tpl(&model);
    tpl.addVariable("v", "it's");
    QCOMPARE(tpl.splitQueries(text), expected);
}

void tst_TemplateVariables::substituteElement()
{
    Template tpl(&model);
    tpl.addVariable("path", "/Sales?Group/");
    tpl.addVariable("id", "hosts");
    QDomDocument document;
    const QDomElement source = parseElement(
        "<source id=\"$id\" path=\"$path\"><!-- keep $id --><path>$path</path>"
        "<inner a=\"$(id)\">x $id y</inner></source>",
        &document);

    const QDomElement copy = tpl.substituteElement(source);
    QVERIFY(copy.parentNode().isNull());
    QCOMPARE(copy.ownerDocument(), tpl.copyDocument);
    QCOMPARE(copy.attribute("id"), QString("hosts"));
    QCOMPARE(copy.attribute("path"), QString("/Sales?Group/"));
    QCOMPARE(copy.firstChild().toComment().data(), QString(" keep $id "));
    QCOMPARE(copy.firstChildElement("path").text(), QString("/Sales?Group/"));
    QCOMPARE(copy.firstChildElement("inner").attribute("a"), QString("hosts"));
    QCOMPARE(copy.firstChildElement("inner").text(), QString("x hosts y"));
    // The original stays as written.
    QCOMPARE(source.attribute("id"), QString("$id"));
}

QTEST_MAIN(tst_TemplateVariables)
#include "tst_templatevariables.moc"
