#ifndef APPTESTENV_H
#define APPTESTENV_H

// A test's own world: HOME and every QSettings in a temporary folder, the program's names set
// as at start-up, and the log in a file at level Debug so that its lines can be read.

#include "cvsingleton.h"
#include "log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

class AppTestEnv
{
public:
    AppTestEnv()
    {
        m_savedHome = qgetenv("HOME");
        const QString home = m_root.filePath(QStringLiteral("home"));
        QDir().mkpath(home);
        qputenv("HOME", QFile::encodeName(home));
        const QString config = m_root.filePath(QStringLiteral("config"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, config + "-system");
        QCoreApplication::setOrganizationName(QStringLiteral("Valmora"));
        QCoreApplication::setApplicationName(QStringLiteral("Corvane Tallyscope"));
        CVSingleton<CVReportView::Log>::instance()->setLogFile(logPath());
        CVSingleton<CVReportView::Log>::instance()->setLevel(CVReportView::Log::Debug);
    }

    ~AppTestEnv() { qputenv("HOME", m_savedHome); }

    bool isValid() const { return m_root.isValid(); }
    QString path(const QString &name) const { return m_root.filePath(name); }
    QString logPath() const { return m_root.filePath(QStringLiteral("test.log")); }

    bool logContains(const QString &text) const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
    }

private:
    QTemporaryDir m_root;
    QByteArray m_savedHome;
};

#endif
