#ifndef CVREPORTVIEW_FINDREPLACEWIDGET_H
#define CVREPORTVIEW_FINDREPLACEWIDGET_H

#include "ui_findreplacewidget.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

namespace CVReportView {

// The find and replace bar of the editor panel. A search runs from the editor's cursor towards
// the end (or, with "Search backwards", the start) of the document without wrapping, selects
// and colours the match and remembers it; Replace replaces the remembered match and moves on
// to the next one. The editor is not owned.
class FindReplaceWidget : public QWidget, private Ui::FindReplaceWidget
{
    Q_OBJECT

public:
    enum SearchStatus : int { SearchNotStarted = 0, SearchNoMatch = 1, SearchMatch = 2 };
    Q_ENUM(SearchStatus)

    explicit FindReplaceWidget(QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    void setEditor(QPlainTextEdit *editor);

    bool find(const QString &text, QTextDocument::FindFlags flags);
    void replace(const QString &text);

    QTextDocument::FindFlags options() const;
    void setOptions(QTextDocument::FindFlags flags);

public slots:
    void setFocus() { setFocus(Qt::OtherFocusReason); }
    void setFocus(Qt::FocusReason reason);

signals:
    void searchStatusChanged(CVReportView::FindReplaceWidget::SearchStatus status);
    void searchStatusChanged(const QString &message);

private slots:
    bool onFindButton();
    bool onReplaceButton();
    void onFindStringChanged(const QString &newString);
    void onReplaceStringChanged(const QString &newString);
    QString statusToString(CVReportView::FindReplaceWidget::SearchStatus status) const;

private:
    void reportStatus(SearchStatus status);
    void logError(const char *text) const;
    bool rememberedMatchIs(const QString &text) const;

    QPointer<QPlainTextEdit> m_editor;
    QTextCursor m_match;
    QString m_statusTexts[3];
};

} // namespace CVReportView

#endif
