#include "mainwidget.h"

#include "cvsingleton.h"
#include "editorpanel.h"
#include "editorsettings.h"
#include "editortabwidget.h"
#include "log.h"
#include "messagemodel.h"
#include "messagewidget.h"
#include "persistentsplitter.h"
#include "refusingnetworkaccessmanager_p.h"
#include "templateeditor.h"
#include "validationmessagehandler_p.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <QXmlSchema>
#include <QXmlSchemaValidator>

namespace CVReportView {

namespace {

void log(const QString &text, Log::LogLevel level)
{
    CVSingleton<Log>::instance()->addMsg(text, level, QSourceLocation());
}

// URLs in log lines and tool tips, without a password.
QString urlText(const QUrl &url)
{
    return url.toString(QUrl::RemovePassword);
}

} // namespace

MainWidget::MainWidget(MessageModel *messages, QWidget *parent)
    : QWidget(parent), refusingNetwork(new RefusingNetworkAccessManager(this))
{
    splitter = new PersistentSplitter(QLatin1String(editorSplitLayoutSettingsKey), Qt::Vertical,
                                      this);
    QWidget *container = new QWidget(splitter);
    tabWidget = new EditorTabWidget(container);
    tabWidget->setDocumentMode(true);
    tabWidget->setTabsClosable(true);
    tabWidget->setMovable(true);
    editorPanel = new EditorPanel(container);
    QVBoxLayout *containerLayout = new QVBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    containerLayout->setSpacing(0);
    containerLayout->addWidget(tabWidget);
    containerLayout->addWidget(editorPanel);
    connect(tabWidget, SIGNAL(selectTemplate(TemplateUrl)), this,
            SIGNAL(selectTemplate(TemplateUrl)));
    connect(tabWidget, SIGNAL(reloadTemplate(TemplateUrl)), this,
            SIGNAL(reloadTemplate(TemplateUrl)));

    splitter->addWidget(container);
    messageWidget = new MessageWidget(messages, splitter);
    splitter->addWidget(messageWidget);

    QVBoxLayout *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    // First start: the template's text gets three quarters of the height.
    splitter->restoreSettings({ 300, 100 });

    connect(tabWidget, SIGNAL(currentChanged(int)), this, SLOT(onCurrentTabChanged(int)));
    connect(tabWidget, SIGNAL(currentChanged(int)), this, SIGNAL(currentTabChanged(int)));
    connect(tabWidget, SIGNAL(tabCloseRequested(int)), this, SIGNAL(tabCloseRequested(int)));
    connect(messageWidget, SIGNAL(messageActivated(const CVReportView::MessageItem*)), this,
            SLOT(onMessageActivated(const CVReportView::MessageItem*)));

    showEditorPanel(false);
}

MainWidget::~MainWidget() = default;

QString MainWidget::schemaPath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + schemaFileName();
}

TemplateEditor *MainWidget::currentEditor() const
{
    return qobject_cast<TemplateEditor *>(tabWidget->currentWidget());
}

TemplateEditor *MainWidget::editorAt(int index) const
{
    if (index < 0 || index >= tabWidget->count())
        return nullptr;
    return qobject_cast<TemplateEditor *>(tabWidget->widget(index));
}

int MainWidget::currentTab() const
{
    return tabWidget->currentIndex();
}

void MainWidget::setCurrentTab(int index)
{
    tabWidget->setCurrentIndex(index);
}

bool MainWidget::isModified() const
{
    return !modifiedUrls().isEmpty();
}

QList<QUrl> MainWidget::modifiedUrls() const
{
    QList<QUrl> urls;
    for (int i = 0; i < tabWidget->count(); ++i) {
        const TemplateEditor *editor = editorAt(i);
        if (editor && editor->document()->isModified())
            urls << editor->templateUrl();
    }
    return urls;
}

bool MainWidget::showEditor(const TemplateUrl &url)
{
    QWidget *editor = editors.value(url);
    if (!editor)
        return false;
    tabWidget->setCurrentWidget(editor);
    return true;
}

TemplateEditor *MainWidget::editorForUrl(const TemplateUrl &url) const
{
    return qobject_cast<TemplateEditor *>(editors.value(url));
}

int MainWidget::indexOfUrl(const TemplateUrl &url) const
{
    QWidget *editor = editors.value(url);
    return editor ? tabWidget->indexOf(editor) : -1;
}

TemplateUrl MainWidget::newBufferUrl() const
{
    TemplateUrl url;
    url.setScheme(TemplateUrl::bufferScheme());
    const int first = editors.size();
    for (int n = first; n < first + 100; ++n) {
        url.setPath(tr("Unnamed-%1.rdx").arg(n));
        if (!editors.contains(url))
            return url;
    }
    log(QStringLiteral("Unable to generate a new unique buffer url: %1").arg(urlText(url)),
        Log::Error);
    return url;
}

TemplateEditor *MainWidget::addTab(const TemplateUrl &url)
{
    if (editors.contains(url)) {
        log(QStringLiteral("An editor with URL %1 already exists.").arg(urlText(url)), Log::Error);
        return nullptr;
    }
    TemplateEditor *editor = new TemplateEditor(tabWidget);
    connect(editor, SIGNAL(templateUrlChanged(TemplateUrl,TemplateUrl)), this,
            SLOT(onEditorUrlChanged(TemplateUrl,TemplateUrl)));
    connect(editor, SIGNAL(templateUrlChanged(TemplateUrl,TemplateUrl)), this,
            SIGNAL(templateUrlChanged(TemplateUrl,TemplateUrl)));
    connect(editor, SIGNAL(modificationChanged(TemplateUrl,bool)), this,
            SLOT(onEditorModificationChanged(TemplateUrl,bool)));
    editor->setTemplateUrl(url);

    const int index = tabWidget->addTab(editor, editor->objectName());
    tabWidget->setTabToolTip(index, url.displayName());
    editors.insert(url, editor);
    emit documentsChanged(editors.keys());
    log(QStringLiteral("New editor created with URL %1 and index %2, object: %3")
                .arg(urlText(url), QString::number(index), Log::describeObject(editor)),
        Log::Debug);
    return editor;
}

