#ifndef CVREPORTVIEW_SHELLEDITORPARTS_H
#define CVREPORTVIEW_SHELLEDITORPARTS_H

#include "editorhost.h"
#include "editorparts.h"

#include <QObject>

namespace CVReportView {

class MainWidget;
class MessageModel;

// The template editor's classes as the workspace views ask for them: the editor host is the
// editor's MainWidget, the palette its EditorTab, messages panels show the main window's one
// message model. The parts object itself is owned by the main window.
class ShellEditorParts : public EditorParts
{
public:
    explicit ShellEditorParts(MessageModel *messages) : messages(messages) {}

    EditorHost *createEditorHost(QWidget *parent) override;
    QWidget *createElementPalette(QWidget *parent) override;
    QPlainTextEdit *createTemplateEditor(QWidget *parent) override;
    QWidget *createMessagePanel(QWidget *parent) override;
    QSplitter *createSplitter(const QString &key, Qt::Orientation orientation,
                              const QList<QWidget *> &widgets, QWidget *parent,
                              const QList<int> &firstSizes) override;
    QAbstractItemModel *createTemplateFileModel(QObject *parent) override;
    TemplateUrl getRemoteSaveUrl(const QHash<QString, CVDBServer *> &servers,
                                 const QStringList &filters, const QString &title,
                                 QWidget *parent) override;

    // The MainWidget behind an editor host that these parts made; null for any other.
    static MainWidget *mainWidget(EditorHost *host);

private:
    MessageModel *const messages;
};

// EditorHost over a MainWidget; a child of the widget, so it lives exactly as long.
class MainWidgetHost : public QObject, public EditorHost
{
    Q_OBJECT

public:
    explicit MainWidgetHost(MainWidget *widget);

    MainWidget *mainWidget() const { return m_widget; }

    QWidget *widget() override;
    QPlainTextEdit *currentEditor() const override;
    QPlainTextEdit *editorAt(int index) const override;
    QPlainTextEdit *editorForUrl(const TemplateUrl &url) const override;
    bool isModified() const override;
    QList<QUrl> modifiedUrls() const override;
    TemplateUrl newBufferUrl() const override;
    QPlainTextEdit *addTab(const TemplateUrl &url) override;
    bool removeEditor(QWidget *editor) override;
    bool removeTab(const TemplateUrl &url) override;
    void showEditorPanel() override;
    void validate() override;
    void reloadSettings() override;
    TemplateUrl editorUrl(const QPlainTextEdit *editor) const override;
    void setEditorUrl(QPlainTextEdit *editor, const TemplateUrl &url) override;
    void insertTag(QPlainTextEdit *editor, const QStringList &texts) override;
    void setCursorPosition(QPlainTextEdit *editor, int line, int column) override;

private:
    MainWidget *const m_widget;
};

} // namespace CVReportView

#endif
