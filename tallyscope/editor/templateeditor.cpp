#include "templateeditor.h"

#include "cvsingleton.h"
#include "editorsettings.h"
#include "log.h"
#include "settingskeys.h"

#include <QFont>
#include <QFontMetricsF>
#include <QSettings>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace CVReportView {

TemplateEditor::TemplateEditor(QWidget *parent) : CodeEditor(parent), m_url(QString())
{
    setObjectName(QStringLiteral("TemplateEditor"));
    connect(this, SIGNAL(modificationChanged(bool)), this, SLOT(onModificationChanged(bool)));
    loadSettings();
}

void TemplateEditor::setTemplateUrl(const TemplateUrl &url)
{
    const TemplateUrl oldUrl = m_url;
    m_url = url;
    setObjectName(nameForUrl(url));
    emit templateUrlChanged(oldUrl, url);
}

QString TemplateEditor::nameForUrl(const TemplateUrl &url)
{
    return url.fileName();
}

void TemplateEditor::insertTag(const QStringList &list)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    if (cursor.hasSelection()) {
        // Not selectedText(): that turns line breaks into paragraph separators.
        const QString selected = cursor.selection().toPlainText();
        cursor.insertText(list.value(0));
        cursor.insertText(selected);
        if (list.size() > 1)
            cursor.insertText(list.at(1));
    } else {
        cursor.insertText(list.join(QString()));
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

void TemplateEditor::loadSettings()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(reportsSettingsGroup));
    const QString fontText =
            settings.value(QLatin1String(editorFontSettingsKey), QStringLiteral("Monospace"))
                    .toString();
    setSyntaxHighlightEnabled(
            settings.value(QLatin1String(editorSyntaxHighlightSettingsKey), true).toBool());
    setHighlightCurrentLine(
            settings.value(QLatin1String(editorLineHighlightSettingsKey), true).toBool());
    setLineNumbersVisible(
            settings.value(QLatin1String(editorLineNumbersVisibleSettingsKey), true).toBool());
    setWordWrapMode(QTextOption::WrapMode(
            settings.value(QLatin1String(editorWrapModeSettingsKey),
                           int(QTextOption::WrapAtWordBoundaryOrAnywhere))
                    .toInt()));
    settings.endGroup();

    if (fontText.isEmpty()) {
        QFont font(QStringLiteral("Monospace"), 10);
        font.setFixedPitch(true);
        setFont(font);
        return;
    }
    QFont font;
    if (font.fromString(fontText))
        setFont(font);
    else
        CVSingleton<Log>::instance()->addMsg(tr("Warning: Unable to restore font from config."),
                                             Log::Error, QSourceLocation());
    // Measured in the font as the editor resolves it: a description without a size would
    // otherwise be measured at another size than the one shown.
    setTabStopDistance(4 * QFontMetricsF(this->font()).horizontalAdvance(QLatin1Char(' ')));
}

void TemplateEditor::onModificationChanged(bool modified)
{
    emit modificationChanged(m_url, modified);
}

} // namespace CVReportView
