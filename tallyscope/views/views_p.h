#ifndef CVREPORTVIEW_VIEWS_P_H
#define CVREPORTVIEW_VIEWS_P_H

#include "cvsingleton.h"
#include "log.h"

#include <QLatin1String>
#include <QString>
#include <QUrl>

// What the workspace views share among themselves.
namespace CVReportView {

// The product word of titles such as "Corvane - Save Template".
const QLatin1String viewsProductWord("Corvane");

// Log lines of the views carry no source location.
inline void viewsLog(const QString &text, Log::LogLevel level)
{
    CVSingleton<Log>::instance()->addMsg(text, level);
}

// A URL as the views show and log it. System URLs carry a user's stored password, which
// never goes to the screen or the log. Directory URLs of a system have a path without its
// leading slash, which QUrl takes for invalid and would print as nothing.
inline QString shownUrl(const QUrl &url)
{
    QUrl shown = url;
    const QString path = shown.path();
    if (!shown.host().isEmpty() && !path.isEmpty() && !path.startsWith(QLatin1Char('/')))
        shown.setPath(QLatin1Char('/') + path);
    return shown.toString(QUrl::RemovePassword);
}

} // namespace CVReportView

#endif
