#ifndef CVREPORTVIEW_MAINWIDGET_H
#define CVREPORTVIEW_MAINWIDGET_H

#include "templateurl.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QScopedPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QXmlSchema;

namespace CVReportView {

class EditorPanel;
class EditorTabWidget;
class MessageItem;
class MessageModel;
class MessageWidget;
class PersistentSplitter;
class TemplateEditor;

// The template editor host at the centre of the editor view: one TemplateEditor tab per open
// document, keyed by its URL, the find/replace panel under the tabs and the messages panel
// below a splitter ("Reports::EditorSplitLayout"). It names new buffers ("Unnamed-%1.rdx"),
// keeps tab titles in step with each editor's URL and modified state, announces the open
// documents, and validates the current document against "reporttemplate-10.xsd" beside the
// program.
//
// Editors leave only through removeEditor/removeTab; the tab close button only asks
// (tabCloseRequested). A removed editor is not deleted: it stays a hidden child of the tabs.
// Validation never reaches the network or other files: the schema may not include or import
// other documents, and a document's own schema references are refused.
class MainWidget : public QWidget
{
    Q_OBJECT

public:
    MainWidget(MessageModel *messages, QWidget *parent = nullptr);
    ~MainWidget() override;

    static QString schemaFileName() { return QStringLiteral("reporttemplate-10.xsd"); }
    // The application directory and the schema's file name.
    static QString schemaPath();

    TemplateEditor *currentEditor() const;
    TemplateEditor *editorAt(int index) const;
    bool isModified() const;
    QList<QUrl> modifiedUrls() const;
    bool showEditor(const TemplateUrl &url);
    TemplateEditor *editorForUrl(const TemplateUrl &url) const;
    int indexOfUrl(const TemplateUrl &url) const;
    TemplateUrl newBufferUrl() const;
    bool removeEditor(QWidget *editor);

    // The main window clears it and adds run messages to it.
    MessageWidget *messageWidget;

public slots:
    // Validates the current editor; the editor view keeps the action off without one.
    void validate();
    void showEditorPanel(bool show);
    void showEditorPanel() { showEditorPanel(true); }
    void setCurrentTab(int index);
    int currentTab() const;
    // Null when the URL is open already. The new tab is not made current.
    CVReportView::TemplateEditor *addTab(const TemplateUrl &url);
    CVReportView::TemplateEditor *addTab() { return addTab(TemplateUrl(QString())); }
    bool removeTab(int index);
    bool removeTab(const TemplateUrl &url);
    void reloadSettings();
    void onMessageActivated(const CVReportView::MessageItem *message);
    void onEditorUrlChanged(const TemplateUrl &oldUrl, const TemplateUrl &newUrl);
    void onEditorModificationChanged(const TemplateUrl &url, bool modified);
    void onCurrentTabChanged(int index);

signals:
    void currentTabChanged(int index);
    void tabCloseRequested(int index);
    void templateUrlChanged(const TemplateUrl &oldUrl, const TemplateUrl &newUrl);
    void documentsChanged(const QList<QUrl> &urls);
    void selectTemplate(const TemplateUrl &url);
    void reloadTemplate(const TemplateUrl &url);

private:
    bool loadSchema(const QString &path);

    EditorTabWidget *tabWidget;
    PersistentSplitter *splitter;
    EditorPanel *editorPanel;
    QScopedPointer<QXmlSchema> schema;
    QNetworkAccessManager *refusingNetwork;
    QMap<QUrl, QWidget *> editors;
};

} // namespace CVReportView

#endif
