#include "page.h"
#include "page_p.h"

#include "cvbarchartgraphicsitem.h"
#include "template.h"

#include <QScriptEngine>

namespace CVReportView {

using namespace PagePrivate;

QGraphicsLayoutItem *Page::parseBarChart(const QDomNode &element, const QPersistentModelIndex &,
                                         QGraphicsItem *parentItem)
{
    Template *tpl = pageTemplate;
    const int line = element.lineNumber();
    tpl->log(tr("Parse barchart..."), Log::Verbose, line, -1);
    const bool perColumn =
        attribute(tpl, element, "datasetpercolumn", QStringLiteral("false")).toLower()
        == QLatin1String("true");

    auto *chart = new CVBarChartGraphicsItem(parentItem);
    QStringList columnExpressions;
    QStringList titles;
    QStringList barExpressions;
    QList<CVBarChartGraphicsItem::Bar *> bars;
    QString labelExpression;
    QString unit;
    QString type;
    bool first = true;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("dataset")) {
            if (first) {
                type = attribute(tpl, child, "type");
                unit = attribute(tpl, child, "unit");
                first = false;
            }
            if (perColumn) {
                bars.append(new CVBarChartGraphicsItem::Bar(attribute(tpl, child, "header"),
                                                            chart));
                barExpressions.append(attribute(tpl, child, "field"));
            } else {
                columnExpressions.append(attribute(tpl, child, "field"));
                titles.append(attribute(tpl, child, "header"));
            }
        } else if (tag == QLatin1String("label")) {
            labelExpression = attribute(tpl, child, "field");
        }
    }
    chart->columnTitles = titles;
    applyChartStyle(chart);
    if (attribute(tpl, element, "stacked").toLower() == QLatin1String("true")) {
        chart->chartType = CVChartGraphicsItem::StackedBars;
        chart->scheduleGenerate();
    } else if (attribute(tpl, element, "orientation").toLower() == QLatin1String("vertical")) {
        chart->chartType = CVChartGraphicsItem::VerticalBars;
        chart->scheduleGenerate();
    }
    setLegendAndOrder(chart, attribute(tpl, element, "legendposition"));
    chart->update();
    chart->unitText = unit;
    chart->base2 = type == QLatin1String("base2");
    chart->update();
    chart->xHeader = attribute(tpl, element, "xheader");
    chart->maxLabel = attribute(tpl, element, "maxlabel", QStringLiteral("0")).toDouble();
    registerItem(chart, element);

    if (columnExpressions.isEmpty() && bars.isEmpty())
        return chart;

    runElementQueries(element, "query", tr("Query error: "),
                      tr("Iterating over the query result to create barchart."));
    const int limit = attribute(tpl, element, "rowcount", QStringLiteral("0")).toInt();
    QScriptEngine *engine = tpl->scriptEngine;
    auto valueOf = [&](const QString &expression, int r, int c) {
        return nonNegative(evaluateCell(expression, r, c, Log::Error, line));
    };

    int r = 0;
    if (!perColumn) {
        CVBarChartGraphicsItem::Bar *others = nullptr;
        while (nextResultRow()) {
            CVBarChartGraphicsItem::Bar *bar;
            if (limit >= 1 && r >= limit) {
                if (!others)
                    others = new CVBarChartGraphicsItem::Bar(tr("Others"), chart);
                bar = others;
            } else {
                bar = new CVBarChartGraphicsItem::Bar(
                    evaluate(engine, labelExpression).toString(), chart);
            }
            for (int c = 0; c < columnExpressions.size(); ++c) {
                const double v = valueOf(columnExpressions.at(c), r, c);
                bar->setValue(c, bar->valueAt(c) + v);
            }
            ++r;
        }
    } else {
        QStringList rowTitles;
        while (nextResultRow()) {
            if (limit < 1 || r < limit)
                rowTitles.append(evaluate(engine, labelExpression).toString());
            else if (r == limit)
                rowTitles.append(tr("Others"));
            for (int d = 0; d < bars.size(); ++d) {
                const double v = valueOf(barExpressions.at(d), r, d);
                if (limit >= 1 && r > limit)
                    bars.at(d)->setValue(limit, bars.at(d)->valueAt(limit) + v);
                else
                    bars.at(d)->setValue(r, v);
            }
            ++r;
        }
        chart->columnTitles = rowTitles;
    }
    tpl->log(tr("Done parsing barchart."), Log::Verbose, line, -1);
    return chart;
}

} // namespace CVReportView
