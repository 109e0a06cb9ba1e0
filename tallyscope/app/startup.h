#ifndef CVREPORTVIEW_STARTUP_H
#define CVREPORTVIEW_STARTUP_H

#include "log.h"

#include <QString>
#include <QStringList>

class QSettings;
class QTranslator;

namespace CVReportView {

// The log options that the program takes out of its command line before the main window
// sees the rest.
struct LogOptions
{
    QString logFile;
    Log::LogLevel level = Log::CriticalError;
};

// Removes every "--logfile=NAME" and "--loglevel=LEVEL" that splits at "=" into exactly two
// non-empty parts; a later one replaces an earlier value. Anything else stays in the list.
LogOptions takeLogOptions(QStringList &arguments);

// Whether the process has a display to show windows on: the environment names an X or
// Wayland display or a Qt platform, or the arguments pick a platform with "-platform".
bool hasDisplay(int argc, char *argv[]);

// The language of the settings key "language", else the system locale's name.
QString chosenLanguage();

// Copies the group (the whole store for an empty name) with its keys and child groups.
void copySettingsGroup(QSettings &from, QSettings &to, const QString &group);

} // namespace CVReportView

#endif
