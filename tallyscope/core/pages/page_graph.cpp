/*
 * Builds a line or stacked-area chart from a graph element and its dataset and guide children.
 * Each dataset gets a series on y axis 1 or 2. The primary query runs first and its rows fill the
 * primary series, then query2 fills the secondary ones when axis 2 declared any. A split key can
 * replace an axis' declared series with one copy per distinct key value. The x values read on the
 * primary axis set a time or numeric x axis, and the chart is generated at the end.
 */
#include "page.h"
#include "page_p.h"

#include "cvthroughputchartscene.h"
#include "template.h"

#include <QDateTime>
#include <QHash>
#include <QScriptEngine>

#include <cmath>
#include <limits>

namespace CVReportView {

using namespace PagePrivate;

namespace {

// The graph element's own colours, used in turn.
const QRgb graphPalette[] = { qRgb(248, 128, 89), qRgb(89, 128, 248), qRgb(128, 248, 89),
                              qRgb(248, 248, 89), qRgb(89, 248, 248), qRgb(248, 89, 248),
                              qRgb(191, 50, 50),  qRgb(50, 50, 191),  qRgb(50, 191, 50),
                              qRgb(191, 50, 191) };
const int graphPaletteSize = int(sizeof(graphPalette) / sizeof(graphPalette[0]));

// Returns the palette colour at *index and advances the index, wrapping after the last entry:
// index 9 gives the tenth colour and leaves 0. Declared and split series keep separate counters.
QColor takeColor(int *index)
{
    const QColor color(graphPalette[*index]);
    *index = (*index + 1) % graphPaletteSize;
    return color;
}

const double largestDouble = std::numeric_limits<double>::max();

// Minimum starts at the largest double so the first recorded y replaces it. Only y values of 0 or
// more are recorded, so a maximum starting at 0 is never too high.
void startSeries(CVLineChartGraphicsItem::DataSet *series)
{
    series->maximum = 0;
    series->minimum = largestDouble;
}

// One y axis of a graph: its declared series, split key and query rows.
struct GraphAxis
{
    // Records read from dataset children with this axis; emptied once a split key has copied them.
    QList<Page::DataSet> declared;
    // Script expression evaluated per row; rows with equal results share one set of series.
    QString splitKey;
    QString label;
    // Above 0 it becomes the y axis maximum, whatever the data.
    double fixedMaximum = 0;
    // Passed to every series created for this axis and chooses the y axis it is set on.
    bool secondary = false;
};

} // namespace

QGraphicsLayoutItem *Page::parseGraph(const QDomNode &element, const QPersistentModelIndex &,
                                      QGraphicsItem *parentItem)
{
    Template *tpl = pageTemplate;
    const int line = element.lineNumber();
    tpl->log(tr("Parse graph..."), Log::Verbose, line, element.columnNumber());

    auto *chart = newChart<CVThroughputChartScene>(this, element, parentItem);
    // Compared case-insensitively; any other type, or none, draws lines.
    const bool stacked = attribute(tpl, element, "type").toLower() == QLatin1String("stacked");
    chart->chartType = stacked ? CVChartGraphicsItem::StackedAreas : CVChartGraphicsItem::Lines;
    chart->scheduleGenerate();
    chart->setLineWidth(2);
    chart->setHoverMarkerEnabled(false);

    GraphAxis primary;
    GraphAxis secondary;
    secondary.secondary = true;
    int declaredIndex = 0;
    int splitIndex = 0;
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName().toLower();
        if (tag == QLatin1String("dataset")) {
            // Axis 1 and 2 are the only ones read; the series is marked secondary for any value
            // but 1.
            const int axis = child.attribute(QStringLiteral("axis"), QStringLiteral("1")).toInt();
            const QString colorName = attribute(tpl, child, "color");
            // An explicit colour wins; otherwise the next palette colour in declaration order.
            const QColor color = colorName.isEmpty() ? takeColor(&declaredIndex)
                                                     : QColor(colorName);
            DataSet record;
            record.unit = attribute(tpl, child, "unit");
            record.base2 = attribute(tpl, child, "base2", QStringLiteral("false")).toLower()
                           == QLatin1String("true");
            record.x = attribute(tpl, child, "x");
            record.y = attribute(tpl, child, "y");
            record.series = new CVLineChartGraphicsItem::DataSet(
                color, attribute(tpl, child, "label"), chart, axis != 1);
            startSeries(record.series);
            if (axis == 1)
                primary.declared.append(record);
            else if (axis == 2)
                secondary.declared.append(record);
        } else if (tag == QLatin1String("guide")) {
            chart->addGuide(attribute(tpl, child, "label"),
                            attribute(tpl, child, "value").toDouble(),
                            attribute(tpl, child, "axis", QStringLiteral("1")).toInt());
        }
    }
    // With no datasets no query is run and the chart stays empty.
    if (primary.declared.isEmpty() && secondary.declared.isEmpty())
        return chart;

