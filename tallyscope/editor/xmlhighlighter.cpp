#include "xmlhighlighter.h"

#include <QTextDocument>

namespace CVReportView {

namespace {

QTextCharFormat foreground(Qt::GlobalColor color)
{
    QTextCharFormat format;
    format.setForeground(QColor(color));
    return format;
}

} // namespace

XmlHighlighter::XmlHighlighter(QTextDocument *parent)
    : QSyntaxHighlighter(parent),
      tagExpression(QStringLiteral(
              "(<[a-zA-Z:_][a-zA-Z:\\-\\._0-9]*\\b|<\\?[a-zA-Z:_][a-zA-Z:_\\-\\.0-9]*\\b|\\?>|>|/>"
              "|</[a-zA-Z:_][a-zA-Z:_\\-\\._0-9]*>)")),
      tagFormat(foreground(Qt::darkMagenta)),
      attributeExpression(QStringLiteral("([a-zA-Z:]+)\\s*=")),
      attributeFormat(foreground(Qt::darkBlue)),
      valueExpression(QStringLiteral("(\"[^\"]*\"|'[^']*')")),
      valueFormat(foreground(Qt::darkGreen)),
      commentStartExpression(QStringLiteral("<!--")),
      commentEndExpression(QStringLiteral("-->")),
      commentFormat(foreground(Qt::darkGray))
{
}

void XmlHighlighter::highlightBlock(const QString &text)
{
    // Each rule may overwrite the colours of the ones before it; comments come last.
    QRegularExpressionMatchIterator tags = tagExpression.globalMatch(text);
    while (tags.hasNext()) {
        const QRegularExpressionMatch match = tags.next();
        setFormat(match.capturedStart(), match.capturedLength(), tagFormat);
    }

    // Only the name: the blanks and the "=" keep the editor's colour.
    QRegularExpressionMatch attribute = attributeExpression.match(text);
    while (attribute.hasMatch()) {
        setFormat(attribute.capturedStart(1), attribute.capturedLength(1), attributeFormat);
        attribute = attributeExpression.match(text, attribute.capturedEnd(1));
    }

    QRegularExpressionMatchIterator values = valueExpression.globalMatch(text);
    while (values.hasNext()) {
        const QRegularExpressionMatch match = values.next();
        setFormat(match.capturedStart(), match.capturedLength(), valueFormat);
    }

    setCurrentBlockState(OutsideComment);
    int start = 0;
    if (previousBlockState() != InsideComment) {
        const QRegularExpressionMatch opener = commentStartExpression.match(text);
        start = opener.hasMatch() ? opener.capturedStart() : -1;
    }
    while (start >= 0) {
        // From the opener itself, so "<!-->" is a whole comment.
        const QRegularExpressionMatch end = commentEndExpression.match(text, start);
        int length;
        if (end.hasMatch()) {
            length = end.capturedEnd() - start;
        } else {
            setCurrentBlockState(InsideComment);
            length = text.length() - start;
        }
        setFormat(start, length, commentFormat);
        const QRegularExpressionMatch next = commentStartExpression.match(text, start + length);
        start = next.hasMatch() ? next.capturedStart() : -1;
    }
}

} // namespace CVReportView
