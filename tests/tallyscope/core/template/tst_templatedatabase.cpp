#include "databaseaccess.h"
#include "rundatabaselock.h"
#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QApplication>
#include <QDialog>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using CVReportView::Log;
using CVReportView::RunDatabaseLock;
using CVReportView::Template;

namespace {

// Does what the slot says once the run says that it waits for its run database.
template<typename Slot>
void whenWaiting(Template *tpl, Slot slot)
{
    QObject::connect(tpl, &Template::message, tpl, [tpl, slot](const QString &text) {
        if (text.contains(QLatin1String("is in use by another run: waiting")))
            QTimer::singleShot(0, tpl, slot);
    });
}

} // namespace

class tst_TemplateDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void choice_data();
    void choice();
    void temporaryFile_data();
    void temporaryFile();
    void asynchronousMode_data();
    void asynchronousMode();
    void openFails();
    void queries();
    void closedConnection();
    void cleanupDropsFetchedTables();
    void connectionPasswordMasked();
    void runWaitsForItsDatabase();
    void runCanceledWhileWaiting();
    void quitWhileWaitingGivesTheRunUp();
    void unusableLockRefusesTheRun_data();
    void unusableLockRefusesTheRun();
    void lockTakenOnceTheInputsAreAnswered();
    void exportKeepsItsDatabase();
    void ratePerSecond_data();
    void ratePerSecond();

private:
    bool load(Template *tpl, const QString &rootAttributes, const QUrl &url);

    QTemporaryDir home;
    QTemporaryDir dir;
    CVReportView::TaskTreeModel model;
};

void tst_TemplateDatabase::initTestCase()
{
    QVERIFY(useTestHome(home.path()));
}

bool tst_TemplateDatabase::load(Template *tpl, const QString &rootAttributes, const QUrl &url)
{
    return tpl->load("<corvanetemplate " + rootAttributes + "><book/></corvanetemplate>", url, {},
                     false);
}

void tst_TemplateDatabase::choice_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("expected");

    const QString d = dir.path();
    QTest::newRow("beside the template")
        << QUrl::fromLocalFile(d + "/report.rdx") << "" << d + "/report.sqlite";
    QTest::newRow("all but the last suffix")
        << QUrl::fromLocalFile(d + "/report.final.rdx") << "" << d + "/report.final.sqlite";
    QTest::newRow("path without scheme")
        << QUrl(d + "/report.rdx") << "" << d + "/report.sqlite";
    QTest::newRow("relative name, file scheme")
        << QUrl::fromLocalFile(d + "/report.rdx") << "database=\"data/run.sqlite\""
        << d + "/data/run.sqlite";
    QTest::newRow("relative name, no scheme")
        << QUrl(d + "/report.rdx") << "database=\"data/run.sqlite\"" << d + "/report.sqlite";
    QTest::newRow("absolute name")
        << QUrl::fromLocalFile(d + "/report.rdx") << QStringLiteral("database=\"%1/x.db\"").arg(d)
        << d + "/x.db";
}

void tst_TemplateDatabase::choice()
{
    QFETCH(QUrl, url);
    QFETCH(QString, attributes);
    QFETCH(QString, expected);

    QDir(dir.path()).mkpath("data");
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(load(&tpl, attributes, url));
    QCOMPARE(tpl.databaseName, expected);
    QVERIFY(QFile::exists(expected));
    QVERIFY(!tpl.temporaryDatabase);
    QVERIFY(messages.contains("Using database file " + expected + "."));
    QCOMPARE(messages.find("Using database file " + expected + ".")->level, Log::Verbose);
    QCOMPARE(tpl.databaseType, 0);
    tpl.cleanup();
    QVERIFY(QFile::exists(expected));
}

