#ifndef CVREPORTVIEW_SHELLLOG_P_H
#define CVREPORTVIEW_SHELLLOG_P_H

#include "cvsingleton.h"
#include "log.h"

namespace CVReportView {

// A line of the program's log without a source location, as the shell writes its own.
inline void shellLog(const QString &text, Log::LogLevel level)
{
    CVSingleton<Log>::instance()->addMsg(text, level, QSourceLocation());
}

} // namespace CVReportView

#endif
