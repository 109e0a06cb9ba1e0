#ifndef PRIVATEMOUNT_H
#define PRIVATEMOUNT_H

// Commands run in a mount namespace of their own, so that the small file system a test mounts
// for them (a full disk) is seen by nobody else and goes away with them.

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

// The arguments of unshare before the command.
inline QStringList privateMountArguments()
{
    return { QStringLiteral("--mount"), QStringLiteral("--propagation"),
             QStringLiteral("private") };
}

// Whether a tmpfs can be mounted that way here: it needs root, and a root file system whose
// propagation can be changed (not so inside a chroot).
inline bool canMountPrivately()
{
    QTemporaryDir point;
    if (!point.isValid())
        return false;
    QProcess probe;
    probe.start(QStringLiteral("unshare"),
                privateMountArguments()
                    + QStringList{ QStringLiteral("mount"), QStringLiteral("-t"),
                                   QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                   QStringLiteral("size=16k"), QStringLiteral("tmpfs"),
                                   point.path() });
    return probe.waitForFinished(30000) && probe.exitStatus() == QProcess::NormalExit
           && probe.exitCode() == 0;
}

#endif // PRIVATEMOUNT_H
