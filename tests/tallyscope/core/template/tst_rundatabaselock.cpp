#include "databaseaccess.h"
#include "rundatabaselock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

using CVReportView::RunDatabaseLock;

namespace {

// The permission bits of a file or folder, not following a link.
int modeOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// The rest of a scope runs as the user nobody (65534), without the superuser's groups, when
// the test runs as the superuser, whom no permission bit keeps from reading a folder; any
// other user stays itself. The superuser's identity comes back at the scope's end.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser()
    {
        if (::geteuid() != 0) {
            m_isOrdinary = true;
            return;
        }
        m_wasSuperuser = true;
        const int count = ::getgroups(0, nullptr);
        m_groups.resize(size_t(qMax(count, 0)));
        if (count > 0 && ::getgroups(count, m_groups.data()) != count)
            m_groups.clear();
        const gid_t nobodyGroup = 65534;
        m_isOrdinary = ::setgroups(1, &nobodyGroup) == 0 && ::setegid(nobodyGroup) == 0
                       && ::seteuid(65534) == 0;
    }
    ~AsOrdinaryUser()
    {
        if (!m_wasSuperuser)
            return;
        if (::seteuid(0) != 0 || ::setegid(0) != 0
            || ::setgroups(m_groups.size(), m_groups.data()) != 0) {
            qFatal("The superuser's identity cannot be taken back: %s", strerror(errno));
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

    bool isOrdinary() const { return m_isOrdinary; }

private:
    bool m_wasSuperuser = false;
    bool m_isOrdinary = false;
    std::vector<gid_t> m_groups;
};

} // namespace

// One run at a time on a run database, between objects as between processes (flock takes
// two descriptors of one process for two holders).
class tst_RunDatabaseLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lockFileName_data();
    void lockFileName();
    void secondHolderIsBusy();
    void fileOfAnEndedHolderIsTaken();
    void lockInAFolderThatIsNot_data();
    void lockInAFolderThatIsNot();
    void lockInAFolderThatMayNotBeListed();
    void unusableLockFile_data();
    void unusableLockFile();
    void dataSourceLockIsTheUsers();
    void dataSourceLockFolder_data();
    void dataSourceLockFolder();

private:
    QTemporaryDir dir;
    QTemporaryDir home;
};

void tst_RunDatabaseLock::initTestCase()
{
    qputenv("HOME", QFile::encodeName(home.path()));
}

void tst_RunDatabaseLock::lockFileName_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    const QString d = QDir(dir.path()).canonicalPath();
    QTest::newRow("sqlite") << int(CV::DatabaseAccess::SQLite) << d + "/report.sqlite"
                            << d + "/report.sqlite.lock";
    QTest::newRow("sqlite by another path")
        << int(CV::DatabaseAccess::SQLite) << d + "/sub/../report.sqlite"
        << d + "/report.sqlite.lock";
    QTest::newRow("empty") << int(CV::DatabaseAccess::SQLite) << "" << "";
}

void tst_RunDatabaseLock::lockFileName()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QVERIFY(QDir().mkpath(dir.filePath("sub")));
    QCOMPARE(RunDatabaseLock::lockFileName(type, name), expected);
}

void tst_RunDatabaseLock::secondHolderIsBusy()
{
    const QString file = dir.filePath("busy.sqlite.lock");
    RunDatabaseLock first;
    RunDatabaseLock second;
    QCOMPARE(first.tryLock(file), RunDatabaseLock::Locked);
    QVERIFY(first.isLocked());
    QCOMPARE(first.tryLock(file), RunDatabaseLock::Locked);
    QCOMPARE(second.tryLock(file), RunDatabaseLock::Busy);
    QVERIFY(!second.isLocked());
    first.unlock();
    QVERIFY(!QFile::exists(file));
    QCOMPARE(second.tryLock(file), RunDatabaseLock::Locked);
    QCOMPARE(first.tryLock(file), RunDatabaseLock::Busy);
}

// A run that crashed leaves its file; the kernel has let its lock go with the process.
void tst_RunDatabaseLock::fileOfAnEndedHolderIsTaken()
{
    const QString file = dir.filePath("left.sqlite.lock");
    QFile left(file);
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.close();
    RunDatabaseLock lock;
    QCOMPARE(lock.tryLock(file), RunDatabaseLock::Locked);
    lock.unlock();
    QVERIFY(!QFile::exists(file));
}

