#include "cvsingleton.h"
#include "fakefetchers.h"
#include "fetchermodule.h"
#include "fetchruntest.h"
#include "log.h"
#include "tasktreemodel.h"
#include "tempfilefetchershell.h"
#include "testserverprocess.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using CV::IPCSerializer;
using CVReportView::FetcherModule;
using CVReportView::FetcherShell;
using CVReportView::Log;
using CVReportView::TaskTreeModel;

namespace {

const char serverAddress[] = "127.0.0.151";
const char serverUser[] = "fetchrun";
const char serverPassword[] = "pw-Xq7vZ!k";
const int eventTimeout = 120000;

QString dataFile(const char *name)
{
    return QFINDTESTDATA("data") + QLatin1Char('/') + QLatin1String(name);
}

QVariant field(const QPersistentModelIndex &task, CV::TaskField column)
{
    return task.sibling(task.row(), column).data();
}

using ModuleRecorder = FetchRunTest::MessageLines<FetcherModule>;

// The program log in a file of its own while an object of this type lives.
class LogCapture
{
public:
    LogCapture()
    {
        CVSingleton<Log>::instance()->setLogFile(dir.filePath(QStringLiteral("log.txt")));
    }
    QString text() const
    {
        QFile file(dir.filePath(QStringLiteral("log.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir dir;
};

} // namespace

class tst_FetcherModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sourcesGetTaskIdsInOrder();
    void unknownIdIsLoggedAndInvalid();
    void taskCreateAddsRowBelowItsParent();
    void taskCreateWithUnknownParentGoesToTopLevel();
    void taskCreateWithKnownIdPointsAtNewRow();
    void stoppedTaskReportsAreDropped();
    void messagesOfShell_data();
    void messagesOfShell();
    void rawMessages_data();
    void rawMessages();
    void linesNameTheFetcherFromItsFirst();

    void realFetcherFillsTaskRows();
    void realFetcherWithWrongPasswordAborts();

private:
    FetcherModule *moduleFor(TaskTreeModel *model, const QString &password);

    std::unique_ptr<TestServerProcess> server;
    QTemporaryDir work;
};

void tst_FetcherModule::initTestCase()
{
    QVERIFY(work.isValid());
    // The remembered keys of systems live in the test's own home.
    QVERIFY(QDir().mkpath(work.filePath("home")));
    qputenv("HOME", QFile::encodeName(work.filePath("home")));
    server = std::make_unique<TestServerProcess>(QLatin1String(serverAddress));
    QVERIFY2(server->start({ QStringLiteral("--user=") + QLatin1String(serverUser),
                             QStringLiteral("--password=") + QLatin1String(serverPassword) }),
             qPrintable(server->errorString()));
}

void tst_FetcherModule::cleanup()
{
    FetcherShell::setProgramDirectory(QString());
}

void tst_FetcherModule::sourcesGetTaskIdsInOrder()
{
    TaskTreeModel model;
    const QPersistentModelIndex sources = model.addTask(QStringLiteral("Load sources"));
    FetcherModule module(&model);
    QDomDocument document;
    QList<QPersistentModelIndex> rows;
    for (int i = 0; i < 3; ++i) {
        rows << model.addTask(QStringLiteral("Load source s%1").arg(i), sources);
        module.addSource(document.createElement(QStringLiteral("source")), rows.last());
    }
    for (int id = 0; id < 3; ++id)
        QCOMPARE(module.getTaskForId(id), rows.at(id));
    QCOMPARE(FetcherModule::prefixText(), QStringLiteral("Fetcher %1: %2"));
}

void tst_FetcherModule::unknownIdIsLoggedAndInvalid()
{
    TaskTreeModel model;
    FetcherModule module(&model);
    LogCapture log;
    QVERIFY(!module.getTaskForId(9).isValid());
    QVERIFY2(log.text().endsWith(
                 "Error FetcherModule::getTaskForId: Unable to locate task for id: 9\n"),
             qPrintable(log.text()));

    // A field of an unknown task is dropped by the model.
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: Invalid index supplied to TaskTreeModel::setData (), "
                         "ignoring.");
    module.onTaskStatus(CV::TaskFieldRows, 9, 5);
}

void tst_FetcherModule::taskCreateAddsRowBelowItsParent()
{
    TaskTreeModel model;
    const QPersistentModelIndex sources = model.addTask(QStringLiteral("Load sources"));
    FetcherModule module(&model);
    QDomDocument document;
    const QPersistentModelIndex first = model.addTask(QStringLiteral("Load source a"), sources);
    const QPersistentModelIndex second = model.addTask(QStringLiteral("Load source b"), sources);
    module.addSource(document.createElement(QStringLiteral("source")), first);
    module.addSource(document.createElement(QStringLiteral("source")), second);

    module.onTaskCreate(5, 1);
    QCOMPARE(model.rowCount(second), 1);
    const QPersistentModelIndex created = module.getTaskForId(5);
    QCOMPARE(QModelIndex(created.parent()), QModelIndex(second));
    QCOMPARE(created.data().toString(), QString());

    module.onTaskStatus(CV::TaskFieldTitle, 5, QStringLiteral("Fetch list data"));
    const CV::ProgressStatus done = FetchRunTest::progress(0, 100, 100);
    module.onTaskStatus(CV::TaskFieldProgress, 5, QVariant::fromValue(done));
    module.onTaskStatus(CV::TaskFieldRows, 5, 42);
    module.onTaskStatus(CV::TaskFieldBytes, 5, 4096);
    QCOMPARE(created.data().toString(), QStringLiteral("Fetch list data"));
    QCOMPARE(field(second, CV::TaskFieldRows), QVariant(42));
    QCOMPARE(field(second, CV::TaskFieldProgress).value<CV::ProgressStatus>(), done);
}

void tst_FetcherModule::taskCreateWithUnknownParentGoesToTopLevel()
{
    TaskTreeModel model;
    model.addTask(QStringLiteral("Load sources"));
    FetcherModule module(&model);
    LogCapture log;
    module.onTaskCreate(3, 77);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(module.getTaskForId(3).row(), 1);
    QVERIFY(!module.getTaskForId(3).parent().isValid());
    QVERIFY2(log.text().contains("Unable to locate task for id: 77\n"), qPrintable(log.text()));
}

void tst_FetcherModule::taskCreateWithKnownIdPointsAtNewRow()
{
    TaskTreeModel model;
    FetcherModule module(&model);
    module.onTaskCreate(4, -1);
    const QPersistentModelIndex old = module.getTaskForId(4);
    module.onTaskCreate(4, -1);
    QVERIFY(module.getTaskForId(4) != old);
    QVERIFY(old.isValid());
    QCOMPARE(model.rowCount(), 2);
}

// After a cancel the fetcher may go on reporting for a while: its reports change no row, and
// rows that are gone give no warning per report.
void tst_FetcherModule::stoppedTaskReportsAreDropped()
{
    TaskTreeModel model;
    const QPersistentModelIndex sources = model.addTask(QStringLiteral("Load sources"));
    const QPersistentModelIndex row = model.addTask(QStringLiteral("Load source a"), sources);
    FetcherModule module(&model);
    QDomDocument document;
    module.addSource(document.createElement(QStringLiteral("source")), row);
    FetcherShell *shell = module.shell();
    emit shell->taskStatus(CV::TaskFieldRows, 0, 5);
    QCOMPARE(field(row, CV::TaskFieldRows), QVariant(5));

    module.stopTaskReports();
    emit shell->taskStatus(CV::TaskFieldRows, 0, 9);
    emit shell->taskCreate(7, 0);
    QCOMPARE(field(row, CV::TaskFieldRows), QVariant(5));
    QCOMPARE(model.rowCount(row), 0);
    model.clear();
    static int warnings = 0;
    warnings = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &) {
            warnings += type == QtWarningMsg ? 1 : 0;
        });
    emit shell->taskStatus(CV::TaskFieldRows, 0, 11);
    qInstallMessageHandler(previous);
    QCOMPARE(warnings, 0);
    // Messages still arrive.
    QSignalSpy errors(&module, &FetcherModule::error);
    emit shell->error(QStringLiteral("late"), 0);
    QCOMPARE(errors.size(), 1);
}

