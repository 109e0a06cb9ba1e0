#include "page.h"
#include "page_p.h"

#include "cvbubblechartgraphicsitem.h"
#include "template.h"

#include <QScriptEngine>

namespace CVReportView {

using namespace PagePrivate;

QGraphicsLayoutItem *Page::parseBubbleChart(const QDomNode &element,
                                            const QPersistentModelIndex &,
                                            QGraphicsItem *parentItem)
{
    Template *tpl = pageTemplate;
    const int line = element.lineNumber();
    tpl->log(tr("Parse bubblechart..."), Log::Verbose, line, -1);

    auto *chart = newChart<CVBubbleChartGraphicsItem>(this, element, parentItem);

    QList<DataSet> records;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("xaxis") || tag == QLatin1String("yaxis")) {
            const QString label = attribute(tpl, child, "label");
            const QString unit = attribute(tpl, child, "unit");
            const bool base2 = attribute(tpl, child, "base2").toLower() == QLatin1String("true");
            if (tag == QLatin1String("xaxis")) {
                chart->setXAxisLabel(label);
                chart->setXUnit(unit, base2);
            } else {
                chart->setYAxisLabel(label);
                chart->setYUnit(unit, base2);
            }
        } else if (tag == QLatin1String("dataset")) {
            DataSet record;
            record.header = attribute(tpl, child, "header");
            record.x = attribute(tpl, child, "x");
            record.y = attribute(tpl, child, "y");
            record.volume = attribute(tpl, child, "volume");
            records.append(record);
        }
    }

    runElementQueries(element, "query", tr("Query error: "),
                      tr("Iterating over the query result to create bubblechart."));
    QScriptEngine *engine = tpl->scriptEngine;
    while (nextResultRow()) {
        for (const DataSet &record : qAsConst(records)) {
            CVBubbleChartGraphicsItem::Bubble bubble;
            bubble.label = evaluate(engine, record.header).toString();
            bubble.x = scriptNumber(evaluate(engine, record.x), line);
            bubble.y = scriptNumber(evaluate(engine, record.y), line);
            bubble.volume = scriptNumber(evaluate(engine, record.volume), line);
            chart->addBubble(bubble);
        }
    }
    tpl->log(tr("Done parsing bubblechart."), Log::Verbose, line, -1);
    return chart;
}

} // namespace CVReportView
