#ifndef CVREPORTVIEW_PAGE_P_H
#define CVREPORTVIEW_PAGE_P_H

#include "cvbarchartgraphicsitem.h"
#include "page.h"
#include "template.h"

#include <QDomElement>
#include <QDomNode>
#include <QScriptEngine>
#include <QScriptValue>
#include <QString>

#include <cmath>

// Small helpers that the element parsers of the page share.
namespace CVReportView {
namespace PagePrivate {

// An attribute of the element after the template's variable substitution. An absent one is
// empty, never null: a name bound as an SQL value must not become NULL.
inline QString attribute(const Template *tpl, const QDomNode &node, const char *name,
                         const QString &defaultValue = QStringLiteral(""))
{
    return tpl->substituteVariables(node.toElement().attribute(QLatin1String(name), defaultValue));
}

inline QScriptValue evaluate(QScriptEngine *engine, const QString &program)
{
    return engine->evaluate(program, QString(), 1);
}

inline bool failed(const QScriptEngine *engine, const QScriptValue &value)
{
    return engine->hasUncaughtException() || value.isError();
}

// A script result as a value that must not be negative: numbers and variants give their
// number, anything else 0.
inline double nonNegative(const QScriptValue &value)
{
    if (!value.isNumber() && !value.isVariant())
        return 0;
    const double number = value.toNumber();
    return number < 0 ? 0 : number;
}

// A script result or a column value taken as an unsigned 32-bit count (seconds), truncated
// toward zero and wrapped the way such counts always were; not a number gives 0.
inline quint32 toUnsigned32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    if (wrapped < 0)
        wrapped += 4294967296.0;
    return quint32(wrapped);
}

// Bars stay in the order they are added; the legend goes to the right only when asked for.
inline void setLegendAndOrder(CVBarChartGraphicsItem *chart, const QString &legendPosition)
{
    chart->legendPosition = legendPosition.toLower() == QLatin1String("right")
                                ? CVChartGraphicsItem::LegendRight
                                : CVChartGraphicsItem::LegendBottom;
    chart->scheduleGenerate();
    chart->sortColumn = -3;
    chart->sortAscending = false;
    chart->sorted = false;
}

// A new chart of the element, styled by the template's style sheet and registered for
// jump-to-source.
template <typename Chart>
Chart *newChart(Page *page, const QDomNode &element, QGraphicsItem *parentItem)
{
    auto *chart = new Chart(parentItem);
    page->registerItem(chart, element);
    page->applyChartStyle(chart);
    return chart;
}

// The HTML document around a fragment, styled by the template's style sheet.
inline QString htmlDocumentStart(const QString &styleSheet)
{
    return QStringLiteral("<html><head><style type=\"text/css\">") + styleSheet
           + QStringLiteral("</style></head><body>");
}

inline QString htmlDocumentEnd()
{
    return QStringLiteral("</body></html>");
}

} // namespace PagePrivate
} // namespace CVReportView

#endif
