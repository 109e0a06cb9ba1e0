#include "shelleditorparts.h"

#include "editortab.h"
#include "fileservsavedialog.h"
#include "mainwidget.h"
#include "messagewidget.h"
#include "persistentsplitter.h"
#include "templateeditor.h"
#include "templatefilemodel.h"

namespace CVReportView {

EditorHost *ShellEditorParts::createEditorHost(QWidget *parent)
{
    return new MainWidgetHost(new MainWidget(messages, parent));
}

QWidget *ShellEditorParts::createElementPalette(QWidget *parent)
{
    return new EditorTab(parent);
}

QPlainTextEdit *ShellEditorParts::createTemplateEditor(QWidget *parent)
{
    return new TemplateEditor(parent);
}

QWidget *ShellEditorParts::createMessagePanel(QWidget *parent)
{
    return new MessageWidget(messages, parent);
}

QSplitter *ShellEditorParts::createSplitter(const QString &key, Qt::Orientation orientation,
                                            const QList<QWidget *> &widgets, QWidget *parent,
                                            const QList<int> &firstSizes)
{
    auto *splitter = new PersistentSplitter(key, orientation, parent);
    for (QWidget *widget : widgets)
        splitter->addWidget(widget);
    splitter->restoreSettings(firstSizes);
    return splitter;
}

QAbstractItemModel *ShellEditorParts::createTemplateFileModel(QObject *parent)
{
    return new TemplateFileModel(parent);
}

TemplateUrl ShellEditorParts::getRemoteSaveUrl(const QHash<QString, CVDBServer *> &servers,
                                               const QStringList &filters,
                                               const QString &title, QWidget *parent)
{
    QString selectedFilter = filters.value(0);
    return FileServDialog::getSaveUrl(
        servers, parent, title,
        QStringList{ TemplateUrl::bookmarksDirectory(), TemplateUrl::customDirectory() },
        filters, &selectedFilter);
}

MainWidget *ShellEditorParts::mainWidget(EditorHost *host)
{
    return host ? qobject_cast<MainWidget *>(host->widget()) : nullptr;
}

MainWidgetHost::MainWidgetHost(MainWidget *widget) : QObject(widget), m_widget(widget) {}

QWidget *MainWidgetHost::widget()
{
    return m_widget;
}

QPlainTextEdit *MainWidgetHost::currentEditor() const
{
    return m_widget->currentEditor();
}

QPlainTextEdit *MainWidgetHost::editorAt(int index) const
{
    return m_widget->editorAt(index);
}

QPlainTextEdit *MainWidgetHost::editorForUrl(const TemplateUrl &url) const
{
    return m_widget->editorForUrl(url);
}

bool MainWidgetHost::isModified() const
{
    return m_widget->isModified();
}

QList<QUrl> MainWidgetHost::modifiedUrls() const
{
    return m_widget->modifiedUrls();
}

TemplateUrl MainWidgetHost::newBufferUrl() const
{
    return m_widget->newBufferUrl();
}

QPlainTextEdit *MainWidgetHost::addTab(const TemplateUrl &url)
{
    return m_widget->addTab(url);
}

bool MainWidgetHost::removeEditor(QWidget *editor)
{
    return m_widget->removeEditor(editor);
}

bool MainWidgetHost::removeTab(const TemplateUrl &url)
{
    return m_widget->removeTab(url);
}

void MainWidgetHost::showEditorPanel()
{
    m_widget->showEditorPanel(true);
}

void MainWidgetHost::validate()
{
    m_widget->validate();
}

void MainWidgetHost::reloadSettings()
{
    m_widget->reloadSettings();
}

TemplateUrl MainWidgetHost::editorUrl(const QPlainTextEdit *editor) const
{
    auto *templateEditor = qobject_cast<const TemplateEditor *>(editor);
    return templateEditor ? templateEditor->templateUrl() : TemplateUrl();
}

void MainWidgetHost::setEditorUrl(QPlainTextEdit *editor, const TemplateUrl &url)
{
    if (auto *templateEditor = qobject_cast<TemplateEditor *>(editor))
        templateEditor->setTemplateUrl(url);
}

void MainWidgetHost::insertTag(QPlainTextEdit *editor, const QStringList &texts)
{
    if (auto *templateEditor = qobject_cast<TemplateEditor *>(editor))
        templateEditor->insertTag(texts);
}

void MainWidgetHost::setCursorPosition(QPlainTextEdit *editor, int line, int column)
{
    if (auto *codeEditor = qobject_cast<CodeEditor *>(editor))
        codeEditor->setCursorPosition(line, column);
}

} // namespace CVReportView
