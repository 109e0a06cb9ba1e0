#ifndef EDITORTESTENV_H
#define EDITORTESTENV_H

// A test's own settings and log: every QSettings in a temporary folder under the program's
// names, and the log in a file at level Debug so that its lines can be read.

#include "cvsingleton.h"
#include "log.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

class EditorTestEnv
{
public:
    EditorTestEnv()
    {
        const QString config = m_root.filePath(QStringLiteral("config"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, config + "-system");
        QCoreApplication::setOrganizationName(QStringLiteral("Valmora"));
        QCoreApplication::setApplicationName(QStringLiteral("Tallyscope"));
        CVSingleton<CVReportView::Log>::instance()->setLogFile(logPath());
        CVSingleton<CVReportView::Log>::instance()->setLevel(CVReportView::Log::Debug);
    }

    bool isValid() const { return m_root.isValid(); }
    QString path(const QString &name) const { return m_root.filePath(name); }
    QString logPath() const { return m_root.filePath(QStringLiteral("test.log")); }

    QStringList logLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Lines written since the last call.
    QStringList newLogLines()
    {
        const QStringList lines = logLines();
        const QStringList fresh = lines.mid(m_seenLines);
        m_seenLines = lines.size();
        return fresh;
    }

    bool logContains(const QString &text) const
    {
        for (const QString &line : logLines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

    void clearSettings() { QSettings().clear(); }

private:
    QTemporaryDir m_root;
    int m_seenLines = 0;
};

#endif
