#include "pagetesting.h"

#include "cvbarchartgraphicsitem.h"

#include <QtTest>

using CVReportView::Log;
using CVReportView::Page;

namespace {

QPen pen(const QColor &color, Qt::PenStyle style)
{
    return QPen(QBrush(color), 1, style, Qt::SquareCap, Qt::BevelJoin);
}

} // namespace

class tst_PageStyle : public QObject
{
    Q_OBJECT

private slots:
    void withoutStyleSheet();
    void labelStyleReachesTheLegend();
    void fontWeight_data();
    void fontWeight();
    void fontSize_data();
    void fontSize();
    void fontFamilyTakesTheFirstEntry();
    void penStyle_data();
    void penStyle();
    void legendWithoutBackgroundAndFrame();
    void chartArea();
    void styleProperties_data();
    void styleProperties();
    void scriptNumber_data();
    void scriptNumber();
    void scriptErrorIsLogged();
};

void tst_PageStyle::withoutStyleSheet()
{
    PageFixture fixture;
    CVBarChartGraphicsItem chart;
    fixture.page->applyChartStyle(&chart);
    const QFont pageFont = fixture.page->font();
    const QColor grey(170, 170, 170);
    QCOMPARE(chart.titleFont, pageFont);
    QCOMPARE(chart.labelFont, pageFont);
    QCOMPARE(chart.legendFont, pageFont);
    QCOMPARE(chart.titleColor, QColor(Qt::black));
    QCOMPARE(chart.labelColor, QColor(Qt::black));
    QCOMPARE(chart.legendTextColor, QColor(Qt::black));
    QCOMPARE(chart.legendBorderPen, pen(grey, Qt::SolidLine));
    QCOMPARE(chart.legendBackground, QBrush(QColor(227, 229, 231)));
    QCOMPARE(chart.oddBackground, QBrush(QColor(232, 235, 238)));
    QCOMPARE(chart.evenBackground, QBrush(QColor(227, 229, 231)));
    QCOMPARE(chart.gridPen, pen(grey, Qt::SolidLine));
    QCOMPARE(chart.axisPen, pen(Qt::black, Qt::SolidLine));
    QCOMPARE(chart.subtickPen, pen(grey, Qt::DashLine));
}

void tst_PageStyle::labelStyleReachesTheLegend()
{
    PageFixture fixture;
    fixture.tpl.styleSheet = "chartlabel{font-size:9pt;color:navy}";
    CVBarChartGraphicsItem chart;
    fixture.page->applyChartStyle(&chart);
    QCOMPARE(chart.labelFont.pointSize(), 9);
    QCOMPARE(chart.legendFont.pointSize(), 9);
    QCOMPARE(chart.labelColor, QColor("navy"));
    QCOMPARE(chart.legendTextColor, QColor("navy"));
    QCOMPARE(chart.titleFont, fixture.page->font());
}

void tst_PageStyle::fontWeight_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<int>("weight");
    QTest::newRow("600") << "chartheader{font-weight:600}" << 50;
    QTest::newRow("bold") << "chartheader{font-weight:bold}" << 75;
    QTest::newRow("Bold") << "chartheader{font-weight:Bold}" << 50;
}

void tst_PageStyle::fontWeight()
{
    QFETCH(QString, styleSheet);
    QFETCH(int, weight);
    PageFixture fixture;
    fixture.tpl.styleSheet = styleSheet;
    CVBarChartGraphicsItem chart;
    fixture.page->applyChartStyle(&chart);
    QCOMPARE(chart.titleFont.weight(), weight);
}

void tst_PageStyle::fontSize_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("pixelSize");
    QFont font;
    QTest::newRow("14 without unit") << "14" << font.pointSize() << -1;
    QTest::newRow("14px") << "14px" << -1 << 14;
    QTest::newRow("11pt") << "11pt" << 11 << -1;
}

void tst_PageStyle::fontSize()
{
    QFETCH(QString, value);
    QFETCH(int, pointSize);
    QFETCH(int, pixelSize);
    QFont font;
    QColor color;
    Page::parseFontStyle({ { "font-size", value } }, font, color);
    QCOMPARE(font.pointSize(), pointSize);
    QCOMPARE(font.pixelSize(), pixelSize);
}

void tst_PageStyle::fontFamilyTakesTheFirstEntry()
{
    PageFixture fixture;
    fixture.tpl.styleSheet = "chartheader{font-family:'DejaVuSerif',serif;color:#102030}";
    CVBarChartGraphicsItem chart;
    fixture.page->applyChartStyle(&chart);
    QCOMPARE(chart.titleFont.family(), QString("DejaVuSerif"));
    QCOMPARE(chart.titleColor, QColor(0x10, 0x20, 0x30));
}

void tst_PageStyle::penStyle_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("style");
    QTest::newRow("none") << "none" << int(Qt::NoPen);
    QTest::newRow("solid") << "solid" << int(Qt::SolidLine);
    QTest::newRow("dashed") << "dashed" << int(Qt::DashLine);
    QTest::newRow("dotted") << "dotted" << int(Qt::DotLine);
    QTest::newRow("Dashed") << "Dashed" << int(Qt::NoPen);
    QTest::newRow("wavy") << "wavy" << int(Qt::NoPen);
}

