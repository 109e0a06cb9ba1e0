/*
 * Reads style blocks from the template's style sheet and applies them to charts. styleProperties
 * finds a selector's block and splits it into name and value pairs. The parse functions walk such
 * pairs and change only the font, colour, pen or brush that a known name addresses, so callers
 * must pass in defaults first. applyChartStyle ties these together for the chart header, label,
 * legend and plot area, and two helpers evaluate cell scripts and log their errors.
 */
#include "page.h"
#include "page_p.h"

#include "cvchartgraphicsitem.h"
#include "template.h"

#include <QRegExp>
#include <QStringList>

namespace CVReportView {

namespace {

// A pen one unit wide with square caps and bevel joins, used for every chart default.
QPen defaultPen(const QColor &color, Qt::PenStyle style)
{
    return QPen(QBrush(color), 1, style, Qt::SquareCap, Qt::BevelJoin);
}

// The value "none" clears the brush; any other value gives a solid fill in the colour that QColor
// reads from the text.
void setBrushColor(QBrush &brush, const QString &value)
{
    if (value == QLatin1String("none")) {
        brush = QBrush(Qt::NoBrush);
        return;
    }
    brush.setStyle(Qt::SolidPattern);
    brush.setColor(QColor(value));
}

// Applies "<prefix>-style" or "<prefix>-color" to the pen; false for any other name.
bool setPenProperty(QPen &pen, const QString &prefix, const QString &name, const QString &value)
{
    // With the prefix "grid", the name "grid-color" leaves "-color" and sets the colour;
    // "gridline-color" also matches the prefix but leaves "line-color", so it is refused.
    if (!name.startsWith(prefix))
        return false;
    const QStringRef property = name.midRef(prefix.size());
    if (property == QLatin1String("-style"))
        pen.setStyle(Page::parsePenStyle(value));
    else if (property == QLatin1String("-color"))
        pen.setColor(QColor(value));
    else
        return false;
    return true;
}

} // namespace

// Finds the first text of the form selector{...} in the style sheet, with the selector used as a
// regular expression, and returns its declarations in order. For "chartlabel{ color: red;
// font-size: 9pt }" the result is ("color", "red") and ("font-size", "9pt"). No match gives an
// empty list.
Page::StyleProperties Page::styleProperties(const QString &selector) const
{
    StyleProperties properties;
    QRegExp block(selector + QStringLiteral("\\{([^}]*)\\}"), Qt::CaseSensitive);
    if (block.indexIn(pageTemplate->styleSheet) < 0)
        return properties;
    const QStringList declarations =
        block.cap(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &declaration : declarations) {
        // A declaration must split into exactly two parts on colons; "a: b: c", or a declaration
        // with no colon, is dropped.
        const QStringList pieces = declaration.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        if (pieces.size() == 2)
            properties.append(qMakePair(pieces.at(0).trimmed(), pieces.at(1).trimmed()));
    }
    return properties;
}

void Page::parseFontStyle(const StyleProperties &properties, QFont &font, QColor &color)
{
    for (const auto &property : properties) {
        const QString &name = property.first;
        const QString &value = property.second;
        if (name == QLatin1String("font-family")) {
            // Only the first family is used, with its quotes removed: "'Foo Bar', serif" gives Foo
            // Bar.
            const QStringList families = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
            if (!families.isEmpty()) {
                QString family = families.first();
                family.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
                font.setFamily(family);
            }
        } else if (name == QLatin1String("font-size")) {
            // The first number followed by px or pt sets the size: "12pt" sets 12 points and
            // "14px" sets 14 pixels; other units are ignored.
            QRegExp size(QStringLiteral("([0-9]*)(px|pt)"));
            if (size.indexIn(value) >= 0) {
                if (size.cap(2) == QLatin1String("pt"))
                    font.setPointSize(size.cap(1).toInt());
                else
                    font.setPixelSize(size.cap(1).toInt());
            }
        } else if (name == QLatin1String("font-weight")) {
            // Only "bold" gives weight 75; any other value sets 50.
            font.setWeight(value == QLatin1String("bold") ? 75 : 50);
        } else if (name == QLatin1String("color")) {
            color.setNamedColor(value);
        }
    }
}

// Any word other than solid, dashed or dotted, including an empty one, gives no pen, which hides
// the line.
Qt::PenStyle Page::parsePenStyle(const QString &word)
{
    if (word == QLatin1String("solid"))
        return Qt::SolidLine;
    if (word == QLatin1String("dashed"))
        return Qt::DashLine;
    if (word == QLatin1String("dotted"))
        return Qt::DotLine;
    return Qt::NoPen;
}

void Page::parseChartAreaStyle(const StyleProperties &properties, QBrush &odd, QBrush &even,
                               QPen &grid, QPen &axis, QPen &subtick)
{
    // Background names are tested first; any other name tries the grid, axis and subtick prefixes
    // in that order and stops at the first that accepts it.
    for (const auto &property : properties) {
        const QString &name = property.first;
        const QString &value = property.second;
        if (name == QLatin1String("odd-background-color"))
            setBrushColor(odd, value);
        else if (name == QLatin1String("even-background-color"))
            setBrushColor(even, value);
        else if (!setPenProperty(grid, QStringLiteral("grid"), name, value)
                 && !setPenProperty(axis, QStringLiteral("axis"), name, value))
            setPenProperty(subtick, QStringLiteral("subtick"), name, value);
    }
}

void Page::parseLegendStyle(const StyleProperties &properties, QFont &font, QColor &color,
                            QPen &border, QBrush &background)
{
    // parseFontStyle handles the font and colour names; the loop below handles the background and
    // the border-prefixed names.
    parseFontStyle(properties, font, color);
    for (const auto &property : properties) {
        const QString &name = property.first;
        const QString &value = property.second;
        if (name == QLatin1String("background-color"))
            setBrushColor(background, value);
        else
            setPenProperty(border, QStringLiteral("border"), name, value);
    }
}

// Each part starts from fixed defaults, which a matching style block then overrides.
void Page::applyChartStyle(CVChartGraphicsItem *chart)
{
    const QColor grey(170, 170, 170);
    QFont font = this->font();
    QColor color = Qt::black;
    parseFontStyle(styleProperties(QStringLiteral("chartheader")), font, color);
    chart->titleFont = font;
    chart->titleColor = color;

    font = this->font();
    color = Qt::black;
    parseFontStyle(styleProperties(QStringLiteral("chartlabel")), font, color);
    chart->labelFont = font;
    chart->labelColor = color;

    // font and color are not reset here, so the legend starts from the values left by the
    // chartlabel step.
    QPen border = defaultPen(grey, Qt::SolidLine);
    QBrush background(QColor(227, 229, 231));
    parseLegendStyle(styleProperties(QStringLiteral("chartlegend")), font, color, border,
                     background);
    chart->legendFont = font;
    chart->legendTextColor = color;
    chart->legendBorderPen = border;
    chart->legendBackground = background;

    QBrush odd(QColor(232, 235, 238));
    QBrush even(QColor(227, 229, 231));
    QPen grid = defaultPen(grey, Qt::SolidLine);
    QPen axis = defaultPen(Qt::black, Qt::SolidLine);
    QPen subtick = defaultPen(grey, Qt::DashLine);
    parseChartAreaStyle(styleProperties(QStringLiteral("chart")), odd, even, grid, axis,
                        subtick);
    chart->oddBackground = odd;
    chart->evenBackground = even;
    chart->gridPen = grid;
    chart->axisPen = axis;
    chart->subtickPen = subtick;
}

// Evaluates the expression against the current row, logs a script failure with 1-based row and
// column numbers at the level the caller gives, and returns the value unchanged.
QScriptValue Page::evaluateCell(const QString &expression, int row, int column,
                               Log::LogLevel level, int line)
{
    QScriptEngine *engine = pageTemplate->scriptEngine;
    const QScriptValue value = PagePrivate::evaluate(engine, expression);
    if (PagePrivate::failed(engine, value))
        pageTemplate->log(tr("Javascript error in row %1 column %2: %3")
                              .arg(QString::number(row + 1), QString::number(column + 1),
                                   value.toString()),
                          level, line, -1);
    return value;
}

// Logs a script error at error level, then returns the value as passed through nonNegative.
double Page::scriptNumber(const QScriptValue &value, int line)
{
    if (value.isError())
        pageTemplate->log(tr("Javascript error: %1").arg(value.toString()), Log::Error, line, -1);
    return PagePrivate::nonNegative(value);
}

} // namespace CVReportView
