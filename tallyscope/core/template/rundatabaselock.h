#ifndef CVREPORTVIEW_RUNDATABASELOCK_H
#define CVREPORTVIEW_RUNDATABASELOCK_H

#include <QCoreApplication>
#include <QString>

namespace CVReportView {

// Keeps a run database to one run at a time, across processes: two runs of one template
// would otherwise write their tables into the same file, and each read the other's.
//
// The lock is an flock() on a lock file beside an SQLite run database (its name and ".lock"),
// or, for an ODBC data source, on a file named after the source in a folder of the user's own
// (~/.Valmora/run-locks), where no other user can hold it or plant a link.
// The kernel drops it with the process, so a run that crashed holds nothing; the file itself
// is removed by unlock(). A lock file that is no plain file (a folder, a link, a pipe) or
// that cannot be opened is never passed over: that is Failed, not a run without the lock.
class RunDatabaseLock
{
    Q_DECLARE_TR_FUNCTIONS(CVReportView::RunDatabaseLock)

public:
    enum Result { Locked, Busy, Failed };
    // Shared: the file may be opened by other users' runs of the same database file.
    // OwnerOnly: the file is the user's alone (mode 0600), in a folder that only the user may
    // write, made when missing.
    enum Access { Shared, OwnerOnly };

    RunDatabaseLock() = default;
    ~RunDatabaseLock();
    RunDatabaseLock(const RunDatabaseLock &) = delete;
    RunDatabaseLock &operator=(const RunDatabaseLock &) = delete;

    // The lock file of a run database (databaseType as CV::DatabaseAccess::DriverType);
    // empty for an empty name.
    static QString lockFileName(int databaseType, const QString &databaseName);
    // How the lock file of a run database of that type is kept.
    static Access access(int databaseType);

    // Takes the lock without waiting: Busy while another run holds it, Failed when the file
    // cannot be made, opened or locked (errorString says why). Holding another lock, that one
    // is let go first.
    Result tryLock(const QString &fileName, Access access = Shared);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    QString fileName() const { return m_fileName; }
    // Why the last tryLock failed, as the end of a sentence that begins with the file's name.
    QString errorString() const { return m_errorString; }

private:
    // The descriptor of the folder the lock file is in, checked as access asks; -1 with
    // m_errorString set when it cannot be used. It serves to find the file only: a folder
    // that may be entered but not listed will do.
    int openFolder(const QString &folder, Access access);

    int m_fd = -1;
    QString m_fileName;
    QString m_errorString;
};

} // namespace CVReportView

#endif
