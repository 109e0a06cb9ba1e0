/*
 * Checks the query element. It runs its SQL, parses its children once per result row and stacks
 * what they place in a grid layout. A lone item is returned directly, and nothing is returned when
 * no row places anything. The tests cover per-row variables, several statements, nested queries
 * that use the outer row, size policy from the enclosing cell, errors, task rows and the result
 * array that scripts see.
 */
#include "pagetesting.h"

#include "cvbarchartgraphicsitem.h"
#include "progressstatus.h"
#include "taskfield.h"

#include <QtTest>

using CVReportView::Log;

namespace {

const QStringList ports = {
    "CREATE TABLE ports (id INTEGER, name TEXT, bytes INTEGER)",
    "INSERT INTO ports VALUES (1, 'eth0', 1500), (2, 'eth1', 2500), (3, 'wlan0', 700)",
    "CREATE TABLE hosts (port INTEGER, host TEXT)",
    "INSERT INTO hosts VALUES (1, 'alpha'), (1, 'beta'), (3, 'gamma')",
};

// Null and non-layout items give null; any layout is treated as a grid layout.
QGraphicsGridLayout *grid(QGraphicsLayoutItem *item)
{
    return item && item->isLayout() ? static_cast<QGraphicsGridLayout *>(item) : nullptr;
}

// The texts of a stack of text views, top to bottom.
QStringList stackTexts(QGraphicsGridLayout *stack)
{
    // A null stack gives an empty list, because the loop condition checks it before counting rows.
    QStringList texts;
    for (int row = 0; stack && row < stack->rowCount(); ++row)
        texts << shownText(stack->itemAt(row, 0));
    return texts;
}

} // namespace

class tst_PageQuery : public QObject
{
    Q_OBJECT

private slots:
    void childrenRepeatPerRow();
    void singleItemIsReturnedItself();
    void noRowsPlacesNothing();
    void variablesPerRow();
    void statementsFollowEachOther();
    void stackTakesTheCellPolicy();
    void nestedQuerySeesTheOuterRow();
    void failingStatementIsReported();
    void taskRowIsMarked();
    void resultHoldsTheRow();
};

// Three rows times two children give six stack rows, alternating heading and chart. The stack
// itself is placed in the root layout.
void tst_PageQuery::childrenRepeatPerRow()
{
    PageFixture fixture(ports);
    QGraphicsGridLayout *stack = grid(fixture.parse(
        "<query query=\"SELECT name FROM ports ORDER BY id\"><h1>heading</h1><barchart/></query>"));
    QVERIFY(stack);
    QCOMPARE(stack->rowCount(), 6);
    QCOMPARE(stack->parentLayoutItem(), fixture.rootLayout());
    for (int row = 0; row < 6; ++row) {
        if (row % 2 == 0)
            QCOMPARE(shownText(stack->itemAt(row, 0)), QString("heading"));
        else
            QVERIFY(chartOf<CVBarChartGraphicsItem>(stack->itemAt(row, 0)));
    }
}

// One row with a variable and a text places one item, which is returned as it is instead of inside
// a stack.
void tst_PageQuery::singleItemIsReturnedItself()
{
    PageFixture fixture(ports);
    QGraphicsLayoutItem *item =
        fixture.parse("<query query=\"SELECT name FROM ports WHERE id = 2\">"
                      "<variable id=\"n\" value=\"result[0]\"/><text>Port $n</text></query>");
    QVERIFY(item && !item->isLayout());
    QCOMPARE(shownText(item), QString("Port eth1"));
}

// Both an empty result and a missing query attribute return null and add nothing to the root
// layout.
void tst_PageQuery::noRowsPlacesNothing()
{
    PageFixture fixture(ports);
    QVERIFY(!fixture.parse("<query query=\"SELECT name FROM ports WHERE id > 9\"><h1>x</h1></query>"));
    QVERIFY(!fixture.parse("<query><h1>x</h1></query>"));
    QCOMPARE(fixture.rootLayout()->count(), 0);
}

// $column is replaced before evaluation, so every row reads result[1]. After the query the
// variable keeps the last row's value, wlan0.
void tst_PageQuery::variablesPerRow()
{
    PageFixture fixture(ports);
    fixture.tpl.addVariable("column", "1");
    QGraphicsGridLayout *stack = grid(fixture.parse(
        "<query query=\"SELECT id, name FROM ports ORDER BY id\">"
        "<variable id=\"name\" value=\"result[$column]\"/>"
        "<text>Name: $name</text></query>"));
    QCOMPARE(stackTexts(stack), QStringList({ "Name: eth0", "Name: eth1", "Name: wlan0" }));
    QCOMPARE(fixture.tpl.substituteVariables("$name"), QString("wlan0"));
    QVERIFY(fixture.messages.contains("Parsing query variable \"name\", value \"result[1]\"=\"eth1\"."));
}