    QScriptEngine *engine = tpl->scriptEngine;
    // Only primary x values move these. xMaximum starting at 0 keeps it from ever going below 0.
    double xMinimum = largestDouble;
    double xMaximum = 0;
    bool anyX = false;

    // Splits the axis' series by key, reads its rows into the series and sets its y axis.
    auto readAxis = [&](GraphAxis &axis) {
        // Split pass: for keys A, B, A with two declared datasets it creates four series titled "A
        // <label>" and "B <label>". The declared series are then deleted, so rows are read only
        // into the copies. If the query gives no rows, the axis is left with no series.
        QHash<QString, QList<DataSet>> split;
        if (!axis.splitKey.isEmpty()) {
            for (bool more = firstResultRow(); more; more = nextResultRow()) {
                const QString key = evaluate(engine, axis.splitKey).toString();
                if (split.contains(key))
                    continue;
                QList<DataSet> copies = axis.declared;
                for (DataSet &copy : copies) {
                    copy.series = new CVLineChartGraphicsItem::DataSet(
                        takeColor(&splitIndex), key + QLatin1Char(' ') + copy.series->title,
                        chart, axis.secondary);
                    startSeries(copy.series);
                }
                split.insert(key, copies);
            }
            for (const DataSet &record : qAsConst(axis.declared))
                delete record.series;
            axis.declared.clear();
        }

        QHash<QString, int> counters;
        QList<double> runningSums;
        double yMaximum = 0;
        bool usable = false;
        int row = 0;
        // Each series point index counts rows of the same key: keys A, B, A give indices 0, 0, 1.
        // Without a split it is the row number. The index never exceeds the row, so runningSums
        // always has that slot.
        for (bool more = firstResultRow(); more; more = nextResultRow(), ++row) {
            runningSums.append(0);
            int index = row;
            QList<DataSet> records = axis.declared;
            if (!split.isEmpty()) {
                const QString key = evaluate(engine, axis.splitKey).toString();
                index = counters.value(key, 0);
                counters.insert(key, index + 1);
                records = split.value(key);
            }
            for (const DataSet &record : qAsConst(records)) {
                const double x = evaluate(engine, record.x).toNumber();
                const double y = evaluate(engine, record.y).toNumber();
                // A failing x expression gives NaN, which must not take the range.
                if (!axis.secondary && !std::isnan(x)) {
                    xMinimum = qMin(xMinimum, x);
                    xMaximum = qMax(xMaximum, x);
                    anyX = true;
                }
                CVLineChartGraphicsItem::DataSet *series = record.series;
                // Negative or NaN y leaves a gap and touches none of the maxima, sums or the
                // usable flag.
                if (y < 0 || std::isnan(y)) {
                    series->setPoint(index, x, std::numeric_limits<double>::quiet_NaN());
                    continue;
                }
                series->setPoint(index, x, y);
                yMaximum = qMax(yMaximum, y);
                series->maximum = qMax(series->maximum, y);
                series->minimum = qMin(series->minimum, y);
                series->sortValue = series->maximum;
                // Sums the series' values at the same point index, which is the height of a
                // stacked column.
                runningSums[index] += y;
                usable = true;
            }
        }

        double maximum;
        // The fixed maximum wins, then NaN when no point was usable, then the tallest stack for
        // stacked charts, else the largest single y.
        if (axis.fixedMaximum > 0) {
            maximum = axis.fixedMaximum;
        } else if (!usable) {
            maximum = std::numeric_limits<double>::quiet_NaN();
        } else if (stacked) {
            maximum = 0;
            for (double sum : qAsConst(runningSums))
                maximum = qMax(maximum, sum);
        } else {
            maximum = yMaximum;
        }
        chart->setYAxis(maximum, axis.label, axis.secondary);
    };

