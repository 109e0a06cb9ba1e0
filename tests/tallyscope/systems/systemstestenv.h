#ifndef SYSTEMSTESTENV_H
#define SYSTEMSTESTENV_H

// A test's own world: HOME (where the password key lives) and every QSettings in a temporary
// folder, the program's names set as at start-up, and the log in a file at level Debug so
// that its lines can be read.

#include "cvsingleton.h"
#include "log.h"

#include "cv_init.h"
#include "verndal_random.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

class SystemsTestEnv
{
public:
    SystemsTestEnv()
    {
        m_savedHome = qgetenv("HOME");
        setHome(QStringLiteral("home"));
        const QString config = m_root.filePath(QStringLiteral("config"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, config + "-system");
        QCoreApplication::setOrganizationName(QStringLiteral("Valmora"));
        QCoreApplication::setApplicationName(QStringLiteral("Tallyscope"));
        CVSingleton<CVReportView::Log>::instance()->setLogFile(logPath());
        CVSingleton<CVReportView::Log>::instance()->setLevel(CVReportView::Log::Debug);
    }

    ~SystemsTestEnv() { qputenv("HOME", m_savedHome); }

    bool isValid() const { return m_root.isValid(); }

    // What the program does at start-up before it connects anywhere.
    static bool openClientLibrary() { return cv_init(0) && verndal_random_open(); }
    QString path(const QString &name) const { return m_root.filePath(name); }

    // A home folder of its own below the temporary folder (a new password key with it).
    void setHome(const QString &name)
    {
        const QString home = m_root.filePath(name);
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
    }

    QString logPath() const { return m_root.filePath(QStringLiteral("test.log")); }

    QStringList logLines() const
    {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    bool logContains(const QString &text) const
    {
        for (const QString &line : logLines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

private:
    QTemporaryDir m_root;
    QByteArray m_savedHome;
};

#endif