void tst_RunDatabaseLock::lockInAFolderThatIsNot_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("nothing") << "nothing" << "No such file or directory";
    QTest::newRow("plain file") << "plain file" << "Not a directory";
    QTest::newRow("named pipe") << "named pipe" << "Not a directory";
}

void tst_RunDatabaseLock::lockInAFolderThatIsNot()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    const QString folder = dir.filePath("none");
    QFile::remove(folder);
    if (kind == "plain file") {
        QFile made(folder);
        QVERIFY(made.open(QIODevice::WriteOnly));
    } else if (kind == "named pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(folder).constData(), 0644), 0);
    }
    RunDatabaseLock lock;
    QCOMPARE(lock.tryLock(folder + "/x.sqlite.lock"), RunDatabaseLock::Failed);
    QCOMPARE(lock.errorString(),
             "cannot be made: the folder " + folder + " cannot be opened: " + problem);
    QVERIFY(!lock.isLocked());
    QFile::remove(folder);
}

// A drop folder (mode 0333): its users may make, find and remove files there, as SQLite does,
// but not list it. The lock needs no more than that.
void tst_RunDatabaseLock::lockInAFolderThatMayNotBeListed()
{
    // The superuser's temporary folders are closed to others; this one is entered by all.
    QTemporaryDir parent;
    QVERIFY(parent.isValid());
    QCOMPARE(::chmod(QFile::encodeName(parent.path()).constData(), 0711), 0);
    const QString folder = parent.filePath("drop");
    QVERIFY(QDir().mkdir(folder));
    const QByteArray folderPath = QFile::encodeName(folder);
    if (::geteuid() == 0)
        QCOMPARE(::chown(folderPath.constData(), 65534, 65534), 0);
    QCOMPARE(::chmod(folderPath.constData(), 0333), 0);
    const QString file = folder + "/report.sqlite.lock";

    AsOrdinaryUser user;
    if (!user.isOrdinary())
        QSKIP("The test cannot run as a user who may not read the folder (nobody, 65534).");
    const int listing = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing >= 0)
        ::close(listing);
    QCOMPARE(listing, -1);

    RunDatabaseLock first;
    RunDatabaseLock second;
    const RunDatabaseLock::Result result = first.tryLock(file);
    QCOMPARE(first.errorString(), QString());
    QCOMPARE(result, RunDatabaseLock::Locked);
    QVERIFY(QFileInfo::exists(file));
    QCOMPARE(second.tryLock(file), RunDatabaseLock::Busy);
    first.unlock();
    QVERIFY(!QFileInfo::exists(file));
    QCOMPARE(second.tryLock(file), RunDatabaseLock::Locked);
    second.unlock();
}

void tst_RunDatabaseLock::unusableLockFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("folder") << "folder" << "is a folder";
    QTest::newRow("link to a folder") << "link to a folder" << "is a symbolic link";
    QTest::newRow("link to a file") << "link to a file" << "is a symbolic link";
    QTest::newRow("link to nothing") << "link to nothing" << "is a symbolic link";
    QTest::newRow("named pipe") << "named pipe" << "is not a regular file";
    QTest::newRow("file that may not be opened")
        << "file that may not be opened" << "cannot be opened: Permission denied";
}

// What stands at the lock file's place is left as it is, and the lock is not taken: a run
// that went on without it could share its tables with another.
void tst_RunDatabaseLock::unusableLockFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    const QString file = dir.filePath("unusable.sqlite.lock");
    const QString target = dir.filePath("target");
    QFile::remove(file);
    QDir(file).removeRecursively();
    QFile::remove(target);
    QDir(target).removeRecursively();
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(file));
    } else if (kind == "link to a folder") {
        QVERIFY(QDir().mkdir(target));
        QVERIFY(QFile::link(target, file));
    } else if (kind == "link to a file") {
        QFile made(target);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        QVERIFY(QFile::link(target, file));
    } else if (kind == "link to nothing") {
        QVERIFY(QFile::link(target, file));
    } else if (kind == "named pipe") {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    } else {
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly));
        made.close();
        QVERIFY(made.setPermissions(QFileDevice::Permissions()));
        // The superuser may open any file: the lock is tried by a user who may not, and who
        // needs to enter the folder for that.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    }
    std::unique_ptr<AsOrdinaryUser> user;
    if (kind == "file that may not be opened") {
        user.reset(new AsOrdinaryUser);
        if (!user->isOrdinary())
            QSKIP("The test cannot run as a user who may not open the file (nobody, 65534).");
    }
    RunDatabaseLock lock;
    QCOMPARE(lock.tryLock(file), RunDatabaseLock::Failed);
    QCOMPARE(lock.errorString(), problem);
    QVERIFY(!lock.isLocked());
    lock.unlock();
    user.reset();
    QVERIFY(QFileInfo(file).isSymLink() || QFileInfo::exists(file));
    QCOMPARE(QFileInfo::exists(target), kind != "link to nothing" && kind.startsWith("link"));
    QFile::remove(file);
    QDir(file).removeRecursively();
}

