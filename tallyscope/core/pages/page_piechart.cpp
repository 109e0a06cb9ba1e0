/*
 * Builds a pie chart from the element's query result. The unit, type, field and header come from
 * the dataset children. Each result row, up to the rowcount limit, gives one slice: its value is
 * the field script and its name is the header script, both evaluated against that row. The legend
 * side follows the element's attribute, or else the page orientation.
 */
#include "page.h"
#include "page_p.h"

#include "cvpiechartgraphicsitem.h"
#include "databaseaccess.h"
#include "template.h"

#include <QPrinter>
#include <QScriptEngine>

namespace CVReportView {

using namespace PagePrivate;

QGraphicsLayoutItem *Page::parsePieChart(const QDomNode &element, const QPersistentModelIndex &,
                                         QGraphicsItem *parentItem)
{
    Template *tpl = pageTemplate;
    const int line = element.lineNumber();
    tpl->log(tr("Parse piechart..."), Log::Verbose, line, -1);

    QString type = QStringLiteral("number");
    QString unit;
    QString field;
    QString header;
    // Each dataset child overwrites the settings of the one before it, so only the last one
    // counts.
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName().toLower() != QLatin1String("dataset"))
            continue;
        type = attribute(tpl, child, "type", QStringLiteral("number"));
        unit = attribute(tpl, child, "unit");
        field = attribute(tpl, child, "field");
        header = attribute(tpl, child, "header");
    }

    auto *chart = newChart<CVPieChartGraphicsItem>(this, element, parentItem);
    // Without a field the chart is returned and the query is not run.
    if (field.isEmpty())
        return chart;

    runElementQueries(element, "query", tr("Query error: "),
                      tr("Iterating over the query result to create piechart."));
    // A missing or unrecognised legend position falls back to the right in landscape and to the
    // bottom otherwise.
    const QString legend = attribute(tpl, element, "legendposition").toLower();
    if (legend == QLatin1String("bottom"))
        chart->legendPosition = CVChartGraphicsItem::LegendBottom;
    else if (legend == QLatin1String("right"))
        chart->legendPosition = CVChartGraphicsItem::LegendRight;
    else
        chart->legendPosition = tpl->landscape == QPrinter::Landscape
                                    ? CVChartGraphicsItem::LegendRight
                                    : CVChartGraphicsItem::LegendBottom;
    chart->scheduleGenerate();

    // Kept in 16 bits, as the limit always was.
    const quint16 limit = quint16(attribute(tpl, element, "rowcount").toUInt());
    QScriptEngine *engine = tpl->scriptEngine;
    QList<CVPieChartGraphicsItem::Slice> slices;
    // The row after the limit is fetched but not taken: a later element goes on after it.
    for (int i = 0; pageTemplate->database->next() && (limit == 0 || i < limit); ++i) {
        // Puts this record in place so the field and header scripts read their values from it.
        setResultRow(pageTemplate->database->record());
        const QScriptValue value = evaluate(engine, field);
        if (failed(engine, value))
            tpl->log(tr("Javascript error in value %1: %2")
                         .arg(QString::number(i + 1), value.toString()),
                     Log::Verbose, line, -1);
        CVPieChartGraphicsItem::Slice slice;
        slice.value = nonNegative(value);
        slice.name = evaluate(engine, header).toString();
        slices.append(slice);
    }
    auto *dataSet = new CVPieChartGraphicsItem::DataSet(QString(), slices, chart);
    dataSet->unit = unit;
    // Only the exact type text "base2" turns base 2 on; every other type, including the default
    // "number", leaves it off.
    dataSet->base2 = type == QLatin1String("base2");
    tpl->sendMessage(tr("Done parsing piechart."), Log::Verbose, QSourceLocation());
    return chart;
}

} // namespace CVReportView
