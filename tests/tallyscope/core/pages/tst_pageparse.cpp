/*
 * Parses page markup through the page fixture and checks what the page engine produces. It covers
 * which elements become rows of the root grid layout, and how header, footer, margins and hide
 * flags shape the page geometry. It also covers how variables, scripts and debug elements are
 * evaluated. Messages are checked by text, level and source location, and task rows in the
 * fixture's model by their status, progress and time columns. Each test builds its own fixture, so
 * tests share no state.
 */
#include "pagetesting.h"

#include "cvbarchartgraphicsitem.h"
#include "progressstatus.h"
#include "taskfield.h"

#include <QGraphicsRectItem>
#include <QtTest>

using CVReportView::GraphicsWebView;
using CVReportView::Log;

namespace {

// Reads another column of the same task row as text through the edit role, so a task's status can
// be compared with the model's started or done text.
QString field(const QPersistentModelIndex &task, int column)
{
    return task.sibling(task.row(), column).data(Qt::EditRole).toString();
}

// Reads the progress column of a task row as a ProgressStatus, so the whole status is compared in
// one step.
CV::ProgressStatus progress(const QPersistentModelIndex &task)
{
    return task.sibling(task.row(), CV::TaskFieldProgress)
        .data(Qt::EditRole)
        .value<CV::ProgressStatus>();
}

// Header and footer text views whose height the style sheet fixes.
const char fixedHeights[] = "body{margin:0;}";

} // namespace

class tst_PageParse : public QObject
{
    Q_OBJECT

private slots:
    void elementsTakeOneRowEach();
    void computingElementsTakeNoRow();
    void tags_data();
    void tags();
    void pageMessagesAndTaskRow();
    void elementTaskRowIsMarked();
    void headerAndFooterTakeTheirHeights();
    void hiddenHeader_data();
    void hiddenHeader();
    void pageMarginsKeepTheBookOnes();
    void scriptErrorIsPlacedAtItsLine();
    void variableIsEvaluated();
    void variableErrorBecomesItsValue();
    void debugEvaluatesThenSubstitutes();
    void abortedRunStopsTheElements();
    void inlineSourceGoesToTheTemplate();
};

// Each placeable element adds one row in the single column of the root grid, in document order:
// the heading, the text and the bar chart fill rows 0, 1 and 2.
void tst_PageParse::elementsTakeOneRowEach()
{
    PageFixture fixture;
    fixture.parsePage("<page><h1>Title</h1><text>Body</text>"
                      "<barchart><dataset field=\"1\"/></barchart></page>");
    QGraphicsGridLayout *grid = fixture.rootLayout();
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->columnCount(), 1);
    QCOMPARE(shownText(grid->itemAt(0, 0)), QString("Title"));
    QCOMPARE(shownText(grid->itemAt(1, 0)), QString("Body"));
    QVERIFY(chartOf<CVBarChartGraphicsItem>(grid->itemAt(2, 0)));
}

// None of these elements adds an item to the root layout. The debug value reads a name declared by
// the javascript element, so both run in one script context. The variable evaluates 'x' + 1 to
// "x1".
void tst_PageParse::computingElementsTakeNoRow()
{
    PageFixture fixture;
    fixture.parsePage("<page><variable id=\"v\" value=\"'x' + 1\"/>"
                      "<javascript>var counted = 5;</javascript>"
                      "<debug value=\"counted\"/></page>");
    QCOMPARE(fixture.rootLayout()->count(), 0);
    QCOMPARE(fixture.tpl.substituteVariables("$v"), QString("x1"));
    QVERIFY(fixture.messages.contains("Debug: 5"));
}

// Tag names match regardless of case, and h0 counts as a heading while h10 does not. The warning
// for an unknown tag names it in lower case, as "picture" shows.
void tst_PageParse::tags_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QString>("message");
    QTest::newRow("Text") << "<Text>hello</Text>" << true << QString();
    QTest::newRow("TABLE") << "<TABLE><column field=\"1\"/></TABLE>" << true << QString();
    QTest::newRow("h0") << "<h0>zero</h0>" << true << QString();
    QTest::newRow("h10") << "<h10>ten</h10>" << false << "Ignoring unknown element tag: h10";
    QTest::newRow("Picture") << "<Picture/>" << false << "Ignoring unknown element tag: picture";
}

void tst_PageParse::tags()
{
    QFETCH(QString, xml);
    QFETCH(bool, placed);
    QFETCH(QString, message);
    PageFixture fixture;
    QCOMPARE(fixture.parse("\n\n" + xml) != nullptr, placed);
    if (!message.isEmpty()) {
        const MessageLog::Message *found = fixture.messages.find(message);
        QVERIFY(found);
        QCOMPARE(found->level, Log::Verbose);
        QCOMPARE(found->location.line(), qint64(3));
        // The expected column comes from QDomDocument parsing the same text, so the test does not
        // hard-code how columns are counted.
        QDomDocument document;
        document.setContent("\n\n" + xml);
        QCOMPARE(found->location.column(), qint64(document.documentElement().columnNumber()));
    }
}

