/*
 * Builds a stacked percentage bar chart from the element's query result, with one bar per dataset
 * child and one column per result row. The result is read in two passes: the first collects column
 * titles and each dataset's total over all rows, and the second sets each value as a percentage of
 * its dataset's total. With a rowcount limit, rows past the limit are summed into a single Others
 * column.
 */
#include "page.h"
#include "page_p.h"

#include "cvbarchartgraphicsitem.h"
#include "template.h"

#include <QScriptEngine>
#include <QVector>

namespace CVReportView {

using namespace PagePrivate;

QGraphicsLayoutItem *Page::parsePercentBarChart(const QDomNode &element,
                                                const QPersistentModelIndex &,
                                                QGraphicsItem *parentItem)
{
    Template *tpl = pageTemplate;
    const int line = element.lineNumber();
    tpl->log(tr("Parse percentbarchart..."), Log::Verbose, line, -1);

    auto *chart = newChart<CVBarChartGraphicsItem>(this, element, parentItem);
    chart->chartType = CVChartGraphicsItem::StackedBars;
    chart->scheduleGenerate();
    setLegendAndOrder(chart, attribute(tpl, element, "legendposition"));
    chart->unitText = QStringLiteral("%");
    chart->base2 = false;

    QList<CVBarChartGraphicsItem::Bar *> bars;
    QStringList expressions;
    QString titleExpression;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("dataset")) {
            bars.append(new CVBarChartGraphicsItem::Bar(attribute(tpl, child, "header"), chart));
            expressions.append(attribute(tpl, child, "field"));
        } else if (tag == QLatin1String("label")) {
            titleExpression = attribute(tpl, child, "field");
        }
    }
    // Without any dataset the chart is returned empty and no query runs.
    if (bars.isEmpty())
        return chart;

    runElementQueries(element, "query", tr("Query error: "),
                      tr("Iterating over the query result to create percentbarchart."));
    // A missing, zero or negative rowcount means no limit.
    const int limit = attribute(tpl, element, "rowcount", QStringLiteral("0")).toInt();
    const bool limited = limit >= 1;
    QScriptEngine *engine = tpl->scriptEngine;

    // Both passes report a failing expression; only the first counts it as an error.
    auto valueOf = [&](int j, int r, Log::LogLevel level) {
        return nonNegative(evaluateCell(expressions.at(j), r, j, level, line));
    };

    QStringList titles;
    QVector<double> totals(bars.size(), 0.0);
    // With a limit of 3, rows 0 to 2 get their evaluated titles, row 3 gets "Others" and later
    // rows add no title; the totals still include every row.
    for (int r = 0; nextResultRow(); ++r) {
        if (!limited || r < limit)
            titles.append(evaluate(engine, titleExpression).toString());
        else if (r == limit)
            titles.append(tr("Others"));
        for (int j = 0; j < bars.size(); ++j)
            totals[j] += valueOf(j, r, Log::Error);
    }
    chart->columnTitles = titles;

    QVector<double> beyondLimit(bars.size(), 0.0);
    bool anyBeyond = false;
    int r = 0;
    // The second pass restarts at the first result row and counts the rows again from 0.
    for (bool more = firstResultRow(); more; more = nextResultRow(), ++r) {
        for (int j = 0; j < bars.size(); ++j) {
            const double v = valueOf(j, r, Log::Verbose);
            if (!limited || r < limit) {
                // A value of 25 in a dataset totalling 200 becomes 12.5.
                bars.at(j)->setValue(r, v / totals.at(j) * 100);
            } else {
                beyondLimit[j] += v;
                anyBeyond = true;
            }
        }
    }
    // The summed rows fill column index limit, which matches the "Others" title added in the first
    // pass.
    if (limited && anyBeyond) {
        for (int j = 0; j < bars.size(); ++j)
            bars.at(j)->setValue(limit, beyondLimit.at(j) / totals.at(j) * 100);
    }
    tpl->log(tr("Done parsing percentbarchart."), Log::Verbose, line, -1);
    return chart;
}

} // namespace CVReportView