void tst_TemplateDatabase::temporaryFile_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("attributes");
    QTest::newRow("editor buffer") << QUrl("buffer:1") << "";
    QTest::newRow("file store") << QUrl("fserv://system/Stock/t.rdx") << "";
    QTest::newRow("empty URL") << QUrl() << "";
    QTest::newRow("relative name in file store")
        << QUrl("fserv://system/Stock/t.rdx") << "database=\"run.sqlite\"";
    // A template that is not a local file does not choose files on the user's disk.
    QTest::newRow("absolute name in file store")
        << QUrl("fserv://system/Stock/t.rdx")
        << QStringLiteral("database=\"%1/chosen.sqlite\"").arg(dir.path());
}

void tst_TemplateDatabase::temporaryFile()
{
    QFETCH(QUrl, url);
    QFETCH(QString, attributes);

    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(load(&tpl, attributes, url));
    QVERIFY(tpl.temporaryDatabase);
    const QFileInfo file(tpl.databaseName);
    QCOMPARE(file.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    QVERIFY2(QRegularExpression("^CVR-.{6}\\.sqlite$").match(file.fileName()).hasMatch(),
             qPrintable(file.fileName()));
    QVERIFY(file.exists());
    QVERIFY(messages.contains("Using temporary database file " + file.absoluteFilePath() + "."));
    QVERIFY(!QFile::exists(dir.filePath("chosen.sqlite")));

    // A cached run reads the same file; cleaning up removes it.
    tpl.setDataStatus(true);
    QVERIFY(load(&tpl, attributes, url));
    QCOMPARE(tpl.databaseName, file.filePath());
    QVERIFY(file.exists());
    tpl.cleanup();
    QVERIFY(!tpl.temporaryDatabase);
    QVERIFY(!QFile::exists(file.filePath()));

    // A fresh run gets a file of its own.
    QVERIFY(load(&tpl, attributes, url));
    QVERIFY(tpl.databaseName != file.filePath());
    QVERIFY(QFile::exists(tpl.databaseName));
}

void tst_TemplateDatabase::asynchronousMode_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("journalMode");
    QTest::addColumn<bool>("messages");
    QTest::newRow("default") << "" << "wal" << true;
    QTest::newRow(" ASYNC ") << "dbmode=\" ASYNC \"" << "wal" << true;
    QTest::newRow("sync") << "dbmode=\"sync\"" << "delete" << false;
}

void tst_TemplateDatabase::asynchronousMode()
{
    QFETCH(QString, attributes);
    QFETCH(QString, journalMode);
    QFETCH(bool, messages);

    QFile::remove(dir.filePath("mode.sqlite"));
    Template tpl(&model);
    MessageLog log(&tpl);
    QVERIFY(load(&tpl, attributes, QUrl::fromLocalFile(dir.filePath("mode.rdx"))));
    QCOMPARE(sqlite3(dir.filePath("mode.sqlite"), "PRAGMA journal_mode;"), journalMode);
    QCOMPARE(log.contains("Enabling database asynchronous mode."), messages);
    QCOMPARE(log.contains("Enabling Write-Ahead-Log (WAL) mode for SQLite database."), messages);
    QCOMPARE(tpl.asyncMode, messages);
    tpl.cleanup();
}

void tst_TemplateDatabase::openFails()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    // A folder of the database's name: its lock can be taken (a folder the database would be
    // in that does not exist fails the lock already), the database cannot be opened.
    const QString name = dir.filePath("folder.sqlite");
    QVERIFY(QDir().mkpath(name));
    QVERIFY(!load(&tpl, QStringLiteral("database=\"%1\"").arg(name),
                  QUrl::fromLocalFile(dir.filePath("t.rdx"))));
    QCOMPARE(tpl.status, Template::StatusAborted);
    const QStringList critical = messages.texts(Log::CriticalError);
    QCOMPARE(critical.size(), 1);
    QVERIFY(critical.first().startsWith(
        "Failed to connect to the database " + name + " with the following error: "));
    QVERIFY(messages.contains("Loading template failed: Failed to open database " + name + "."));
}

