#include "pagetesting.h"

#include "cvbarchartgraphicsitem.h"

#include <QtTest>

using CVReportView::Log;

namespace {

QGraphicsGridLayout *grid(QGraphicsLayoutItem *item)
{
    return item && item->isLayout() ? static_cast<QGraphicsGridLayout *>(item) : nullptr;
}

} // namespace

class tst_PageGridLayout : public QObject
{
    Q_OBJECT

private slots:
    void alignment_data();
    void alignment();
    void sizePolicy_data();
    void sizePolicy();
    void gridSettings();
    void columnSettings();
    void laterColumnsOverride();
    void rowSettings();
    void spansMoveTheColumn();
    void spanBelowOne_data();
    void spanBelowOne();
    void itemWithoutOutputPlacesNothing();
    void cellOfSeveralItemsIsStacked();
    void rowAlignmentReachesItsItems();
    void unknownRowAlignmentIsReportedPerPlacedItem();
    void messages();
    void variablesInAttributes();
};

void tst_PageGridLayout::alignment_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("left, top") << "left, top" << int(Qt::AlignLeft | Qt::AlignTop)
                               << QStringList();
    QTest::newRow("left,,top") << "left,,top" << int(Qt::AlignLeft | Qt::AlignTop)
                               << QStringList();
    QTest::newRow("center") << "center" << int(Qt::AlignCenter) << QStringList();
    QTest::newRow("hcenter") << "hcenter" << int(Qt::AlignHCenter) << QStringList();
    QTest::newRow("Right,VCenter,bottom")
        << "Right,VCenter,bottom" << int(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom)
        << QStringList();
    QTest::newRow("middle") << "middle" << 0
                            << QStringList{ "Unknown alignment value \"middle\" in element "
                                            "column ignored." };
    QTest::newRow("middle,right") << "middle,right" << int(Qt::AlignRight)
                                  << QStringList{ "Unknown alignment value \"middle\" in element "
                                                  "column ignored." };
}

void tst_PageGridLayout::alignment()
{
    QFETCH(QString, value);
    QFETCH(int, flags);
    QFETCH(QStringList, errors);
    PageFixture fixture;
    const QDomElement column = fixture.element("\n<column/>");
    QCOMPARE(int(fixture.page->parseAlignment(value, column)), flags);
    QCOMPARE(fixture.texts(Log::Error), errors);
    for (const MessageLog::Message &message : fixture.messages.messages)
        QCOMPARE(message.location.line(), qint64(2));
}

void tst_PageGridLayout::sizePolicy_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("policy");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("Expanding and a blank") << "Expanding " << int(QSizePolicy::Expanding)
                                           << QStringList();
    QTest::newRow("fixed") << "fixed" << int(QSizePolicy::Fixed) << QStringList();
    QTest::newRow("minimum") << "minimum" << int(QSizePolicy::Minimum) << QStringList();
    QTest::newRow("maximum") << "maximum" << int(QSizePolicy::Maximum) << QStringList();
    QTest::newRow("preferred") << "preferred" << int(QSizePolicy::Preferred) << QStringList();
    QTest::newRow("MinimumExpanding") << "MinimumExpanding"
                                      << int(QSizePolicy::MinimumExpanding) << QStringList();
    QTest::newRow("ignored") << "ignored" << int(QSizePolicy::Ignored) << QStringList();
    QTest::newRow("grow") << "grow" << int(QSizePolicy::Preferred)
                          << QStringList{ "Unknown size policy value \"grow\" in element "
                                          "layoutitem ignored." };
}

void tst_PageGridLayout::sizePolicy()
{
    QFETCH(QString, value);
    QFETCH(int, policy);
    QFETCH(QStringList, errors);
    PageFixture fixture;
    QCOMPARE(int(fixture.page->parseSizePolicy(value, fixture.element("<layoutitem/>"))),
             policy);
    QCOMPARE(fixture.texts(Log::Error), errors);
}

void tst_PageGridLayout::gridSettings()
{
    PageFixture fixture;
    QGraphicsGridLayout *layout =
        grid(fixture.parse("<gridlayout spacing=\"4\" hspacing=\"7\"/>"));
    QVERIFY(layout);
    QCOMPARE(layout->verticalSpacing(), qreal(4));
    QCOMPARE(layout->horizontalSpacing(), qreal(7));
    QCOMPARE(layout->parentLayoutItem(), fixture.rootLayout());
    QGraphicsGridLayout *zero = grid(fixture.parse("<gridlayout vspacing=\"abc\"/>"));
    QCOMPARE(zero->verticalSpacing(), qreal(0));
}