void tst_PageParse::pageMessagesAndTaskRow()
{
    PageFixture fixture;
    const QPersistentModelIndex task = fixture.model.addTask("Page 1");
    fixture.parsePage("\n<page><text>a</text></page>", task);
    QCOMPARE(fixture.texts(Log::Verbose), QStringList({ "Start parsing page...",
                                                        "Done parsing page.", "Layout page...",
                                                        "Page layout done." }));
    for (const MessageLog::Message &message : fixture.messages.messages) {
        QCOMPARE(message.location.line(), qint64(2));
        QCOMPARE(message.location.column(), qint64(-1));
    }
    QCOMPARE(field(task, CV::TaskFieldStatus), fixture.model.doneText);
    QCOMPARE(progress(task), (CV::ProgressStatus{ 0, 1, 1 }));
}

void tst_PageParse::elementTaskRowIsMarked()
{
    PageFixture fixture;
    const QPersistentModelIndex task = fixture.model.addTask("barchart");
    QStringList statuses;
    // Collects, in order, each status text written to the task row, to show the row is marked
    // started before done.
    connect(&fixture.model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &index) {
                if (index.column() == CV::TaskFieldStatus)
                    statuses << index.data().toString();
            });
    fixture.parse("<barchart/>", task);
    QCOMPARE(statuses, QStringList({ fixture.model.startedText, fixture.model.doneText }));
    QCOMPARE(progress(task), (CV::ProgressStatus{ 0, 1, 1 }));
    QVERIFY(task.sibling(task.row(), CV::TaskFieldTime).data(Qt::EditRole).isValid());
}

// The 520 by 720 scene with 10 on every side leaves 500 by 700. The 40 high header takes y 10 to
// 50 and the 20 high footer takes y 690 to 710. That leaves the root at 10, 50 with size 500 by
// 700 - 40 - 20 = 640.
void tst_PageParse::headerAndFooterTakeTheirHeights()
{
    PageFixture fixture;
    fixture.page->setSceneRect(0, 0, 520, 720);
    fixture.page->setMargins(10, 10, 10, 10);
    fixture.tpl.styleSheet = fixedHeights;
    fixture.tpl.addVariable("who", "ops");
    fixture.tpl.pageHeaderText = "<div style=\"height:40px\">by $who</div>";
    fixture.tpl.pageHeaderLine = 4;
    fixture.tpl.pageFooterText = "<div style=\"height:20px\">foot</div>";
    fixture.tpl.pageFooterLine = 6;
    fixture.parsePage("<page/>");

    QCOMPARE(fixture.page->root()->geometry(), QRectF(10, 50, 500, 640));
    QList<GraphicsWebView *> views;
    // Header and footer are told apart by their y position, not by the order items() returns them
    // in.
    for (QGraphicsItem *item : fixture.page->items()) {
        if (auto *view = qobject_cast<GraphicsWebView *>(item->toGraphicsObject()))
            views.prepend(view);
    }
    QCOMPARE(views.size(), 2);
    GraphicsWebView *header = views.at(0)->pos().y() < views.at(1)->pos().y() ? views.at(0)
                                                                              : views.at(1);
    GraphicsWebView *footer = header == views.at(0) ? views.at(1) : views.at(0);
    auto *headerFrame = static_cast<QGraphicsRectItem *>(header->parentItem());
    auto *footerFrame = static_cast<QGraphicsRectItem *>(footer->parentItem());
    QCOMPARE(headerFrame->rect(), QRectF(10, 10, 500, 40));
    QCOMPARE(footerFrame->rect(), QRectF(10, 690, 500, 20));
    QCOMPARE(header->pos(), QPointF(10, 10));
    QCOMPARE(footer->pos(), QPointF(10, 690));
    QCOMPARE(headerFrame->pen().style(), Qt::NoPen);
    QVERIFY(headerFrame->flags() & QGraphicsItem::ItemClipsChildrenToShape);
    QCOMPARE(shownText(header), QString("by ops"));
    // These source lines come from pageHeaderLine and pageFooterLine set above.
    QCOMPARE(fixture.page->sourceLine(header), 4);
    QCOMPARE(fixture.page->sourceLine(footer), 6);
}

// The fixture's page puts the root at x 0 with width 600 and 800 in all, so header and footer
// leave top 40 and height 800 - 40 - 20 = 740. Hiding the header gives 0 and 780, hiding the
// footer 40 and 760, and hiding both 0 and 800. Only lower-case "true" hides; "TRUE" does not, and
// $hide is substituted to "true" first.
void tst_PageParse::hiddenHeader_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<qreal>("top");
    QTest::addColumn<qreal>("height");
    QTest::newRow("shown") << "" << qreal(40) << qreal(740);
    QTest::newRow("hideheader TRUE") << "hideheader=\"TRUE\"" << qreal(40) << qreal(740);
    QTest::newRow("hideheader true") << "hideheader=\"true\"" << qreal(0) << qreal(780);
    QTest::newRow("hidefooter true") << "hidefooter=\"true\"" << qreal(40) << qreal(760);
    QTest::newRow("both hidden") << "hideheader=\"true\" hidefooter=\"true\"" << qreal(0)
                                 << qreal(800);
    QTest::newRow("hideheader $hide") << "hideheader=\"$hide\"" << qreal(0) << qreal(780);
}

