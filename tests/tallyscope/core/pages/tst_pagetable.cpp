#include "pagetesting.h"

#include "progressstatus.h"
#include "taskfield.h"

#include <QtTest>

using CVReportView::Log;

namespace {

const QStringList samples = {
    "CREATE TABLE samples (n INTEGER, name TEXT, bytes REAL, ts INTEGER, secs REAL)",
    "INSERT INTO samples VALUES"
    " (1, 'a<b', 1500, 0, 59.9),"
    " (2, 'x & \"y\"', 2500000, 86400, 3661),"
    " (3, 'plain', 10, 1704067200, 90061),"
    " (4, 'four', 20, 1, 604800),"
    " (5, 'five', 30, 2, 0)",
};

// The cells of each body row, row by row.
QList<QStringList> bodyRows(const QGraphicsLayoutItem *item)
{
    auto *view = static_cast<const CVReportView::GraphicsWebView *>(item);
    QList<QStringList> rows;
    const QWebElementCollection found = view->page()->mainFrame()->findAllElements("tr");
    for (const QWebElement &row : found) {
        if (row.attribute("class") == "header")
            continue;
        QStringList cells;
        const QWebElementCollection tds = row.findAll("td");
        for (const QWebElement &td : tds)
            cells << td.toPlainText();
        rows << cells;
    }
    return rows;
}

QStringList rowClasses(const QGraphicsLayoutItem *item)
{
    auto *view = static_cast<const CVReportView::GraphicsWebView *>(item);
    QStringList classes;
    const QWebElementCollection found = view->page()->mainFrame()->findAllElements("tr");
    for (const QWebElement &row : found)
        classes << row.attribute("class");
    return classes;
}

QString column(const QString &type, const QString &field, const QString &more = QString())
{
    return "<column type=\"" + type + "\" field=\"" + field + "\" " + more + "/>";
}

} // namespace

class tst_PageTable : public QObject
{
    Q_OBJECT

private slots:
    void headerAndRows();
    void rowCount_data();
    void rowCount();
    void cells_data();
    void cells();
    void numbersTakeThePrefixOfTheColumnMaximum();
    void textFromDataIsEscaped();
    void noColumns();
    void scriptErrorsAreReportedByBothPasses();
    void failingQuery();
    void queryIsSubstitutedOnce();
    void taskRowIsMarkedWhenThereIsOne();
};

void tst_PageTable::headerAndRows()
{
    PageFixture fixture(samples);
    fixture.tpl.styleSheet = "td{color:#0000ff;}";
    QGraphicsLayoutItem *item = fixture.parse(
        "<table query=\"SELECT * FROM samples ORDER BY n\">"
        "<column header=\"&lt;i&gt;Name&lt;/i&gt;\" field=\"result[1]\" sortmark=\"TRUE\"/>"
        "<column header=\"Count\" field=\"result[0]\"/></table>");
    QVERIFY(item);
    QCOMPARE(shownElements(item, "th"), QStringList({ "Name", "Count" }));
    QCOMPARE(shownElements(item, "th i"), QStringList({ "Name" }));
    QCOMPARE(shownElements(item, "th.sortheader"), QStringList({ "Name" }));
    QCOMPARE(shownElements(item, "th.header"), QStringList({ "Count" }));
    QCOMPARE(rowClasses(item), QStringList({ "header", "odd", "even", "odd", "even", "odd" }));
    QCOMPARE(bodyRows(item).at(2), QStringList({ "plain", "3" }));
    auto *view = static_cast<CVReportView::GraphicsWebView *>(item);
    QCOMPARE(view->page()->mainFrame()->findFirstElement("td").styleProperty(
                 "color", QWebElement::ComputedStyle),
             QString("rgb(0, 0, 255)"));
    QCOMPARE(fixture.page->sourceLine(view), 0);
    QCOMPARE(fixture.texts(Log::Verbose),
             QStringList({ "Parse table...",
                           "Iterating over the query result to create table rows.",
                           "Done parsing table." }));
}

void tst_PageTable::rowCount_data()
{
    QTest::addColumn<QString>("rowcount");
    QTest::addColumn<int>("rows");
    QTest::newRow("2") << "2" << 2;
    QTest::newRow("0") << "0" << 5;
    QTest::newRow("abc") << "abc" << 5;
    QTest::newRow("65538") << "65538" << 2;
}

void tst_PageTable::rowCount()
{
    QFETCH(QString, rowcount);
    QFETCH(int, rows);
    PageFixture fixture(samples);
    QGraphicsLayoutItem *item = fixture.parse(
        "<table rowcount=\"" + rowcount + "\" query=\"SELECT * FROM samples ORDER BY n\">"
        + column("number", "result[2]", "unit=\"B\" precision=\"1\"") + "</table>");
    const QList<QStringList> body = bodyRows(item);
    QCOMPARE(body.size(), rows);
    // With two rows the maximum is 2.5 MB, as with all of them.
    QCOMPARE(body.first().first(), QString("1.5 kB"));
}