void tst_FetcherModule::messagesOfShell_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("expected");
    QTest::newRow("error") << "error" << "error 3 Fetcher 0: x";
    QTest::newRow("errorCritical") << "errorCritical" << "errorCritical 3 Fetcher 0: x";
    QTest::newRow("debugMessage") << "debugMessage" << "debug Fetcher 0: x";
    QTest::newRow("warning") << "warning" << "warning 3 x";
    QTest::newRow("verbose") << "verbose" << "verbose 3 x";
    QTest::newRow("statusChanged") << "statusChanged" << "status 8";
    QTest::newRow("finished") << "finished" << "finished 8";
}

void tst_FetcherModule::messagesOfShell()
{
    QFETCH(QString, signal);
    QFETCH(QString, expected);
    TaskTreeModel model;
    FetcherModule module(&model);
    ModuleRecorder recorder(&module);
    FetcherShell *shell = module.shell();
    const QString text = QStringLiteral("x");
    if (signal == "error")
        emit shell->error(text, 3);
    else if (signal == "errorCritical")
        emit shell->errorCritical(text, 3);
    else if (signal == "debugMessage")
        emit shell->debugMessage(text);
    else if (signal == "warning")
        emit shell->warning(text, 3);
    else if (signal == "verbose")
        emit shell->verbose(text, 3);
    else if (signal == "statusChanged")
        emit shell->statusChanged(FetchStatusAborted);
    else
        emit shell->finished(FetchStatusAborted);
    QCOMPARE(recorder.lines, QStringList({ expected }));
}

