#ifndef CVREPORTVIEW_RUNDATABASELOCK_H
#define CVREPORTVIEW_RUNDATABASELOCK_H

#include <QString>

namespace CVReportView {

// Keeps a run database to one run at a time, across processes: two runs of one template
// would otherwise write their tables into the same file, and each read the other's.
//
// The lock is an flock() on a lock file beside an SQLite run database (its name and ".lock"),
// or, for an ODBC data source, on a file in the temporary folder named after the source.
// The kernel drops it with the process, so a run that crashed holds nothing; the file itself
// is removed by unlock().
class RunDatabaseLock
{
public:
    enum Result { Locked, Busy, Failed };

    RunDatabaseLock() = default;
    ~RunDatabaseLock();
    RunDatabaseLock(const RunDatabaseLock &) = delete;
    RunDatabaseLock &operator=(const RunDatabaseLock &) = delete;

    // The lock file of a run database (databaseType as CV::DatabaseAccess::DriverType);
    // empty for an empty name.
    static QString lockFileName(int databaseType, const QString &databaseName);

    // Takes the lock without waiting: Busy while another run holds it, Failed when the file
    // cannot be made (errorString says why). Holding another lock, that one is let go first.
    Result tryLock(const QString &fileName);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    QString fileName() const { return m_fileName; }
    QString errorString() const { return m_errorString; }

private:
    int m_fd = -1;
    QString m_fileName;
    QString m_errorString;
};

} // namespace CVReportView

#endif