void tst_PageTable::cells_data()
{
    QTest::addColumn<QString>("columnXml");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("timestamp") << column("timestamp", "result[3]")
                               << QStringList{ "1970-01-01 00:00:00", "1970-01-02 00:00:00",
                                               "2024-01-01 00:00:00", "1970-01-01 00:00:01",
                                               "1970-01-01 00:00:02" };
    QTest::newRow("duration") << column("duration", "result[4]")
                              << QStringList{ "00:00:59", "01:01:01", "1 days, 01:01:01",
                                              "1 weeks, 00:00:00", "00:00:00" };
    QTest::newRow("Number is text") << column("Number", "result[2]")
                                    << QStringList{ "1500", "2500000", "10", "20", "30" };
    QTest::newRow("small numbers have no prefix")
        << column("number", "result[0] * 2", "unit=\"x\"")
        << QStringList{ "2 x", "4 x", "6 x", "8 x", "10 x" };
    QTest::newRow("negative numbers have no prefix")
        << column("number", "-result[2]", "unit=\"B\"")
        << QStringList{ "-1,500 B", "-2,500,000 B", "-10 B", "-20 B", "-30 B" };
    QTest::newRow("zero takes the column's prefix")
        << column("number", "result[0] == 5 ? 0 : 20000")
        << QStringList{ "20k", "20k", "20k", "20k", "0k" };
    QTest::newRow("base2") << column("base2", "result[0] * 1024", "unit=\"B\"")
                           << QStringList{ "1 kiB", "2 kiB", "3 kiB", "4 kiB", "5 kiB" };
    QTest::newRow("timestamp of a text") << column("timestamp", "'soon'")
                                         << QStringList{ "soon", "soon", "soon", "soon", "soon" };
}

void tst_PageTable::cells()
{
    QFETCH(QString, columnXml);
    QFETCH(QStringList, cells);
    PageFixture fixture(samples);
    const QList<QStringList> body = bodyRows(
        fixture.parse("<table query=\"SELECT * FROM samples ORDER BY n\">" + columnXml + "</table>"));
    QStringList shown;
    for (const QStringList &row : body)
        shown << row.first();
    QCOMPARE(shown, cells);
}

void tst_PageTable::numbersTakeThePrefixOfTheColumnMaximum()
{
    PageFixture fixture(samples);
    const QList<QStringList> body = bodyRows(fixture.parse(
        "<table query=\"SELECT * FROM samples WHERE n &lt;= 2 ORDER BY n\">"
        + column("number", "result[2]", "unit=\"B\" precision=\"1\"") + "</table>"));
    QCOMPARE(body, (QList<QStringList>{ { "1.5 kB" }, { "2,500 kB" } }));
}

void tst_PageTable::textFromDataIsEscaped()
{
    PageFixture fixture(samples);
    QGraphicsLayoutItem *item = fixture.parse(
        "<table query=\"SELECT * FROM samples WHERE n &lt;= 2 ORDER BY n\">"
        + column("", "result[1]") + "</table>");
    QCOMPARE(bodyRows(item), (QList<QStringList>{ { "a<b" }, { "x & \"y\"" } }));
    QVERIFY(shownHtml(item).contains("a&lt;b"));
    QCOMPARE(shownElements(item, "td b").size(), 0);
}

void tst_PageTable::noColumns()
{
    PageFixture fixture(samples);
    QGraphicsLayoutItem *item =
        fixture.parse("\n<table query=\"SELECT * FROM samples\"></table>");
    QCOMPARE(bodyRows(item).size(), 5);
    QCOMPARE(bodyRows(item).first(), QStringList());
    QCOMPARE(fixture.texts(Log::Error), QStringList{ "No columns defined, table will be empty." });
    QCOMPARE(fixture.messages.find("No columns defined, table will be empty.")->location.line(),
             qint64(2));
}

void tst_PageTable::scriptErrorsAreReportedByBothPasses()
{
    PageFixture fixture(samples);
    QGraphicsLayoutItem *item = fixture.parse(
        "<table query=\"SELECT * FROM samples WHERE n = 1\">" + column("", "result[1]")
        + column("number", "broken()") + "</table>");
    const QString error = "ReferenceError: Can't find variable: broken";
    QCOMPARE(fixture.texts(Log::Error),
             QStringList({ "Javascript error in row 1 column 2: " + error,
                           "Javascript error in row 1, column 2: " + error }));
    QVERIFY(fixture.messages.find("Javascript error in row 1, column 2: " + error)
                ->location.isNull());
    QCOMPARE(bodyRows(item), (QList<QStringList>{ { "a<b", error } }));
}

void tst_PageTable::failingQuery()
{
    PageFixture fixture;
    QGraphicsLayoutItem *item =
        fixture.parse("<table query=\"SELECT x FROM nowhere\">" + column("", "1") + "</table>");
    QVERIFY(item);
    QCOMPARE(bodyRows(item).size(), 0);
    QVERIFY(fixture.texts(Log::CriticalError).first().startsWith("Query error: no such table"));
}

// A value that holds a reference is data: the query shows it as it stands.
void tst_PageTable::queryIsSubstitutedOnce()
{
    PageFixture fixture;
    fixture.tpl.addVariable("a", "1");
    fixture.tpl.addVariable("b", "$a");
    QGraphicsLayoutItem *item =
        fixture.parse("<table query=\"SELECT '$b'\">" + column("", "result[0]") + "</table>");
    QCOMPARE(bodyRows(item), QList<QStringList>({ { "$a" } }));
}

void tst_PageTable::taskRowIsMarkedWhenThereIsOne()
{
    PageFixture fixture(samples);
    const QPersistentModelIndex task = fixture.model.addTask("table");
    QStringList statuses;
    connect(&fixture.model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &index) {
                if (index.column() == CV::TaskFieldStatus)
                    statuses << index.data().toString();
            });
    fixture.parse("<table query=\"SELECT 1\">" + column("", "1") + "</table>", task);
    QCOMPARE(statuses.mid(1, 2), QStringList({ fixture.model.startedText, fixture.model.doneText }));
    QCOMPARE(statuses.size(), 4);
}

QTEST_MAIN(tst_PageTable)
#include "tst_pagetable.moc"