void tst_FetcherModule::rawMessages_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("error") << 6 << "error 2 Fetcher 0: x";
    QTest::newRow("warning") << 8 << "warning 2 Fetcher 0: x";
    QTest::newRow("verbose") << 9 << "verbose 2 Fetcher 0: x";
    QTest::newRow("debug") << 13 << "debug Fetcher 0: x";
    QTest::newRow("cvdberror") << 7 << "";
    QTest::newRow("rows") << 5 << "";
}

void tst_FetcherModule::rawMessages()
{
    QFETCH(int, type);
    QFETCH(QString, expected);
    TaskTreeModel model;
    FetcherModule module(&model);
    ModuleRecorder recorder(&module);
    module.onParsed(IPCSerializer::MessageTypes(type), 2, QStringLiteral("x"));
    QCOMPARE(recorder.lines, expected.isEmpty() ? QStringList() : QStringList(expected));
}

// A caller busy for a while after the launch (a window drawing a large report) reads the
// fetcher's start and its whole stream in one turn of the event loop; its lines still name it
// (verbose lines and warnings pass as the fetcher wrote them).
void tst_FetcherModule::linesNameTheFetcherFromItsFirst()
{
    FakeFetchers fakes;
    QVERIFY(fakes.add(15, 1,
                      "here=$(dirname \"$0\")\n"
                      "echo $$ > \"$here/pid\"\n"
                      "printf '<?xml version=\"1.0\"?><cvipc version=\"1.1\">"
                      "<verbose id=\"-1\" text=\"Corvane Data Fetcher 15.1\"/>"
                      "<warning id=\"2\" text=\"Unknown field\"/>"
                      "<error id=\"-1\" text=\"CVDB connection error: Authentication Failed\"/>"
                      "<debug text=\"sent 0 commands\"/></cvipc>'\n"
                      ": > \"$here/written\"\n"
                      "exit 1"));
    FetcherShell::setProgramDirectory(fakes.path());
    TaskTreeModel model;
    FetcherModule module(&model);
    module.shell()->protocolMajor = 15;
    module.shell()->protocolMinor = 1;
    module.shell()->interactive = 0;
    ModuleRecorder recorder(&module);
    module.shell()->launch();

    QElapsedTimer busy;
    busy.start();
    while (!QFile::exists(fakes.path() + QStringLiteral("/written"))
           && busy.elapsed() < eventTimeout) {
        QThread::msleep(10);
    }
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, eventTimeout);
    const QString prefix = QStringLiteral("Fetcher %1: ").arg(
            QString::fromLatin1(fakes.read(QStringLiteral("pid")).trimmed()));
    QCOMPARE(recorder.lines,
             QStringList({ "verbose -1 Corvane Data Fetcher 15.1", "warning 2 Unknown field",
                           "error -1 " + prefix + "CVDB connection error: Authentication Failed",
                           "debug " + prefix + "sent 0 commands",
                           "errorCritical -1 " + prefix
                               + "Fetcher exited with code 1 and status: normal exit.",
                           "status 8", "finished 8" }));
}

