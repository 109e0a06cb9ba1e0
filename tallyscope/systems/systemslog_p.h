#ifndef SYSTEMSLOG_P_H
#define SYSTEMSLOG_P_H

#include "cvsingleton.h"
#include "log.h"

#include <QString>

// Log lines of the systems area: traces at Debug, failures at Error, no source location.
namespace CVReportView {

inline void systemsLogDebug(const QString &text)
{
    CVSingleton<Log>::instance()->addMsg(text, Log::Debug);
}

inline void systemsLogError(const QString &text)
{
    CVSingleton<Log>::instance()->addMsg(text, Log::Error);
}

} // namespace CVReportView

#endif
