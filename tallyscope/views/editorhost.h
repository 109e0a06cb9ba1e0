#ifndef CVREPORTVIEW_EDITORHOST_H
#define CVREPORTVIEW_EDITORHOST_H

#include "templateurl.h"

#include <QList>
#include <QStringList>
#include <QUrl>

class QPlainTextEdit;
class QWidget;

namespace CVReportView {

// The template editor's host (one editor tab per open template document, keyed by the
// document's URL) as the editor view drives it. Editors are the host's template editors;
// the view reaches their text through QPlainTextEdit and the rest through the host.
//
// widget() is the editor view's main widget and emits, connected by name:
//     currentTabChanged(int)   tabCloseRequested(int)   reloadTemplate(TemplateUrl)
//     templateUrlChanged(TemplateUrl,TemplateUrl)
// The host lives as long as its widget.
class EditorHost
{
public:
    virtual ~EditorHost() = default;

    virtual QWidget *widget() = 0;

    // Null when there is no such tab or editor.
    virtual QPlainTextEdit *currentEditor() const = 0;
    virtual QPlainTextEdit *editorAt(int index) const = 0;
    virtual QPlainTextEdit *editorForUrl(const TemplateUrl &url) const = 0;
    // Whether any open document has unsaved changes, and their URLs in tab order.
    virtual bool isModified() const = 0;
    virtual QList<QUrl> modifiedUrls() const = 0;
    // A buffer URL ("buffer:Unnamed-N.rdx") that no open editor has.
    virtual TemplateUrl newBufferUrl() const = 0;
    // A new tab for the URL, announced through templateUrlChanged from the empty URL; null
    // when the URL is open already.
    virtual QPlainTextEdit *addTab(const TemplateUrl &url) = 0;
    virtual bool removeEditor(QWidget *editor) = 0;
    virtual bool removeTab(const TemplateUrl &url) = 0;
    // The find and replace panel, shown and focused.
    virtual void showEditorPanel() = 0;
    // Schema validation of the current document, reported in the messages panel.
    virtual void validate() = 0;
    virtual void reloadSettings() = 0;

    // Of one editor of the host.
    virtual TemplateUrl editorUrl(const QPlainTextEdit *editor) const = 0;
    // Gives the editor a new document URL: its url, its object name, then its
    // templateUrlChanged(old, new), which the host and the view follow.
    virtual void setEditorUrl(QPlainTextEdit *editor, const TemplateUrl &url) = 0;
    // With a selection: first text, selection, second text; without: all texts at the cursor.
    virtual void insertTag(QPlainTextEdit *editor, const QStringList &texts) = 0;
    // Line counts from 1; column -1 is the start of the line.
    virtual void setCursorPosition(QPlainTextEdit *editor, int line, int column) = 0;
};

} // namespace CVReportView

#endif
