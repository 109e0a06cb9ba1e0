#include "page.h"
#include "page_p.h"

#include "cvformatvalue.h"
#include "graphicswebview.h"
#include "taskfield.h"
#include "tasktreemodel.h"
#include "template.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QScriptEngine>
#include <QUrl>
#include <QVector>

namespace CVReportView {

using namespace PagePrivate;

namespace {

struct TableColumn
{
    quint8 precision = 0;
    QString unit;
    QString type;
    QString field;
};

bool isNumberType(const QString &type)
{
    return type == QLatin1String("number") || type == QLatin1String("base2");
}

QString durationText(quint32 seconds)
{
    QString text;
    const quint32 weeks = seconds / 604800;
    if (weeks != 0)
        text = QObject::tr("%n weeks", nullptr, int(weeks));
    const quint32 days = (seconds / 86400) % 7;
    if (days != 0) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += QObject::tr("%n days", nullptr, int(days));
    }
    if (!text.isEmpty())
        text += QStringLiteral(", ");
    const QLatin1Char zero('0');
    text += QStringLiteral("%1:%2:%3")
                .arg((seconds / 3600) % 24, 2, 10, zero)
                .arg((seconds / 60) % 60, 2, 10, zero)
                .arg(seconds % 60, 2, 10, zero);
    return text.trimmed();
}

// One body cell; values that are neither numbers nor variants are shown as text.
QString cellHtml(const TableColumn &column, const QScriptValue &value, double maximum)
{
    if (value.isNumber() || value.isVariant()) {
        const double number = value.toNumber();
        if (isNumberType(column.type)) {
            ValueFormatFlags flags = NoPrefixBelowUnit;
            if (column.type == QLatin1String("base2"))
                flags |= BinaryPrefixes;
            return QStringLiteral("<td align=\"right\">")
                   + cvFormatValue(number, column.unit, maximum, column.precision, flags);
        }
        if (column.type == QLatin1String("timestamp"))
            return QStringLiteral("<td>")
                   + QDateTime::fromSecsSinceEpoch(qint64(toUnsigned32(number)), Qt::UTC)
                         .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (column.type == QLatin1String("duration"))
            return QStringLiteral("<td>") + durationText(toUnsigned32(number));
    }
    return QStringLiteral("<td>") + value.toString().toHtmlEscaped();
}

} // namespace

QGraphicsLayoutItem *Page::parseTable(const QDomNode &element, const QPersistentModelIndex &task,
                                      QGraphicsItem *parentItem)
{
    Template *tpl = pageTemplate;
    const int line = element.lineNumber();
    QElapsedTimer timer;
    startTask(task, &timer);
    tpl->log(tr("Parse table..."), Log::Verbose, line, -1);
    GraphicsWebView *view = createWebView(parentItem);
    registerItem(view, element);
    // Kept in 16 bits, as the limit always was.
    const quint16 rowCount =
        quint16(attribute(tpl, element, "rowcount", QStringLiteral("0")).toUInt());

    QString html = htmlDocumentStart(tpl->styleSheet)
                   + QStringLiteral("<table><tr class=\"header\">");
    QList<TableColumn> columns;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.tagName().toLower() != QLatin1String("column"))
            continue;
        const bool sortMark = attribute(tpl, child, "sortmark", QStringLiteral("false")).toLower()
                              == QLatin1String("true");
        html += QStringLiteral("<th align=\"left\" ")
                + (sortMark ? QStringLiteral("class=\"sortheader\">")
                            : QStringLiteral("class=\"header\">"))
                + attribute(tpl, child, "header") + QStringLiteral("</th>");
        TableColumn column;
        column.precision = quint8(attribute(tpl, child, "precision").toUInt());
        column.unit = attribute(tpl, child, "unit");
        column.type = attribute(tpl, child, "type");
        column.field = attribute(tpl, child, "field");
        columns.append(column);
    }
    if (columns.isEmpty())
        tpl->log(tr("No columns defined, table will be empty."), Log::Error, line,
                 element.columnNumber());
    html += QStringLiteral("</tr>");

    runElementQueries(element, "query", tr("Query error: "),
                      tr("Iterating over the query result to create table rows."));
    QScriptEngine *engine = tpl->scriptEngine;

    QVector<double> maxima(columns.size(), 0.0);
    for (int r = 0; (rowCount == 0 || r < rowCount) && nextResultRow(); ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            if (!isNumberType(columns.at(c).type))
                continue;
            const QScriptValue value = evaluateCell(columns.at(c).field, r, c, Log::Error, line);
            const double number = value.isNumber() || value.isVariant() ? value.toNumber() : 0;
            maxima[c] = qMax(maxima.at(c), number);
        }
    }

    if (firstResultRow()) {
        int r = 0;
        do {
            html += r % 2 == 0 ? QStringLiteral("<tr class=\"odd\">")
                               : QStringLiteral("<tr class=\"even\">");
            for (int c = 0; c < columns.size(); ++c) {
                const QScriptValue value = evaluate(engine, columns.at(c).field);
                if (failed(engine, value))
                    tpl->sendMessage(tr("Javascript error in row %1, column %2: %3")
                                         .arg(QString::number(r + 1),
                                              QString::number(c + 1), value.toString()),
                                     Log::Error, QSourceLocation());
                html += cellHtml(columns.at(c), value, maxima.at(c)) + QStringLiteral("</td>");
            }
            html += QStringLiteral("</tr>");
            ++r;
        } while ((rowCount == 0 || r < rowCount) && nextResultRow());
    }
    html += QStringLiteral("</table>") + htmlDocumentEnd();
    view->setHtml(html, QUrl());
    tpl->sendMessage(tr("Done parsing table."), Log::Verbose, QSourceLocation());

    finishTask(task, timer);
    return view;
}

} // namespace CVReportView