void tst_PageParse::hiddenHeader()
{
    QFETCH(QString, attributes);
    QFETCH(qreal, top);
    QFETCH(qreal, height);
    PageFixture fixture;
    fixture.tpl.styleSheet = fixedHeights;
    fixture.tpl.pageHeaderText = "<div style=\"height:40px\">head</div>";
    fixture.tpl.pageFooterText = "<div style=\"height:20px\">foot</div>";
    fixture.tpl.addVariable("hide", "true");
    fixture.parsePage("<page " + attributes + "/>");
    QCOMPARE(fixture.page->root()->geometry(), QRectF(0, top, 600, height));
}

// Margins are read back in left, right, top, bottom order. A margins attribute on the page changes
// only the top margin, to the value checked below, while left 5, right 6 and bottom 8 stay.
void tst_PageParse::pageMarginsKeepTheBookOnes()
{
    PageFixture fixture;
    fixture.page->setMargins(5, 6, 7, 8);
    fixture.parsePage("<page margins=\"10\"/>");
    qreal left, right, top, bottom;
    fixture.page->margins(&left, &right, &top, &bottom);
    QCOMPARE(left, qreal(5));
    QCOMPARE(right, qreal(6));
    QVERIFY(qAbs(top - 28.3465058) < 1e-9);
    QCOMPARE(bottom, qreal(8));
}

void tst_PageParse::scriptErrorIsPlacedAtItsLine()
{
    PageFixture fixture;
    fixture.parse(QString(19, '\n') + "<javascript>var a = 1;\nvar b = 2;\nundefinedThing();\n"
                                       "var c = 3;</javascript>");
    const QStringList errors = fixture.texts(Log::Error);
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors.first().startsWith("Javascript error: ReferenceError"));
    const MessageLog::Message *message = fixture.messages.find(errors.first());
    QCOMPARE(message->location.line(), qint64(22));
    QCOMPARE(message->location.column(), qint64(0));
}

// $base is replaced first, giving "1+1", which javascript then evaluates to "2". The log message
// records both stages.
void tst_PageParse::variableIsEvaluated()
{
    PageFixture fixture;
    fixture.tpl.addVariable("base", "1");
    fixture.parse("<variable id=\"two\" value=\"$base+1\"/>");
    QCOMPARE(fixture.tpl.substituteVariables("$two"), QString("2"));
    QVERIFY(fixture.messages.contains(
        "Parsing variable \"two\", value (variable substitution): \"1+1\", value (javascript "
        "evaluation): \"2\"."));
}

// A failing evaluation still defines the variable, with the error text as its value.
void tst_PageParse::variableErrorBecomesItsValue()
{
    PageFixture fixture;
    fixture.parse("<variable id=\"bad\" value=\"nothing.here\"/>");
    QCOMPARE(fixture.tpl.substituteVariables("$bad"),
             QString("ReferenceError: Can't find variable: nothing"));
}

// The value is evaluated first, joining '$' and 'x' into "$x", and only that result is
// substituted, giving 42.
void tst_PageParse::debugEvaluatesThenSubstitutes()
{
    PageFixture fixture;
    fixture.tpl.addVariable("x", "42");
    fixture.parse("<debug value=\"'$' + 'x'\"/>");
    QVERIFY(fixture.messages.contains("Debug: 42"));
}

// The handler clears the template's running flag when the debug message arrives, so the second
// heading is never placed. The root still gets 800 minus the 20 high footer, 780, and the task is
// still marked done.
void tst_PageParse::abortedRunStopsTheElements()
{
    PageFixture fixture;
    fixture.tpl.styleSheet = fixedHeights;
    fixture.tpl.pageFooterText = "<div style=\"height:20px\">foot</div>";
    connect(&fixture.tpl, &CVReportView::Template::message, this, [&](const QString &text) {
        if (text == "Debug: stop")
            fixture.tpl.running = false;
    });
    const QPersistentModelIndex task = fixture.model.addTask("Page 1");
    fixture.parsePage("<page><h1>one</h1><debug value=\"'stop'\"/><h1>two</h1></page>", task);
    QCOMPARE(fixture.rootLayout()->count(), 1);
    QCOMPARE(fixture.page->root()->geometry().height(), qreal(780));
    QCOMPARE(field(task, CV::TaskFieldStatus), fixture.model.doneText);
}

// A source element inside a page places nothing and, lacking a server, logs that none was given.
void tst_PageParse::inlineSourceGoesToTheTemplate()
{
    PageFixture fixture;
    QVERIFY(!fixture.parse("<source id=\"s\" type=\"list\"/>"));
    QVERIFY(fixture.messages.mentions("No server specified for inline source"));
}

QTEST_MAIN(tst_PageParse)
#include "tst_pageparse.moc"
