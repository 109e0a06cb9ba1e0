#include "startup.h"

#include "shellsettings.h"

#include <QLocale>
#include <QSettings>

namespace CVReportView {

LogOptions takeLogOptions(QStringList &arguments)
{
    LogOptions options;
    for (int i = 0; i < arguments.size();) {
        const QStringList parts = arguments.at(i).split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (parts.size() == 2) {
            const QString name = parts.at(0).trimmed();
            const QString value = parts.at(1).trimmed();
            if (name == QLatin1String("--logfile")) {
                options.logFile = value;
                arguments.removeAt(i);
                continue;
            }
            if (name == QLatin1String("--loglevel")) {
                options.level = Log::parseLevel(value);
                arguments.removeAt(i);
                continue;
            }
        }
        ++i;
    }
    return options;
}

bool hasDisplay(int argc, char *argv[])
{
    for (const char *variable : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }) {
        if (!qEnvironmentVariableIsEmpty(variable))
            return true;
    }
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

QString chosenLanguage()
{
    const QString language = QSettings().value(QLatin1String(languageSettingsKey)).toString();
    return language.isEmpty() ? QLocale::system().name() : language;
}

void copySettingsGroup(QSettings &from, QSettings &to, const QString &group)
{
    if (!group.isEmpty()) {
        from.beginGroup(group);
        to.beginGroup(group);
    }
    const QStringList keys = from.childKeys();
    for (const QString &key : keys)
        to.setValue(key, from.value(key));
    const QStringList groups = from.childGroups();
    for (const QString &child : groups)
        copySettingsGroup(from, to, child);
    if (!group.isEmpty()) {
        from.endGroup();
        to.endGroup();
    }
}

} // namespace CVReportView
