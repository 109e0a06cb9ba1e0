#ifndef CVREPORTVIEW_EDITORPARTS_H
#define CVREPORTVIEW_EDITORPARTS_H

#include "templateurl.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QObject;
class QPlainTextEdit;
class QSplitter;
class QWidget;

namespace CVReportView {

class CVDBServer;
class EditorHost;

// The pieces of the template editor that the workspace views show. The application shell
// makes them from the editor's classes (named below) over its own message model. Every piece
// is created as a child of the parent given and is owned through it.
class EditorParts
{
public:
    virtual ~EditorParts() = default;

    // The editor host (MainWidget) with the main window's messages.
    virtual EditorHost *createEditorHost(QWidget *parent) = 0;
    // The element palette (EditorTab); emits insert(QStringList) when an element is chosen.
    virtual QWidget *createElementPalette(QWidget *parent) = 0;
    // A template editor (TemplateEditor).
    virtual QPlainTextEdit *createTemplateEditor(QWidget *parent) = 0;
    // The messages panel (MessageWidget) on the main window's messages.
    virtual QWidget *createMessagePanel(QWidget *parent) = 0;
    // A splitter (PersistentSplitter) holding the widgets in order, its state restored from
    // the settings key and stored there again when it is destroyed; without a stored state,
    // the panes get firstSizes (PersistentSplitter::restoreSettings).
    virtual QSplitter *createSplitter(const QString &key, Qt::Orientation orientation,
                                      const QList<QWidget *> &widgets, QWidget *parent,
                                      const QList<int> &firstSizes) = 0;
    // The tree of template locations (TemplateFileModel); see templatelocation.h.
    virtual QAbstractItemModel *createTemplateFileModel(QObject *parent) = 0;
    // Runs the dialog that picks a file in a connected system's store (FileServSaveDialog)
    // and returns the chosen "fserv" URL; an empty URL when the user cancelled.
    virtual TemplateUrl getRemoteSaveUrl(const QHash<QString, CVDBServer *> &servers,
                                         const QStringList &filters, const QString &title,
                                         QWidget *parent) = 0;
};

} // namespace CVReportView

#endif
