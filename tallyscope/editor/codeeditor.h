#ifndef CVREPORTVIEW_CODEEDITOR_H
#define CVREPORTVIEW_CODEEDITOR_H

#include <QPlainTextEdit>
#include <QSourceLocation>
#include <QStringList>
#include <QTextCursor>
#include <QTextDocument>

class QDomDocument;
class QPaintEvent;
class QResizeEvent;

namespace CVReportView {

class LineNumberArea;
class XmlHighlighter;

// A plain-text editor for template XML: a line-number gutter, a highlight of the cursor's line,
// XML colouring that can be switched off, one marked line, and cursor placement by offset, by
// 1-based line and column, or by a source location. All three aids are on after construction.
class CodeEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CodeEditor(QWidget *parent = nullptr);
    explicit CodeEditor(const QString &text, QWidget *parent = nullptr);
    ~CodeEditor() override;

    // False for a negative offset; the cursor then stays where it is.
    bool setCursorPosition(int position);
    // 1-based; a column of 0 or less means the start of the line. False for a line below 1.
    bool setCursorPosition(int line, int column);
    bool setCursorPosition(const QSourceLocation &location);

    // Colours the block of that 1-based line (lines below 1 mark the first); only the last
    // marked block is remembered for clearLineMark.
    void markLine(int line);
    void clearLineMark();

    // QPlainTextEdit::find that also colours the match it selects.
    bool find(const QString &text, QTextDocument::FindFlags options = QTextDocument::FindFlags());

    // Reads the element and attribute names declared by a W3C XML Schema.
    void setSchema(const QString &fileName);
    void setSchema(const QDomDocument &schema);
    QStringList elementNames() const { return m_elementNames; }
    QStringList attributeNames() const { return m_attributeNames; }

    int lineNumberAreaWidth() const;
    void lineNumberAreaPaintEvent(QPaintEvent *event);

public slots:
    bool lineNumbersVisible() const { return m_lineNumbersVisible; }
    void setLineNumbersVisible(bool visible);
    void setLineNumbersVisible() { setLineNumbersVisible(true); }
    bool syntaxHighlightEnabled() const { return m_highlighter != nullptr; }
    void setSyntaxHighlightEnabled(bool enabled);
    void setSyntaxHighlightEnabled() { setSyntaxHighlightEnabled(true); }
    bool highlightCurrentLine() const { return m_highlightCurrentLine; }
    void setHighlightCurrentLine(bool enabled);
    void setHighlightCurrentLine() { setHighlightCurrentLine(true); }
    void onCursorPositionChanged();
    void createLineHighlight();
    void updateLineNumberAreaWidth(int newBlockCount);
    void updateLineNumberArea(const QRect &rect, int dy);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void init();

    bool m_lineNumbersVisible = true;
    LineNumberArea *m_lineNumberArea = nullptr;
    XmlHighlighter *m_highlighter = nullptr;
    QTextCursor m_markCursor;
    bool m_highlightCurrentLine = true;
    QStringList m_elementNames;
    QStringList m_attributeNames;
};

} // namespace CVReportView

#endif