FetcherModule *tst_FetcherModule::moduleFor(TaskTreeModel *model, const QString &password)
{
    auto *module = new FetcherModule(model, model);
    FetcherShell::setProgramDirectory(qEnvironmentVariable("CV_BIN_DIR"));
    CVReportView::TempFileFetcherShell *shell = module->shell();
    shell->protocolMajor = 15;
    shell->protocolMinor = 1;
    shell->interactive = 0;
    shell->server = QLatin1String(serverAddress);
    shell->user = QLatin1String(serverUser);
    shell->password = password;
    static int runs = 0;
    shell->output = work.filePath(QStringLiteral("module-%1.sqlite").arg(++runs));
    return module;
}

void tst_FetcherModule::realFetcherFillsTaskRows()
{
    TaskTreeModel model;
    QList<int> overall;
    connect(&model, &TaskTreeModel::progressValue, this, [&overall](int v) { overall << v; });
    const QPersistentModelIndex sources = model.addTask(QStringLiteral("Load sources"));
    FetcherModule *module = moduleFor(&model, QLatin1String(serverPassword));
    ModuleRecorder recorder(module);

    QFile file(dataFile("two_sources.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    QVERIFY(document.setContent(&file));
    QList<QPersistentModelIndex> rows;
    QStringList tables;
    for (QDomElement source = document.documentElement().firstChildElement("source");
         !source.isNull(); source = source.nextSiblingElement("source")) {
        tables << source.attribute(QStringLiteral("id"));
        rows << model.addTask(QStringLiteral("Load source ") + tables.last(), sources);
        module->addSource(source, rows.last());
    }

    module->shell()->launch();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, eventTimeout);
    const QString inputFile = module->shell()->fileName();
    const qint64 pid = module->shell()->pid();

    QCOMPARE(recorder.lines.mid(recorder.lines.size() - 2),
             QStringList({ "status 9", "finished 9" }));
    QCOMPARE(recorder.starting(QStringLiteral("error")), QStringList());
    QVERIFY(recorder.lines.contains(
        QStringLiteral("verbose -1 Corvane Data Fetcher 15.1 for Tallyscope 1.2v15")));
    QVERIFY(pid > 0);

    // Each source's row shows its end, the fetcher's own tasks below it, and the rows the
    // run database holds for it.
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "check");
    database.setDatabaseName(module->shell()->output);
    QVERIFY(database.open());
    int allRows = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QPersistentModelIndex &row = rows.at(i);
        QCOMPARE(field(row, CV::TaskFieldStatus).toString(), model.doneText);
        QCOMPARE(field(row, CV::TaskFieldProgress).value<CV::ProgressStatus>().value, 100);
        QVERIFY(model.rowCount(row) > 0);
        QVERIFY(model.index(0, 0, row).data().toString().startsWith("Fetch "));
        QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM ") + tables.at(i), database);
        QVERIFY(count.next());
        QVERIFY(count.value(0).toInt() > 0);
        QCOMPARE(field(row, CV::TaskFieldRows).toInt(), count.value(0).toInt());
        allRows += count.value(0).toInt();
    }
    database.close();
    database = QSqlDatabase();
    QSqlDatabase::removeDatabase("check");
    QCOMPARE(field(sources, CV::TaskFieldRows).toInt(), allRows);
    QCOMPARE(overall.last(), 100);

    QVERIFY(QFile::exists(inputFile));
    delete module;
    QVERIFY(!QFile::exists(inputFile));
}

void tst_FetcherModule::realFetcherWithWrongPasswordAborts()
{
    TaskTreeModel model;
    FetcherModule *module = moduleFor(&model, QStringLiteral("wrong"));
    ModuleRecorder recorder(module);
    module->shell()->launch();
    QTRY_VERIFY_WITH_TIMEOUT(recorder.ended, eventTimeout);
    const QString prefix = QStringLiteral("Fetcher %1: ").arg(module->shell()->pid());
    QCOMPARE(recorder.starting(QStringLiteral("error")),
             QStringList({ "error -1 " + prefix + "CVDB connection error: Authentication Failed",
                           "errorCritical -1 " + prefix
                               + "Fetcher exited with code 1 and status: normal exit." }));
    QCOMPARE(recorder.lines.mid(recorder.lines.size() - 2),
             QStringList({ "status 8", "finished 8" }));
    delete module;
}

QTEST_GUILESS_MAIN(tst_FetcherModule)
#include "tst_fetchermodule.moc"
