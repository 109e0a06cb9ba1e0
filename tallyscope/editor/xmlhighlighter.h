#ifndef CVREPORTVIEW_XMLHIGHLIGHTER_H
#define CVREPORTVIEW_XMLHIGHLIGHTER_H

#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

namespace CVReportView {

// Colours XML by pattern, whatever the element names: tags dark magenta, attribute names dark
// blue, quoted values dark green, comments (also across lines) dark grey. The document is its
// parent; deleting the highlighter takes the colours away.
class XmlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit XmlHighlighter(QTextDocument *parent);

protected:
    void highlightBlock(const QString &text) override;

private:
    // Block state: the block ends inside a comment.
    enum { OutsideComment = 0, InsideComment = 1 };

    QRegularExpression tagExpression;
    QTextCharFormat tagFormat;
    QRegularExpression attributeExpression;
    QTextCharFormat attributeFormat;
    QRegularExpression valueExpression;
    QTextCharFormat valueFormat;
    QRegularExpression commentStartExpression;
    QRegularExpression commentEndExpression;
    QTextCharFormat commentFormat;
};

} // namespace CVReportView

#endif