// Statements split at the semicolon run in turn. One row from ports and three from hosts give four
// texts and two iteration messages.
void tst_PageQuery::statementsFollowEachOther()
{
    PageFixture fixture(ports);
    QGraphicsGridLayout *stack = grid(fixture.parse(
        "<query query=\"SELECT name FROM ports WHERE id = 3; SELECT host FROM hosts ORDER BY host\">"
        "<variable id=\"v\" value=\"result[0]\"/><text>$v</text></query>"));
    QCOMPARE(stackTexts(stack), QStringList({ "wlan0", "alpha", "beta", "gamma" }));
    QCOMPARE(fixture.texts(Log::Verbose).count("Iterating over query results..."), 2);
}

// The cell asks for expanding with a fixed horizontal policy, and the query's stack takes exactly
// that policy.
void tst_PageQuery::stackTakesTheCellPolicy()
{
    PageFixture fixture(ports);
    QGraphicsLayoutItem *layout = fixture.parse(
        "<gridlayout><row><layoutitem sizepolicy=\"expanding\" hsizepolicy=\"fixed\">"
        "<query query=\"SELECT name FROM ports\"><h1>x</h1></query>"
        "</layoutitem></row></gridlayout>");
    QGraphicsGridLayout *stack = grid(grid(layout)->itemAt(0, 0));
    QVERIFY(stack);
    QCOMPARE(stack->rowCount(), 3);
    QCOMPARE(stack->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(stack->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
}

// $(port) is replaced by each outer row's port. Port 1 has two hosts, so its inner query returns a
// stack. Port 2 has none and places nothing, and port 3 has one host, returned as a plain item.
// The loop below flattens both kinds.
void tst_PageQuery::nestedQuerySeesTheOuterRow()
{
    PageFixture fixture(ports);
    QGraphicsGridLayout *stack = grid(fixture.parse(
        "<query query=\"SELECT id, name FROM ports ORDER BY id\">"
        "<variable id=\"port\" value=\"result[0]\"/><variable id=\"name\" value=\"result[1]\"/>"
        "<query query=\"SELECT host FROM hosts WHERE port = $(port) ORDER BY host\">"
        "<variable id=\"host\" value=\"result[0]\"/><text>$name: $host</text></query>"
        "</query>"));
    QStringList texts;
    for (int row = 0; row < stack->rowCount(); ++row) {
        QGraphicsLayoutItem *item = stack->itemAt(row, 0);
        if (item->isLayout())
            texts << stackTexts(grid(item));
        else
            texts << shownText(item);
    }
    QCOMPARE(texts, QStringList({ "eth0: alpha", "eth0: beta", "wlan0: gamma" }));
}

void tst_PageQuery::failingStatementIsReported()
{
    PageFixture fixture(ports);
    QVERIFY(!fixture.parse("\n<query query=\"SELECT x FROM nowhere\"><h1>x</h1></query>"));
    const QStringList critical = fixture.texts(Log::CriticalError);
    QCOMPARE(critical.size(), 1);
    QVERIFY(critical.first().startsWith("Query error: no such table: nowhere"));
    const MessageLog::Message *message = fixture.messages.find(critical.first());
    QCOMPARE(message->location.line(), qint64(2));
}

void tst_PageQuery::taskRowIsMarked()
{
    PageFixture fixture(ports);
    const QPersistentModelIndex task = fixture.model.addTask("query");
    QStringList statuses;
    // Records, in order, every status text written to the task row.
    connect(&fixture.model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &index) {
                if (index.column() == CV::TaskFieldStatus)
                    statuses << index.data().toString();
            });
    fixture.parse("<query query=\"SELECT 1\"><h1>x</h1></query>", task);
    const QString started = fixture.model.startedText;
    const QString done = fixture.model.doneText;
    // The query marks its row, and the dispatcher marks it once more around it.
    QCOMPARE(statuses, QStringList({ started, started, done, done }));
}

// result holds the current row as an array. Its length is the column count, 3, and bytes stays
// numeric, so 1500 * 2 gives 3000.
void tst_PageQuery::resultHoldsTheRow()
{
    PageFixture fixture(ports);
    fixture.parse("<query query=\"SELECT id, name, bytes FROM ports WHERE id = 1\">"
                  "<debug value=\"result.length + ':' + result[1] + ':' + (result[2] * 2)\"/>"
                  "</query>");
    QVERIFY(fixture.messages.contains("Debug: 3:eth0:3000"));
}

QTEST_MAIN(tst_PageQuery)
#include "tst_pagequery.moc"
