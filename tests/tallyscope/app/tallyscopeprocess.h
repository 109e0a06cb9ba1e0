#ifndef TALLYSCOPEPROCESS_H
#define TALLYSCOPEPROCESS_H

// The program `tallyscope` started from a test as a script or a scheduler starts it.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a finished run left: its exit and its two streams. A run that did not end in time is
// killed and keeps exit code -1.
struct TallyscopeRun
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString out;
    QString err;
};

// How the program is started: HOME and the settings in home, the log in log at level debug,
// in directory. Without display no display and no Qt platform are named, as on a server
// without X. A temporary folder, when given, is TMPDIR. With a wrapper, that command runs
// with the program and its arguments appended.
struct TallyscopeStart
{
    QString home;
    QString directory;
    QString log;
    QString tempFolder;
    bool display = true;
    QStringList wrapper;
};

inline void startTallyscope(QProcess *process, const QStringList &arguments,
                            const TallyscopeStart &start)
{
    const QString program = qEnvironmentVariable("CV_BIN_DIR") + QStringLiteral("/tallyscope");
    QStringList all = arguments;
    all << QStringLiteral("--logfile=") + start.log << QStringLiteral("--loglevel=debug");
    if (start.wrapper.isEmpty()) {
        process->setProgram(program);
        process->setArguments(all);
    } else {
        process->setProgram(start.wrapper.first());
        process->setArguments(start.wrapper.mid(1) + QStringList{ program } + all);
    }
    process->setWorkingDirectory(start.directory);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), start.home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), start.home + QStringLiteral("/config"));
    if (!start.tempFolder.isEmpty())
        environment.insert(QStringLiteral("TMPDIR"), start.tempFolder);
    if (!start.display) {
        for (const char *variable : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            environment.remove(QLatin1String(variable));
    }
    process->setProcessEnvironment(environment);
    process->start();
}

inline TallyscopeRun finishTallyscope(QProcess *process, int waitMs)
{
    TallyscopeRun run;
    if (!process->waitForFinished(waitMs)) {
        process->kill();
        process->waitForFinished();
        return run;
    }
    run.exitCode = process->exitCode();
    run.exitStatus = process->exitStatus();
    run.out = QString::fromUtf8(process->readAllStandardOutput());
    run.err = QString::fromUtf8(process->readAllStandardError());
    return run;
}

#endif // TALLYSCOPEPROCESS_H
