#ifndef CVREPORTVIEW_VIEWHOST_H
#define CVREPORTVIEW_VIEWHOST_H

#include "templateurl.h"

class QWidget;

namespace CVReportView {

class EditorParts;
class SystemHandler;

// The main window as the workspace views see it: the parent of their widgets, side bars and
// dialogs, and the services they call on it. The application shell's main window provides it
// and hands it to every view it creates.
class ViewHost
{
public:
    virtual ~ViewHost() = default;

    // The window itself: the QObject parent of the views and the parent widget of their side
    // bars, widgets and dialogs; its window-modified flag shows unsaved documents.
    virtual QWidget *mainWindowWidget() = 0;
    // The connected-systems registry, alive as long as the window.
    virtual SystemHandler *systemHandler() const = 0;
    // The template editor's widgets and models, as the views create them.
    virtual EditorParts *editorParts() = 0;

    // Opens the template (a local file at once, a file-store file after its download) and
    // runs it when run is set; true when it was loaded or its download was requested.
    virtual bool loadTemplate(const TemplateUrl &url, bool run = false) = 0;
    // Adds the URL to the recent templates.
    virtual void touchTemplate(const TemplateUrl &url) = 0;
    // Starts a run that waited for a system's file store, and forgets it.
    virtual void processNextAction() = 0;
    virtual void onSystemManager() = 0;
    virtual void systemQuickConnect() = 0;
    // 1 after a system's plain error, 2 after a critical one; a command-line export that
    // ends with 2 writes no file.
    virtual void setErrorState(int state) = 0;
    // 0 no command-line export, 1 to PDF, 2 to CSV.
    virtual int exportMode() const = 0;
    // Writes the command-line export's file once the report is shown.
    virtual void endCommandLineExport() = 0;
};

} // namespace CVReportView

#endif