void tst_PageGridLayout::columnSettings()
{
    PageFixture fixture;
    QGraphicsGridLayout *layout = grid(fixture.parse(
        "<gridlayout><columns>"
        "<column maxwidth=\"300\" minwidth=\"50\" prefwidth=\"120\" spacing=\"3\" stretch=\"2\""
        " align=\"right\"/>"
        "<column minwidth=\"10\" maxwidth=\"20\" fixedwidth=\"99\"/>"
        "</columns></gridlayout>"));
    QCOMPARE(layout->columnMaximumWidth(0), qreal(300));
    QCOMPARE(layout->columnMinimumWidth(0), qreal(50));
    QCOMPARE(layout->columnPreferredWidth(0), qreal(120));
    QCOMPARE(layout->columnSpacing(0), qreal(3));
    QCOMPARE(layout->columnStretchFactor(0), 2);
    QCOMPARE(layout->columnAlignment(0), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(layout->columnMinimumWidth(1), qreal(99));
    QCOMPARE(layout->columnMaximumWidth(1), qreal(99));
}

void tst_PageGridLayout::laterColumnsOverride()
{
    PageFixture fixture;
    QGraphicsGridLayout *layout = grid(fixture.parse(
        "<gridlayout><columns><column prefwidth=\"10\"/><column prefwidth=\"20\"/></columns>"
        "<columns><column prefwidth=\"30\"/></columns></gridlayout>"));
    QCOMPARE(layout->columnPreferredWidth(0), qreal(30));
    QCOMPARE(layout->columnPreferredWidth(1), qreal(20));
}

void tst_PageGridLayout::rowSettings()
{
    PageFixture fixture;
    QGraphicsGridLayout *layout = grid(fixture.parse(
        "<gridlayout><row minheight=\"5\" maxheight=\"500\" prefheight=\"50\" spacing=\"2\""
        " stretch=\"3\"/><row fixedheight=\"44\"/><row stretch=\"many\"/></gridlayout>"));
    QCOMPARE(layout->rowMinimumHeight(0), qreal(5));
    QCOMPARE(layout->rowMaximumHeight(0), qreal(500));
    QCOMPARE(layout->rowPreferredHeight(0), qreal(50));
    QCOMPARE(layout->rowSpacing(0), qreal(2));
    QCOMPARE(layout->rowStretchFactor(0), 3);
    QCOMPARE(layout->rowMinimumHeight(1), qreal(44));
    QCOMPARE(layout->rowMaximumHeight(1), qreal(44));
    QCOMPARE(layout->rowStretchFactor(2), 0);
}

void tst_PageGridLayout::spansMoveTheColumn()
{
    PageFixture fixture;
    QGraphicsGridLayout *layout = grid(fixture.parse(
        "<gridlayout><row>"
        "<layoutitem><h1>a</h1></layoutitem>"
        "<layoutitem colspan=\"2\" rowspan=\"2\"><h1>b</h1></layoutitem>"
        "<layoutitem><h1>c</h1></layoutitem>"
        "</row></gridlayout>"));
    QCOMPARE(shownText(layout->itemAt(0, 0)), QString("a"));
    QCOMPARE(shownText(layout->itemAt(0, 1)), QString("b"));
    QCOMPARE(layout->itemAt(0, 2), layout->itemAt(0, 1));
    QCOMPARE(layout->itemAt(1, 2), layout->itemAt(0, 1));
    QCOMPARE(shownText(layout->itemAt(0, 3)), QString("c"));
}

void tst_PageGridLayout::spanBelowOne_data()
{
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    QTest::newRow("rowspan 0") << "rowspan" << "0";
    QTest::newRow("colspan 0") << "colspan" << "0";
    QTest::newRow("colspan -2") << "colspan" << "-2";
    QTest::newRow("rowspan of no number") << "rowspan" << "two";
}

// The grid would refuse the cell, which then lay over the page's other content: it takes
// one row and one column instead, and the template hears of it.
void tst_PageGridLayout::spanBelowOne()
{
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    PageFixture fixture;
    QGraphicsGridLayout *layout = grid(fixture.parse(
        QStringLiteral("<gridlayout><row>\n<layoutitem %1=\"%2\"><h1>a</h1></layoutitem>"
                       "<layoutitem><h1>b</h1></layoutitem></row></gridlayout>")
            .arg(attribute, value)));
    QCOMPARE(layout->count(), 2);
    QCOMPARE(shownText(layout->itemAt(0, 0)), QString("a"));
    QCOMPARE(shownText(layout->itemAt(0, 1)), QString("b"));
    QCOMPARE(fixture.texts(Log::Error),
             QStringList{ QStringLiteral("Span %1=\"%2\" of element layoutitem is below 1 and "
                                         "is taken as 1.")
                              .arg(attribute, value) });
    for (const MessageLog::Message &message : fixture.messages.messages) {
        if (message.level == Log::Error)
            QCOMPARE(message.location.line(), qint64(2));
    }
    QVERIFY(fixture.texts(Log::Verbose)
                .contains("Adding item to layout, row: 0, col: 0, rowspan: 1, colspan: 1"));
}

void tst_PageGridLayout::itemWithoutOutputPlacesNothing()
{
    PageFixture fixture;
    QGraphicsGridLayout *layout = grid(fixture.parse(
        "<gridlayout><row><layoutitem><variable id=\"v\" value=\"1\"/></layoutitem>"
        "<layoutitem><h1>first</h1></layoutitem></row></gridlayout>"));
    QCOMPARE(layout->count(), 1);
    QCOMPARE(shownText(layout->itemAt(0, 0)), QString("first"));
    QCOMPARE(fixture.tpl.substituteVariables("$v"), QString("1"));
}

void tst_PageGridLayout::cellOfSeveralItemsIsStacked()
{
    PageFixture fixture;
    QGraphicsGridLayout *layout = grid(fixture.parse(
        "<gridlayout><row><layoutitem sizepolicy=\"fixed\" vsizepolicy=\"expanding\">"
        "<barchart/><barchart/></layoutitem>"
        "<layoutitem hsizepolicy=\"expanding\"><barchart/></layoutitem></row></gridlayout>"));
    QGraphicsGridLayout *stack = grid(layout->itemAt(0, 0));
    QVERIFY(stack);
    QCOMPARE(stack->parentLayoutItem(), layout);
    QCOMPARE(stack->rowCount(), 2);
    QVERIFY(chartOf<CVBarChartGraphicsItem>(stack->itemAt(1, 0)));
    QCOMPARE(stack->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(stack->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // A single item keeps the policy its parser gave it.
    QGraphicsLayoutItem *single = layout->itemAt(0, 1);
    QVERIFY(!single->isLayout());
    QCOMPARE(single->sizePolicy().horizontalPolicy(),
             CVBarChartGraphicsItem().sizePolicy().horizontalPolicy());
}

void tst_PageGridLayout::rowAlignmentReachesItsItems()
{
    PageFixture fixture;
    QGraphicsGridLayout *layout = grid(fixture.parse(
        "<gridlayout><row align=\"right\"><layoutitem><h1>a</h1></layoutitem></row>"
        "<row><layoutitem><h1>b</h1></layoutitem></row></gridlayout>"));
    QCOMPARE(layout->rowAlignment(0), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(layout->alignment(layout->itemAt(0, 0)), Qt::Alignment(Qt::AlignRight));
    QCOMPARE(layout->alignment(layout->itemAt(1, 0)), Qt::Alignment());
}

void tst_PageGridLayout::unknownRowAlignmentIsReportedPerPlacedItem()
{
    PageFixture fixture;
    fixture.parse("<gridlayout>\n<row align=\"middle\"><layoutitem><h1>a</h1></layoutitem>"
                  "<layoutitem><h1>b</h1></layoutitem>"
                  "<layoutitem><variable id=\"x\"/></layoutitem></row></gridlayout>");
    const QStringList errors = fixture.texts(Log::Error);
    QCOMPARE(errors.size(), 3);
    for (const MessageLog::Message &message : fixture.messages.messages) {
        if (message.level == Log::Error) {
            QCOMPARE(message.text,
                     QString("Unknown alignment value \"middle\" in element row ignored."));
            QCOMPARE(message.location.line(), qint64(2));
        }
    }
}

void tst_PageGridLayout::messages()
{
    PageFixture fixture;
    fixture.parse("<gridlayout>\n<columns><column/></columns>\n<row>\n"
                  "<layoutitem colspan=\"2\"><h1>a</h1></layoutitem></row></gridlayout>");
    QCOMPARE(fixture.texts(Log::Verbose),
             QStringList({ "Parsing grid layout...", "Parsing grid layout columns...",
                           "Done parsing columns", "Parsing grid layout row 0...",
                           "Parsing layoutitem 0 in row 0..",
                           "Adding item to layout, row: 0, col: 0, rowspan: 1, colspan: 2",
                           "Done parsing grid layout row" }));
    const MessageLog::Message *adding =
        fixture.messages.find("Adding item to layout, row: 0, col: 0, rowspan: 1, colspan: 2");
    QCOMPARE(adding->location.line(), qint64(4));
}

void tst_PageGridLayout::variablesInAttributes()
{
    PageFixture fixture;
    fixture.tpl.addVariable("w", "150");
    QGraphicsGridLayout *layout = grid(
        fixture.parse("<gridlayout><columns><column prefwidth=\"$w\"/></columns></gridlayout>"));
    QCOMPARE(layout->columnPreferredWidth(0), qreal(150));
}

QTEST_MAIN(tst_PageGridLayout)
#include "tst_pagegridlayout.moc"
