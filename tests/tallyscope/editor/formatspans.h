#ifndef FORMATSPANS_H
#define FORMATSPANS_H

// The colours a syntax highlighter gave a block, as text: "start+length:colour" per span,
// blank-separated, with the colours named as the highlighter picks them.

#include <QColor>
#include <QStringList>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

inline QString colourName(const QColor &colour)
{
    const struct {
        Qt::GlobalColor colour;
        const char *name;
    } names[] = { { Qt::darkMagenta, "magenta" }, { Qt::darkBlue, "blue" },
                  { Qt::darkGreen, "green" },     { Qt::darkGray, "grey" } };
    for (const auto &entry : names) {
        if (QColor(entry.colour) == colour)
            return QLatin1String(entry.name);
    }
    return colour.name();
}

inline QString formatSpans(const QTextBlock &block)
{
    QVector<QTextLayout::FormatRange> ranges = block.layout()->formats();
    std::sort(ranges.begin(), ranges.end(),
              [](const QTextLayout::FormatRange &a, const QTextLayout::FormatRange &b) {
                  return a.start < b.start;
              });
    QStringList spans;
    for (const QTextLayout::FormatRange &range : qAsConst(ranges)) {
        if (!range.format.hasProperty(QTextFormat::ForegroundBrush))
            continue;
        spans << QStringLiteral("%1+%2:%3")
                         .arg(range.start)
                         .arg(range.length)
                         .arg(colourName(range.format.foreground().color()));
    }
    return spans.join(QLatin1Char(' '));
}

#endif