    // The secondary axis' attributes are named like the primary ones, with a "2" after them.
    auto readAxisAttributes = [&](GraphAxis &axis, const char *suffix) {
        // Builds the attribute name, e.g. "splitkey" with "2" gives "splitkey2".
        auto name = [suffix](const char *base) { return QByteArray(base) + suffix; };
        axis.splitKey = attribute(tpl, element, name("splitkey").constData());
        axis.label = attribute(tpl, element, name("ylabel").constData());
        axis.fixedMaximum =
            attribute(tpl, element, name("fixedmaxy").constData(), QStringLiteral("0")).toDouble();
    };

    // Unit and base-2 flag of the chart come from the first primary dataset only.
    if (!primary.declared.isEmpty()) {
        chart->setUnit(primary.declared.first().unit);
        chart->setBase2(primary.declared.first().base2);
    }
    const QString sortOrder =
        attribute(tpl, element, "sortorder", QStringLiteral("disabled")).toLower();
    // Any word other than descending or ascending, including the default "disabled", gives 1.
    chart->setSortOrder(sortOrder == QLatin1String("descending")  ? 0
                        : sortOrder == QLatin1String("ascending") ? -1
                                                                  : 1);
    // The primary rows must exist before readAxis iterates them, and readAxisAttributes must
    // precede readAxis, which needs the split key, label and fixed maximum.
    runElementQueries(element, "query", tr("Primary axis query error: "),
                      tr("Iterating over primary query result to create graph data."));
    readAxisAttributes(primary, "");
    readAxis(primary);

    if (!secondary.declared.isEmpty()) {
        chart->setSecondaryUnit(secondary.declared.first().unit);
        chart->setSecondaryBase2(secondary.declared.first().base2);
        // Runs the secondary query before the secondary axis is read.
        tpl->executeQuery(attribute(tpl, element, "query2"), tr("Secondary axis query error: "),
                          elementLocation(element));
        tpl->sendMessage(tr("Iterating over secondary query result to create graph data."),
                         Log::Verbose, QSourceLocation());
        readAxisAttributes(secondary, "2");
        readAxis(secondary);
    }

    // Without primary rows the x axis has nothing to span: it is left empty at 0.
    if (!anyX)
        xMinimum = xMaximum = 0;
    // Time x values are seconds since the epoch taken through toUnsigned32, so -1 wraps to
    // 4294967295.
    const QString xUnit = attribute(tpl, element, "xaxisunit", QStringLiteral("time"));
    if (xUnit == QLatin1String("time")) {
        chart->buildTimeAxisTicks(
            QDateTime::fromSecsSinceEpoch(qint64(toUnsigned32(xMinimum)), Qt::UTC),
            QDateTime::fromSecsSinceEpoch(qint64(toUnsigned32(xMaximum)), Qt::UTC),
            CVThroughputChartScene::AutomaticAxis);
    } else {
        // Label "Load" with unit "MB" gives "Load (MB)"; an empty label gives the unit alone.
        const QString xLabel = attribute(tpl, element, "xlabel");
        QString caption;
        if (xLabel.isEmpty())
            caption = xUnit;
        else if (xUnit.isEmpty())
            caption = xLabel;
        else
            caption = xLabel + QStringLiteral(" (") + xUnit + QLatin1Char(')');
        // A negative or non-numeric tick count reads as 0.
        chart->setXRange(xMinimum, xMaximum, attribute(tpl, element, "xaxisstep").toDouble(),
                         int(attribute(tpl, element, "xaxisticks").toUInt()));
        chart->setXLabel(caption);
        chart->scheduleGenerate();
    }

    // Without a valid colour the others group takes the palette colour that the split counter
    // would hand out next, the first entry when nothing was split.
    QColor othersColor(attribute(tpl, element, "otherscolor"));
    if (!othersColor.isValid())
        othersColor = QColor(graphPalette[splitIndex]);
    chart->groupOthers(attribute(tpl, element, "maxitems", QStringLiteral("0")).toInt(),
                       othersColor);
    chart->setShowMaxMin(attribute(tpl, element, "showmaxmin").toLower()
                         == QLatin1String("true"));
    chart->generate(false);
    tpl->log(tr("Done parsing graph."), Log::Verbose, line, -1);
    return chart;
}

} // namespace CVReportView
