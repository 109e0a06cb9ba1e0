#ifndef CVREPORTVIEW_TEMPLATEEDITOR_H
#define CVREPORTVIEW_TEMPLATEEDITOR_H

#include "codeeditor.h"
#include "templateurl.h"

#include <QStringList>

namespace CVReportView {

// The editor of one open template: a CodeEditor that knows the template's location, applies
// the "Reports" editor settings, inserts palette snippets, and reports its modification state
// and location changes together with its URL.
//
// Whoever gives an editor another location calls setTemplateUrl, which also renames the editor
// (nameForUrl, the tab title) and emits templateUrlChanged(old, new).
class TemplateEditor : public CodeEditor
{
    Q_OBJECT

public:
    explicit TemplateEditor(QWidget *parent = nullptr);

    TemplateUrl templateUrl() const { return m_url; }
    // Emits templateUrlChanged also when the URL stays the same.
    void setTemplateUrl(const TemplateUrl &url);

    // The last component of the URL's path.
    static QString nameForUrl(const TemplateUrl &url);

public slots:
    // With a selection: first text, the selected text, then the second text; without one all
    // texts joined. Either way one undo step, and the cursor ends after what was inserted.
    void insertTag(const QStringList &list);
    void loadSettings();

signals:
    void modificationChanged(const TemplateUrl &url, bool modified);
    void templateUrlChanged(const TemplateUrl &oldUrl, const TemplateUrl &newUrl);

private slots:
    void onModificationChanged(bool modified);

private:
    TemplateUrl m_url;
};

} // namespace CVReportView

#endif