void tst_TemplateDatabase::queries()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(load(&tpl, "", QUrl::fromLocalFile(dir.filePath("queries.rdx"))));
    const QSourceLocation location(QUrl("file:///q.rdx"), 7, 3);
    messages.clear();
    tpl.executeQueries({ "CREATE TABLE a (x)", "INSERT INTO nowhere VALUES (1)",
                         "CREATE TABLE b (x)" },
                       "Prefix: ", location);
    QCOMPARE(tpl.database->tables().toSet(), QSet<QString>({ "a", "b" }));
    const QStringList critical = messages.texts(Log::CriticalError);
    QCOMPARE(critical.size(), 1);
    QVERIFY(critical.first().startsWith("Prefix: no such table: nowhere"));
    QVERIFY(critical.first().endsWith(" Query: INSERT INTO nowhere VALUES (1)"));
    QCOMPARE(messages.find(critical.first())->location, location);
    QCOMPARE(messages.texts(Log::Debug).first(), QString("Query: CREATE TABLE a (x)"));
    QVERIFY(tpl.executeQuery("SELECT 1", "", location));
    tpl.cleanup();
}

void tst_TemplateDatabase::closedConnection()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(!tpl.executeQuery("SELECT 1", "Closed: ", QSourceLocation()));
    QCOMPARE(messages.texts(Log::CriticalError), QStringList("Closed: Database not open. Query: "));
}

void tst_TemplateDatabase::cleanupDropsFetchedTables()
{
    Template tpl(&model);
    MessageLog messages(&tpl);
    const QString file = dir.filePath("drops.sqlite");
    QVERIFY(load(&tpl, "", QUrl::fromLocalFile(dir.filePath("drops.rdx"))));
    QVERIFY(tpl.executeQuery("CREATE TABLE fetched (x)", "", QSourceLocation()));
    QVERIFY(tpl.executeQuery("CREATE TABLE inline_source (x)", "", QSourceLocation()));
    QVERIFY(tpl.executeQuery("CREATE TABLE kept (x)", "", QSourceLocation()));
    tpl.sourceTables << "fetched" << "missing" << "x; DROP TABLE kept";
    tpl.inlineSourceTables << "inline_source";
    tpl.cleanup();
    QCOMPARE(sqlite3(file, "SELECT name FROM sqlite_master ORDER BY name"), QString("kept"));
    QVERIFY(tpl.sourceTables.isEmpty());
    QVERIFY(tpl.inlineSourceTables.isEmpty());
    QCOMPARE(messages.texts(Log::CriticalError), QStringList());
    QVERIFY(messages.contains("Clearing template database."));
}

void tst_TemplateDatabase::connectionPasswordMasked()
{
    ProgramLog programLog;
    Template tpl(&model);
    MessageLog messages(&tpl);
    ProgramLog::follow(&tpl);
    QVERIFY(!load(&tpl,
                  "databasetype=\"odbc\" database=\"DRIVER={CVNoSuchDriver};UID=u;PWD=hunter2\"",
                  QUrl::fromLocalFile(dir.filePath("odbc.rdx"))));
    QCOMPARE(tpl.databaseType, 1);
    QCOMPARE(tpl.databaseName, QString("DRIVER={CVNoSuchDriver};UID=u;PWD=hunter2"));
    QVERIFY(messages.contains("Using database file DRIVER={CVNoSuchDriver};UID=u;PWD=****."));
    QVERIFY(messages.contains("Loading template failed: Failed to open database "
                              "DRIVER={CVNoSuchDriver};UID=u;PWD=****."));
    QVERIFY(!messages.mentions("hunter2"));
    QVERIFY(!programLog.text().contains("hunter2"));
}

