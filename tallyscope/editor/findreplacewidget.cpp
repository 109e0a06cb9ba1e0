#include "findreplacewidget.h"

#include "cvsingleton.h"
#include "log.h"

#include <QPlainTextEdit>
#include <QTextBlock>

namespace CVReportView {

FindReplaceWidget::FindReplaceWidget(QWidget *parent) : QWidget(parent)
{
    // Listeners queue or spy on the status by its full name.
    qRegisterMetaType<SearchStatus>("CVReportView::FindReplaceWidget::SearchStatus");
    setupUi(this);
    m_statusTexts[SearchNotStarted] = QString();
    m_statusTexts[SearchNoMatch] = tr("No match found");
    m_statusTexts[SearchMatch] = tr("Match found at line %1");
    connect(m_findbutton, SIGNAL(clicked()), this, SLOT(onFindButton()));
    connect(m_findedit, SIGNAL(returnPressed()), this, SLOT(onFindButton()));
    connect(m_replacebutton, SIGNAL(clicked()), this, SLOT(onReplaceButton()));
    connect(m_replaceedit, SIGNAL(returnPressed()), this, SLOT(onReplaceButton()));
}

void FindReplaceWidget::setEditor(QPlainTextEdit *editor)
{
    m_editor = editor;
}

void FindReplaceWidget::logError(const char *text) const
{
    CVSingleton<Log>::instance()->addMsg(
            QString::fromLatin1(text).arg(QLatin1String(metaObject()->className())), Log::Error,
            QSourceLocation());
}

void FindReplaceWidget::reportStatus(SearchStatus status)
{
    emit searchStatusChanged(status);
    QString message = m_statusTexts[status];
    if (status == SearchMatch)
        message = message.arg(m_editor->textCursor().blockNumber() + 1);
    emit searchStatusChanged(message);
}

bool FindReplaceWidget::find(const QString &text, QTextDocument::FindFlags flags)
{
    if (!m_editor) {
        logError("%1: No editor assigned.");
        return false;
    }
    if (!m_editor->find(text, flags)) {
        reportStatus(SearchNoMatch);
        return false;
    }
    reportStatus(SearchMatch);
    m_match = m_editor->textCursor();
    if (!m_match.hasSelection()) {
        logError("%1: Cursor has no selection.");
        return false;
    }
    QList<QTextEdit::ExtraSelection> selections = m_editor->extraSelections();
    QTextEdit::ExtraSelection match;
    match.format.setBackground(QColor(Qt::blue).lighter(160));
    match.cursor = m_match;
    selections.append(match);
    m_editor->setExtraSelections(selections);
    m_editor->ensureCursorVisible();
    return true;
}

void FindReplaceWidget::replace(const QString &text)
{
    if (!m_editor) {
        logError("%1: No editor assigned.");
        return;
    }
    // A match remembered from another editor names another document: it is not touched.
    if (!m_match.hasSelection() || m_match.document() != m_editor->document()) {
        logError("%1: Unable to replace, no selection defined.");
        return;
    }
    m_match.insertText(text);
}

QTextDocument::FindFlags FindReplaceWidget::options() const
{
    QTextDocument::FindFlags flags;
    if (m_reverse->isChecked())
        flags |= QTextDocument::FindBackward;
    if (m_casecheck->isChecked())
        flags |= QTextDocument::FindCaseSensitively;
    if (m_wholecheck->isChecked())
        flags |= QTextDocument::FindWholeWords;
    return flags;
}

void FindReplaceWidget::setOptions(QTextDocument::FindFlags flags)
{
    m_reverse->setChecked(flags & QTextDocument::FindBackward);
    m_casecheck->setChecked(flags & QTextDocument::FindCaseSensitively);
    m_wholecheck->setChecked(flags & QTextDocument::FindWholeWords);
}

void FindReplaceWidget::setFocus(Qt::FocusReason reason)
{
    m_findedit->setFocus(reason);
}

bool FindReplaceWidget::onFindButton()
{
    if (m_findedit->text().isEmpty())
        return false;
    return find(m_findedit->text(), options());
}

bool FindReplaceWidget::rememberedMatchIs(const QString &text) const
{
    if (m_match.isNull())
        return false;
    // A match replaced already has no selection left: replace() says so and the search moves
    // on.
    if (!m_match.hasSelection())
        return true;
    const Qt::CaseSensitivity sensitivity =
            options() & QTextDocument::FindCaseSensitively ? Qt::CaseSensitive
                                                           : Qt::CaseInsensitive;
    return m_match.selectedText().compare(text, sensitivity) == 0;
}

bool FindReplaceWidget::onReplaceButton()
{
    // The remembered match may be that of an earlier search for another text (the last search
    // found nothing): Replace only ever changes what the find field names.
    if (!rememberedMatchIs(m_findedit->text()) && !find(m_findedit->text(), options()))
        return false;
    replace(m_replaceedit->text());
    find(m_findedit->text(), options());
    return true;
}

void FindReplaceWidget::onFindStringChanged(const QString &)
{
    emit searchStatusChanged(SearchNotStarted);
    emit searchStatusChanged(m_statusTexts[SearchNotStarted]);
}

void FindReplaceWidget::onReplaceStringChanged(const QString &) {}

QString FindReplaceWidget::statusToString(SearchStatus status) const
{
    if (status < SearchNotStarted || status > SearchMatch)
        return tr("Unknown status.");
    return m_statusTexts[status];
}

} // namespace CVReportView
