#include "codeeditor.h"

#include "cvsingleton.h"
#include "linenumberarea_p.h"
#include "log.h"
#include "xmlhighlighter.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTextBlock>

namespace CVReportView {

namespace {

const QString xmlSchemaNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema");

void logError(const QString &text)
{
    CVSingleton<Log>::instance()->addMsg(text, Log::Error, QSourceLocation());
}

// The non-empty "name" attributes of the schema's declarations of one kind, each once.
QStringList declaredNames(QDomDocument schema, const QString &kind)
{
    QStringList names;
    const QDomNodeList declarations = schema.elementsByTagNameNS(xmlSchemaNamespace, kind);
    for (int i = 0; i < declarations.size(); ++i) {
        const QString name = declarations.at(i).toElement().attribute(QStringLiteral("name"));
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names;
}

} // namespace

CodeEditor::CodeEditor(QWidget *parent) : QPlainTextEdit(parent)
{
    init();
}

CodeEditor::CodeEditor(const QString &text, QWidget *parent) : QPlainTextEdit(text, parent)
{
    init();
}

CodeEditor::~CodeEditor() = default;

void CodeEditor::init()
{
    m_lineNumberArea = new LineNumberArea(this);
    connect(this, SIGNAL(blockCountChanged(int)), this, SLOT(updateLineNumberAreaWidth(int)));
    connect(this, SIGNAL(updateRequest(QRect,int)), this, SLOT(updateLineNumberArea(QRect,int)));
    connect(this, SIGNAL(cursorPositionChanged()), this, SLOT(onCursorPositionChanged()));
    updateLineNumberAreaWidth(blockCount());
    createLineHighlight();
    m_highlighter = new XmlHighlighter(document());
}

void CodeEditor::setLineNumbersVisible(bool visible)
{
    m_lineNumbersVisible = visible;
    updateLineNumberAreaWidth(blockCount());
}

void CodeEditor::setSyntaxHighlightEnabled(bool enabled)
{
    if (enabled && !m_highlighter) {
        m_highlighter = new XmlHighlighter(document());
    } else if (!enabled && m_highlighter) {
        delete m_highlighter;
        m_highlighter = nullptr;
    }
}

void CodeEditor::setHighlightCurrentLine(bool enabled)
{
    m_highlightCurrentLine = enabled;
    if (enabled)
        createLineHighlight();
    else
        setExtraSelections(QList<QTextEdit::ExtraSelection>());
}

void CodeEditor::onCursorPositionChanged()
{
    if (m_highlightCurrentLine)
        createLineHighlight();
}

void CodeEditor::createLineHighlight()
{
    const QPalette::ColorGroup group = isReadOnly() ? QPalette::Disabled : QPalette::Active;
    QTextEdit::ExtraSelection selection;
    selection.format.setBackground(palette().color(group, QPalette::Highlight));
    selection.format.setProperty(QTextFormat::FullWidthSelection, true);
    selection.cursor = textCursor();
    selection.cursor.clearSelection();
    setExtraSelections({ selection });
}

int CodeEditor::lineNumberAreaWidth() const
{
    if (!m_lineNumbersVisible)
        return 0;
    int digits = 1;
    for (int n = blockCount(); n > 9; n /= 10)
        ++digits;
    return 3 + digits * fontMetrics().horizontalAdvance(QLatin1Char('9'));
}

void CodeEditor::updateLineNumberAreaWidth(int)
{
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void CodeEditor::updateLineNumberArea(const QRect &rect, int dy)
{
    if (dy)
        m_lineNumberArea->scroll(0, dy);
    else
        m_lineNumberArea->update(0, rect.y(), m_lineNumberArea->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateLineNumberAreaWidth(0);
}

void CodeEditor::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect cr = contentsRect();
    m_lineNumberArea->setGeometry(QRect(cr.left(), cr.top(), lineNumberAreaWidth(), cr.height()));
}

void CodeEditor::lineNumberAreaPaintEvent(QPaintEvent *event)
{
    if (!m_lineNumbersVisible)
        return;
    QPainter painter(m_lineNumberArea);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));

    QTextBlock block = firstVisibleBlock();
    int number = block.blockNumber();
    int top = int(blockBoundingGeometry(block).translated(contentOffset()).top());
    int bottom = top + int(blockBoundingRect(block).height());
    while (block.isValid() && top <= event->rect().bottom()) {
        if (block.isVisible() && bottom >= event->rect().top()) {
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(0, top, m_lineNumberArea->width(), fontMetrics().height(),
                             Qt::AlignRight, QString::number(number + 1));
        }
        block = block.next();
        top = bottom;
        bottom = top + int(blockBoundingRect(block).height());
        ++number;
    }
}

bool CodeEditor::setCursorPosition(int position)
{
    if (position < 0)
        return false;
    QTextCursor cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

bool CodeEditor::setCursorPosition(int line, int column)
{
    CVSingleton<Log>::instance()->addMsg(
            QStringLiteral("Set cursor position to line: %1, column: %2").arg(line).arg(column),
            Log::Debug, QSourceLocation());
    if (line - 1 < 0)
        return false;
    // A line beyond the last gives an invalid block at position 0: the column then counts from
    // the start of the document.
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    QTextCursor cursor = textCursor();
    cursor.setPosition(block.position());
    if (column > 0)
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, column - 1);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

bool CodeEditor::setCursorPosition(const QSourceLocation &location)
{
    return setCursorPosition(int(location.line()), int(location.column()));
}

void CodeEditor::markLine(int line)
{
    const QTextBlock block = document()->findBlockByNumber(qMax(line - 1, 0));
    if (!block.isValid())
        return;
    m_markCursor = QTextCursor(block);
    QTextBlockFormat format = block.blockFormat();
    format.setBackground(QBrush(palette().color(QPalette::Highlight)));
    format.setForeground(QBrush(palette().color(QPalette::HighlightedText)));
    m_markCursor.setBlockFormat(format);
}

void CodeEditor::clearLineMark()
{
    if (m_markCursor.isNull())
        return;
    m_markCursor.setBlockFormat(QTextBlockFormat());
}

bool CodeEditor::find(const QString &text, QTextDocument::FindFlags options)
{
    if (!QPlainTextEdit::find(text, options))
        return false;
    QTextEdit::ExtraSelection match;
    match.format.setBackground(isReadOnly() ? QColor(Qt::darkGray) : QColor(Qt::blue).lighter(160));
    match.cursor = textCursor();
    QList<QTextEdit::ExtraSelection> selections = extraSelections();
    selections.append(match);
    setExtraSelections(selections);
    return true;
}

void CodeEditor::setSchema(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    const QString canonical = QFileInfo(fileName).canonicalFilePath();
    QFile file(canonical);
    if (canonical.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        logError(tr("Warning: Unable to open schema file %1 for syntax highlighting purposes.")
                         .arg(fileName));
        return;
    }
    QDomDocument schema;
    if (!schema.setContent(&file, true)) {
        logError(tr("Unable to load schema file for syntax highlighting."));
        return;
    }
    setSchema(schema);
}

void CodeEditor::setSchema(const QDomDocument &schema)
{
    m_elementNames = declaredNames(schema, QStringLiteral("element"));
    m_attributeNames = declaredNames(schema, QStringLiteral("attribute"));
    if (m_highlighter) {
        delete m_highlighter;
        m_highlighter = new XmlHighlighter(document());
    }
    setSyntaxHighlightEnabled(m_highlighter != nullptr);
}

} // namespace CVReportView