// Another run (here a lock of the test's own) holds the run database: the run says so, waits
// until it is free, holds it while it runs and lets it go at its end.
void tst_TemplateDatabase::runWaitsForItsDatabase()
{
    const QString database = dir.filePath("shared.sqlite");
    const QString lockFile = RunDatabaseLock::lockFileName(0, database);
    RunDatabaseLock other;
    QCOMPARE(other.tryLock(lockFile), RunDatabaseLock::Locked);
    Template tpl(&model);
    MessageLog messages(&tpl);
    whenWaiting(&tpl, [&other]() { other.unlock(); });
    QVERIFY(load(&tpl, QString(), QUrl::fromLocalFile(dir.filePath("shared.rdx"))));
    const QStringList infos = messages.texts(Log::Info);
    QVERIFY2(infos.contains("The run database " + database + " is in use by another run: "
                            "waiting until that run has ended."),
             qPrintable(infos.join('\n')));
    QVERIFY(infos.contains("The run database " + database + " is free again: the run goes on."));
    QCOMPARE(other.tryLock(lockFile), RunDatabaseLock::Busy);
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(other.tryLock(lockFile), RunDatabaseLock::Locked);
}

void tst_TemplateDatabase::runCanceledWhileWaiting()
{
    const QString database = dir.filePath("held.sqlite");
    RunDatabaseLock other;
    QCOMPARE(other.tryLock(RunDatabaseLock::lockFileName(0, database)), RunDatabaseLock::Locked);
    Template tpl(&model);
    whenWaiting(&tpl, [&tpl]() { tpl.cancel(); });
    QVERIFY(!load(&tpl, QString(), QUrl::fromLocalFile(dir.filePath("held.rdx"))));
    QCOMPARE(tpl.status, Template::StatusAborted);
    // The database was not touched.
    QVERIFY(!QFile::exists(database));
}

// Closing the window ends every event loop of the program, the wait for the run database
// among them: the run is given up, and its SQL import writes nothing into the database that
// the other run holds.
void tst_TemplateDatabase::quitWhileWaitingGivesTheRunUp()
{
    const QString database = dir.filePath("quit.sqlite");
    const QString lockFile = RunDatabaseLock::lockFileName(0, database);
    QVERIFY(writeFile(dir.filePath("quit.sql"),
                      "CREATE TABLE imported (x);\nINSERT INTO imported VALUES (1);\n"));
    RunDatabaseLock other;
    QCOMPARE(other.tryLock(lockFile), RunDatabaseLock::Locked);
    Template tpl(&model);
    MessageLog messages(&tpl);
    whenWaiting(&tpl, []() { QCoreApplication::quit(); });
    bool loaded = true;
    QTimer::singleShot(0, &tpl, [&]() {
        loaded = tpl.load("<corvanetemplate><files><file path=\"quit.sql\"/></files><book/>"
                          "</corvanetemplate>",
                          QUrl::fromLocalFile(dir.filePath("quit.rdx")), {}, false);
    });
    // Should the run never wait, the test ends all the same.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    connect(&giveUp, &QTimer::timeout, qApp, &QCoreApplication::quit);
    giveUp.start(eventTimeout);
    QCoreApplication::exec();
    QVERIFY(!loaded);
    QCOMPARE(tpl.status, Template::StatusAborted);
    QVERIFY2(messages.contains("The run database " + database
                               + " is still in use by another run: this run is given up."),
             qPrintable(messages.texts().join('\n')));
    QVERIFY(!QFile::exists(database));
    RunDatabaseLock third;
    QCOMPARE(third.tryLock(lockFile), RunDatabaseLock::Busy);
}

void tst_TemplateDatabase::unusableLockRefusesTheRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("problem");
    QTest::newRow("folder") << "folder" << "is a folder";
    QTest::newRow("link to a folder") << "link to a folder" << "is a symbolic link";
}

// A lock that cannot be taken is no lock: the run is refused, with the file and the reason,
// before the database is touched.
void tst_TemplateDatabase::unusableLockRefusesTheRun()
{
    QFETCH(QString, kind);
    QFETCH(QString, problem);
    const QString database = dir.filePath("unusable.sqlite");
    const QString lockFile = RunDatabaseLock::lockFileName(0, database);
    QFile::remove(lockFile);
    QDir(lockFile).removeRecursively();
    if (kind == "folder") {
        QVERIFY(QDir().mkdir(lockFile));
    } else {
        QVERIFY(QDir().mkpath(dir.filePath("a folder")));
        QVERIFY(QFile::link(dir.filePath("a folder"), lockFile));
    }
    Template tpl(&model);
    MessageLog messages(&tpl);
    QVERIFY(!load(&tpl, QString(), QUrl::fromLocalFile(dir.filePath("unusable.rdx"))));
    QCOMPARE(tpl.status, Template::StatusAborted);
    const QString text = "Loading template failed: The run database " + database
                         + " cannot be locked for this run: " + lockFile + " " + problem + ".";
    QVERIFY2(messages.contains(text), qPrintable(messages.texts().join('\n')));
    QCOMPARE(messages.find(text)->level, Log::Error);
    QVERIFY(!QFile::exists(database));
    QFile::remove(lockFile);
    QDir(lockFile).removeRecursively();
}