bool MainWidget::removeEditor(QWidget *editor)
{
    const int index = editor ? tabWidget->indexOf(editor) : -1;
    if (index < 0)
        return false;
    tabWidget->removeTab(index);
    const TemplateEditor *templateEditor = qobject_cast<TemplateEditor *>(editor);
    const TemplateUrl url = templateEditor ? templateEditor->templateUrl() : TemplateUrl();
    if (editors.remove(url) == 0)
        log(QStringLiteral("Unable to remove document %1 from document collection.")
                    .arg(urlText(url)),
            Log::Error);
    log(QStringLiteral("Removing editor with URL %1 and index %2, object: %3")
                .arg(urlText(url), QString::number(index), Log::describeObject(editor)),
        Log::Debug);
    emit documentsChanged(editors.keys());
    return true;
}

bool MainWidget::removeTab(const TemplateUrl &url)
{
    QWidget *editor = editors.value(url);
    if (!editor) {
        log(QStringLiteral("Unable to remove editor with URL %1, not found.").arg(urlText(url)),
            Log::Debug);
        return false;
    }
    return removeEditor(editor);
}

bool MainWidget::removeTab(int index)
{
    const TemplateEditor *editor = editorAt(index);
    return editor && removeTab(editor->templateUrl());
}

void MainWidget::showEditorPanel(bool show)
{
    editorPanel->setVisible(show);
    editorPanel->setFocus();
}

void MainWidget::reloadSettings()
{
    for (QWidget *editor : qAsConst(editors)) {
        if (TemplateEditor *templateEditor = qobject_cast<TemplateEditor *>(editor))
            templateEditor->loadSettings();
    }
}

void MainWidget::onMessageActivated(const MessageItem *message)
{
    if (!message || message->location.line() == -1)
        return;
    TemplateEditor *editor = editorForUrl(TemplateUrl(message->location.uri()));
    if (!editor)
        return;
    tabWidget->setCurrentWidget(editor);
    editor->setCursorPosition(message->location);
    editor->ensureCursorVisible();
}

void MainWidget::onEditorUrlChanged(const TemplateUrl &oldUrl, const TemplateUrl &newUrl)
{
    if (!editors.contains(oldUrl))
        return;
    QWidget *editor = editors.take(oldUrl);
    if (editor) {
        const int index = tabWidget->indexOf(editor);
        tabWidget->setTabText(index, editor->objectName());
        tabWidget->setTabToolTip(index, urlText(newUrl));
    }
    editors.insert(newUrl, editor);
    emit templateUrlChanged(oldUrl, newUrl);
    emit documentsChanged(editors.keys());
    log(QStringLiteral("Editor %1 changed document URL from %2 to %3.")
                .arg(Log::describeObject(editor), urlText(oldUrl), urlText(newUrl)),
        Log::Debug);
}

void MainWidget::onEditorModificationChanged(const TemplateUrl &url, bool modified)
{
    QWidget *editor = editors.value(url);
    if (!editor)
        return;
    QString title = TemplateEditor::nameForUrl(url);
    if (modified)
        title += QLatin1Char('*');
    tabWidget->setTabText(tabWidget->indexOf(editor), title);
}

void MainWidget::onCurrentTabChanged(int index)
{
    if (TemplateEditor *editor = editorAt(index))
        editorPanel->setEditor(editor);
}

bool MainWidget::loadSchema(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QUrl url = canonical.isEmpty() ? QUrl() : QUrl::fromLocalFile(canonical);
    if (!schema) {
        schema.reset(new QXmlSchema);
        schema->setNetworkAccessManager(refusingNetwork);
    }
    if (schema->documentUri().toString() == url.toString() && schema->isValid())
        return true;
    // Read here, not through the schema's loader, which would follow the URL anywhere.
    QFile file(canonical);
    if (canonical.isEmpty() || !file.open(QIODevice::ReadOnly)
        || !schema->load(file.readAll(), url)) {
        log(QStringLiteral("Warning: Unable to load schema file: %1").arg(url.toString()),
            Log::Error);
        return false;
    }
    return true;
}

void MainWidget::validate()
{
    TemplateEditor *editor = currentEditor();
    if (!editor)
        return;
    const QString path = schemaPath();
    if (!loadSchema(path)) {
        messageWidget->add(tr("The schema file (%1) is either invalid or missing.").arg(path),
                           MessageItem::Error, QTime(), QSourceLocation());
        return;
    }
    ValidationMessageHandler handler;
    QXmlSchemaValidator validator(*schema);
    validator.setMessageHandler(&handler);
    validator.setNetworkAccessManager(refusingNetwork);
    if (validator.validate(editor->toPlainText().toUtf8(), QUrl())) {
        messageWidget->add(tr("Validation successful"), MessageItem::Info, QTime(),
                           QSourceLocation());
        editor->clearLineMark();
        return;
    }
    QSourceLocation location;
    location.setLine(handler.sourceLocation.line());
    location.setColumn(handler.sourceLocation.column());
    messageWidget->add(handler.description, MessageItem::Error, QTime(), location);
    editor->setCursorPosition(int(location.line()), int(location.column()));
}

} // namespace CVReportView
