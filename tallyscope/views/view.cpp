/*
 * Keeps the main window as QObject parent, plus name and icon.
 */
#include "view.h"

namespace CVReportView {

View::View(QObject *mainWindow, const QString &name, const QIcon &icon)
    : QObject(mainWindow), mainWindow(mainWindow), viewName(name), viewIcon(icon)
{
}

} // namespace CVReportView