// The run takes its database once its inputs are answered: while the dialog is open, another
// run (a scheduled export of the template) is not held up.
void tst_TemplateDatabase::lockTakenOnceTheInputsAreAnswered()
{
    const QString database = dir.filePath("asks.sqlite");
    const QString lockFile = RunDatabaseLock::lockFileName(0, database);
    RunDatabaseLock other;
    bool asked = false;
    RunDatabaseLock::Result whileAsked = RunDatabaseLock::Failed;
    QTimer::singleShot(0, this, [&]() {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        asked = dialog != nullptr;
        whileAsked = other.tryLock(lockFile);
        other.unlock();
        if (dialog)
            dialog->accept();
    });
    Template tpl(&model);
    QVERIFY(tpl.load("<corvanetemplate><inputs><input type=\"text\" id=\"t\" default=\"x\"/>"
                     "</inputs><book/></corvanetemplate>",
                     QUrl::fromLocalFile(dir.filePath("asks.rdx")), {}, false));
    QVERIFY(asked);
    QCOMPARE(whileAsked, RunDatabaseLock::Locked);
    QCOMPARE(other.tryLock(lockFile), RunDatabaseLock::Busy);
    QVERIFY(waitForPages(&tpl));
    QCOMPARE(other.tryLock(lockFile), RunDatabaseLock::Locked);
}

// The command-line export writes its file from the database after the run: it stays held
// until the Template goes.
void tst_TemplateDatabase::exportKeepsItsDatabase()
{
    const QString lockFile = RunDatabaseLock::lockFileName(0, dir.filePath("kept.sqlite"));
    RunDatabaseLock other;
    {
        Template tpl(&model);
        tpl.keepRunDatabaseLocked = true;
        QVERIFY(load(&tpl, QString(), QUrl::fromLocalFile(dir.filePath("kept.rdx"))));
        QVERIFY(waitForPages(&tpl));
        QCOMPARE(other.tryLock(lockFile), RunDatabaseLock::Busy);
    }
    QCOMPARE(other.tryLock(lockFile), RunDatabaseLock::Locked);
}

void tst_TemplateDatabase::ratePerSecond_data()
{
    QTest::addColumn<int>("amount");
    QTest::addColumn<int>("msecs");
    QTest::addColumn<double>("expected");
    QTest::newRow("0 in 500 ms") << 0 << 500 << qQNaN();
    QTest::newRow("0 in 0 ms") << 0 << 0 << qQNaN();
    QTest::newRow("1000 in 0 ms") << 1000 << 0 << qInf();
    QTest::newRow("1500 in 1000 ms") << 1500 << 1000 << 1500.0;
    QTest::newRow("1 in 3 ms") << 1 << 3 << 333.0;
    QTest::newRow("1 in 400 ms") << 1 << 400 << 3.0;
    QTest::newRow("-1 in 400 ms") << -1 << 400 << -3.0;
}

void tst_TemplateDatabase::ratePerSecond()
{
    QFETCH(int, amount);
    QFETCH(int, msecs);
    QFETCH(double, expected);
    const double rate = Template::ratePerSecond(amount, msecs);
    if (std::isnan(expected))
        QVERIFY(std::isnan(rate));
    else
        QCOMPARE(rate, expected);
}

QTEST_MAIN(tst_TemplateDatabase)
#include "tst_templatedatabase.moc"