void tst_PageStyle::penStyle()
{
    QFETCH(QString, word);
    QFETCH(int, style);
    QCOMPARE(int(Page::parsePenStyle(word)), style);
    PageFixture fixture;
    fixture.tpl.styleSheet = "chart{grid-style:" + word + "}";
    CVBarChartGraphicsItem chart;
    fixture.page->applyChartStyle(&chart);
    QCOMPARE(int(chart.gridPen.style()), style);
}

void tst_PageStyle::legendWithoutBackgroundAndFrame()
{
    PageFixture fixture;
    fixture.tpl.styleSheet = "chartlegend{background-color:none;border-style:none;color:red}";
    CVBarChartGraphicsItem chart;
    fixture.page->applyChartStyle(&chart);
    QCOMPARE(chart.legendBackground.style(), Qt::NoBrush);
    QCOMPARE(chart.legendBorderPen.style(), Qt::NoPen);
    QCOMPARE(chart.legendTextColor, QColor(Qt::red));
    QCOMPARE(chart.labelColor, QColor(Qt::black));
}

void tst_PageStyle::chartArea()
{
    PageFixture fixture;
    fixture.tpl.styleSheet =
        "chartlegend{border-color:#00ff00;background-color:#0000ff}"
        "chart{odd-background-color:none;even-background-color:#ffffff;grid-color:red;"
        "axis-style:dotted;axis-color:blue;subtick-style:solid;subtick-color:green}";
    CVBarChartGraphicsItem chart;
    fixture.page->applyChartStyle(&chart);
    QCOMPARE(chart.legendBorderPen.color(), QColor(0, 255, 0));
    QCOMPARE(chart.legendBackground, QBrush(QColor(0, 0, 255)));
    QCOMPARE(chart.oddBackground.style(), Qt::NoBrush);
    QCOMPARE(chart.evenBackground, QBrush(Qt::white));
    QCOMPARE(chart.gridPen, pen(Qt::red, Qt::SolidLine));
    QCOMPARE(chart.axisPen, pen(Qt::blue, Qt::DotLine));
    QCOMPARE(chart.subtickPen, pen(QColor("green"), Qt::SolidLine));
}

void tst_PageStyle::styleProperties_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("selector");
    QTest::addColumn<Page::StyleProperties>("properties");
    QTest::newRow("declarations in order")
        << "p{color:red}chart{grid-style:solid;;grid-color:red;grid-style:dotted;}" << "chart"
        << Page::StyleProperties{ { "grid-style", "solid" },
                                  { "grid-color", "red" },
                                  { "grid-style", "dotted" } };
    QTest::newRow("two colons dropped")
        << "chart{a:b:c;grid-color:red;nocolon}" << "chart"
        << Page::StyleProperties{ { "grid-color", "red" } };
    QTest::newRow("first block only")
        << "chartheader{color:red}chartheader{color:blue}" << "chartheader"
        << Page::StyleProperties{ { "color", "red" } };
    QTest::newRow("prefix ignored") << ".mychart{color:red}" << "chart"
                                    << Page::StyleProperties{ { "color", "red" } };
    QTest::newRow("missing") << "p{color:red}" << "chartlegend" << Page::StyleProperties();
}

void tst_PageStyle::styleProperties()
{
    QFETCH(QString, styleSheet);
    QFETCH(QString, selector);
    QFETCH(Page::StyleProperties, properties);
    PageFixture fixture;
    fixture.tpl.styleSheet = styleSheet;
    QCOMPARE(fixture.page->styleProperties(selector), properties);
}

void tst_PageStyle::scriptNumber_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<double>("number");
    QTest::newRow("-3") << "-3" << 0.0;
    QTest::newRow("2.5") << "2.5" << 2.5;
    QTest::newRow("string") << "'12'" << 0.0;
    QTest::newRow("object") << "({})" << 0.0;
    QTest::newRow("column value") << "result[0]" << 7.0;
}

void tst_PageStyle::scriptNumber()
{
    QFETCH(QString, script);
    QFETCH(double, number);
    PageFixture fixture({ "CREATE TABLE t (v INTEGER)", "INSERT INTO t VALUES (7)" });
    fixture.tpl.executeQuery("SELECT v FROM t", "", QSourceLocation());
    QVERIFY(fixture.tpl.database->next());
    fixture.page->setResultRow(fixture.tpl.database->record());
    QCOMPARE(fixture.page->scriptNumber(fixture.tpl.scriptEngine->evaluate(script), 3), number);
    QCOMPARE(fixture.texts(Log::Error), QStringList());
}

void tst_PageStyle::scriptErrorIsLogged()
{
    PageFixture fixture;
    QScriptValue error = fixture.tpl.scriptEngine->evaluate("missing + 1");
    QCOMPARE(fixture.page->scriptNumber(error, 14), 0.0);
    QCOMPARE(fixture.texts(Log::Error),
             QStringList{ "Javascript error: ReferenceError: Can't find variable: missing" });
    QCOMPARE(fixture.messages.messages.first().location.line(), qint64(14));
    QCOMPARE(fixture.messages.messages.first().location.column(), qint64(-1));
}

QTEST_MAIN(tst_PageStyle)
#include "tst_pagestyle.moc"
