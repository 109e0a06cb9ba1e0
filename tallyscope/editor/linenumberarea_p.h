#ifndef CVREPORTVIEW_LINENUMBERAREA_P_H
#define CVREPORTVIEW_LINENUMBERAREA_P_H

#include "codeeditor.h"

#include <QWidget>

namespace CVReportView {

// The gutter of a CodeEditor: its editor places it and paints the numbers into it.
class LineNumberArea : public QWidget
{
public:
    explicit LineNumberArea(CodeEditor *editor) : QWidget(editor), m_codeEditor(editor) {}

    QSize sizeHint() const override { return QSize(m_codeEditor->lineNumberAreaWidth(), 0); }

protected:
    void paintEvent(QPaintEvent *event) override { m_codeEditor->lineNumberAreaPaintEvent(event); }

private:
    CodeEditor *m_codeEditor;
};

} // namespace CVReportView

#endif
