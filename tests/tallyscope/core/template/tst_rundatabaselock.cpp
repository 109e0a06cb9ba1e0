#include "databaseaccess.h"
#include "rundatabaselock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using CVReportView::RunDatabaseLock;

// One run at a time on a run database, between objects as between processes (flock takes
// two descriptors of one process for two holders).
class tst_RunDatabaseLock : public QObject
{
    Q_OBJECT

private slots:
    void lockFileName_data();
    void lockFileName();
    void secondHolderIsBusy();
    void fileOfAnEndedHolderIsTaken();
    void lockInAFolderThatIsNot();

private:
    QTemporaryDir dir;
};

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

void tst_RunDatabaseLock::lockInAFolderThatIsNot()
{
    RunDatabaseLock lock;
    QCOMPARE(lock.tryLock(dir.filePath("none/x.sqlite.lock")), RunDatabaseLock::Failed);
    QVERIFY(!lock.errorString().isEmpty());
    QVERIFY(!lock.isLocked());
}

QTEST_GUILESS_MAIN(tst_RunDatabaseLock)
#include "tst_rundatabaselock.moc"