// The lock of an ODBC data source is the user's own: in ~/.Valmora, which only the user may
// write, readable by nobody else.
void tst_RunDatabaseLock::dataSourceLockIsTheUsers()
{
    const QString folder = home.filePath(".Valmora/run-locks");
    const QString file =
        RunDatabaseLock::lockFileName(CV::DatabaseAccess::ODBC, "DSN=reports;UID=u;PWD=p");
    QCOMPARE(QFileInfo(file).path(), folder);
    QVERIFY2(QFileInfo(file).fileName().startsWith("odbc-"), qPrintable(file));
    QVERIFY(!file.contains("PWD"));
    QCOMPARE(RunDatabaseLock::access(CV::DatabaseAccess::ODBC), RunDatabaseLock::OwnerOnly);
    QCOMPARE(RunDatabaseLock::access(CV::DatabaseAccess::SQLite), RunDatabaseLock::Shared);

    QDir(home.filePath(".Valmora")).removeRecursively();
    RunDatabaseLock first;
    RunDatabaseLock second;
    QCOMPARE(first.tryLock(file, RunDatabaseLock::OwnerOnly), RunDatabaseLock::Locked);
    QCOMPARE(modeOf(home.filePath(".Valmora")), 0700);
    QCOMPARE(modeOf(folder), 0700);
    QCOMPARE(modeOf(file), 0600);
    QCOMPARE(second.tryLock(file, RunDatabaseLock::OwnerOnly), RunDatabaseLock::Busy);
    first.unlock();
    QVERIFY(!QFile::exists(file));
    QCOMPARE(second.tryLock(file, RunDatabaseLock::OwnerOnly), RunDatabaseLock::Locked);
}

void tst_RunDatabaseLock::dataSourceLockFolder_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<int>("folderMode");
    const QString folder = home.filePath(".Valmora/run-locks");
    QTest::newRow("link planted at the lock") << "planted link" << "is a symbolic link" << 0700;
    QTest::newRow("folder that others may write") << "open folder" << QString() << 0700;
    QTest::newRow("folder that is a link")
        << "folder link" << "cannot be made: the folder " + folder + " is a symbolic link" << -1;
    QTest::newRow("folder of another user")
        << "other user" << "cannot be made: the folder " + folder + " belongs to another user"
        << 0700;
}

// What another local user could have put in the way: a link where the lock is made, or the
// folder itself. The lock is made nowhere else, and never in a folder others may write.
void tst_RunDatabaseLock::dataSourceLockFolder()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    QFETCH(int, folderMode);
    const QString folder = home.filePath(".Valmora/run-locks");
    const QString file = RunDatabaseLock::lockFileName(CV::DatabaseAccess::ODBC, "DSN=shared");
    const QString target = home.filePath("elsewhere");
    QDir(home.filePath(".Valmora")).removeRecursively();
    QDir(target).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner));
    if (kind == "planted link") {
        QVERIFY(QFile::link(home.filePath("planted"), file));
    } else if (kind == "open folder") {
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    } else if (kind == "folder link") {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(QDir().mkdir(target));
        QVERIFY(QFile::link(target, folder));
    } else if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0) {
        QSKIP("The folder cannot be given to another user here (needs the superuser).");
    }
    RunDatabaseLock lock;
    const RunDatabaseLock::Result result = lock.tryLock(file, RunDatabaseLock::OwnerOnly);
    QCOMPARE(lock.errorString(), problem);
    QCOMPARE(result, problem.isEmpty() ? RunDatabaseLock::Locked : RunDatabaseLock::Failed);
    if (folderMode >= 0)
        QCOMPARE(modeOf(folder), folderMode);
    QVERIFY(!QFile::exists(home.filePath("planted")));
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(tst_RunDatabaseLock)
#include "tst_rundatabaselock.moc"
