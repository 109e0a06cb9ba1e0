// A template run end to end: data/two_servers.rdx against two cvdb-testserver instances, one
// fetcher151 and one fetcher150 started by the Template, the run database read back through
// SQL and compared with the rows computed from the server's model.
#include "fetchermodule.h"
#include "fetchershell.h"
#include "sourcetables.h"
#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"
#include "tempfilefetchershell.h"
#include "testserverprocess.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

using CVReportView::FetcherShell;
using CVReportView::Log;
using CVReportView::TaskTreeModel;
using CVReportView::Template;

namespace {

const char mainAddress[] = "127.0.0.130";
const char oldAddress[] = "127.0.0.131";
const quint64 seed = 7;
const int runTimeout = 300000;

} // namespace

class tst_TemplateRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void runFinishes();
    void tables_data();
    void tables();

private:
    QTemporaryDir home;
    QTemporaryDir dir;
    std::unique_ptr<TestServerProcess> mainServer;
    std::unique_ptr<TestServerProcess> oldServer;
    TestModel::Model model{ seed, 0 };
    SourceTables wantedTables{ model, false, SourceTables::GraphValues15 };
    TaskTreeModel tasks;
    std::unique_ptr<Template> tpl;
    std::unique_ptr<MessageLog> messages;
    FakePageFactory pages;
    bool finished = false;
};

void tst_TemplateRun::initTestCase()
{
    QCOMPARE(qEnvironmentVariable("TZ"), QStringLiteral("UTC"));
    QVERIFY(useTestHome(home.path()));
    mainServer.reset(new TestServerProcess(QLatin1String(mainAddress)));
    QVERIFY2(mainServer->start({ QStringLiteral("--seed=%1").arg(seed) }),
             qPrintable(mainServer->errorString()));
    oldServer.reset(new TestServerProcess(QLatin1String(oldAddress)));
    QVERIFY2(oldServer->start({ QStringLiteral("--seed=%1").arg(seed),
                                QStringLiteral("--protocol=15.0") }),
             qPrintable(oldServer->errorString()));
    FetcherShell::setProgramDirectory(qEnvironmentVariable("CV_BIN_DIR"));

    // The template beside its run database, in a directory of the test.
    const QString source = QFINDTESTDATA("data/two_servers.rdx");
    const QString templateFile = dir.filePath("two_servers.rdx");
    QVERIFY(QFile::copy(source, templateFile));
    QFile file(templateFile);
    QVERIFY(file.open(QIODevice::ReadOnly));

    tpl.reset(new Template(&tasks));
    messages.reset(new MessageLog(tpl.get()));
    tpl->pageFactory = &pages;
    QSignalSpy done(tpl.get(), &Template::finishedLoading);
    QVERIFY(tpl->load(QString::fromUtf8(file.readAll()), QUrl::fromLocalFile(templateFile),
                      { { "day", "2024-03-01" } }, true));
    QCOMPARE(tpl->fetchers.size(), 2);
    finished = done.wait(runTimeout);
    QVERIFY(finished);
}

void tst_TemplateRun::cleanupTestCase()
{
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    tpl.reset();
    FetcherShell::setProgramDirectory(QString());
    if (mainServer)
        QVERIFY2(mainServer->stop(), qPrintable(mainServer->errorString()));
    if (oldServer)
        QVERIFY2(oldServer->stop(), qPrintable(oldServer->errorString()));
}

void tst_TemplateRun::runFinishes()
{
    QVERIFY(finished);
    QCOMPARE(tpl->status, Template::StatusFinished);
    QVERIFY(tpl->dataAvailable);
    QCOMPARE(tpl->pages.size(), 1);
    QCOMPARE(messages->texts(Log::Error), QStringList());
    QCOMPARE(messages->texts(Log::CriticalError), QStringList());
    for (CVReportView::FetcherModule *module : tpl->fetchers)
        QCOMPARE(module->shell()->status(), FetchStatusFinished);
    QVERIFY(messages->contains("New data fetcher created for server main with source(s): "
                               "src_list, src_graph."));
    QVERIFY(messages->contains("New data fetcher created for server old with source(s): "
                               "src_item, src_merged."));
    QCOMPARE(tpl->substituteVariables("$listed"),
             QString::number(wantedTables.expected("src_list").rows.size()));
    QCOMPARE(tpl->sourceTables, QStringList({ "src_list", "src_graph", "src_item", "src_merged" }));
    QCOMPARE(tpl->inlineSourceTables, QStringList("src_subcount"));

    // Every source row is done, the fetchers' tasks reported into them.
    const QModelIndex sources = tasks.index(0, 0);
    QCOMPARE(sources.sibling(0, CV::TaskFieldStatus).data().toString(), tasks.doneText);
    for (int row = 0; row < tasks.rowCount(sources); ++row) {
        const QModelIndex source = tasks.index(row, 0, sources);
        QCOMPARE(source.sibling(row, CV::TaskFieldStatus).data().toString(), tasks.doneText);
    }
}

void tst_TemplateRun::tables_data()
{
    QTest::addColumn<QString>("id");
    for (const char *id : { "src_list", "src_item", "src_graph", "src_merged", "src_subcount" })
        QTest::newRow(id) << QString(id);
}

void tst_TemplateRun::tables()
{
    QFETCH(QString, id);
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("reader"), false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
        db.setDatabaseName(dir.filePath("two_servers.sqlite"));
    }
    QVERIFY(db.open());
    verifyTable(readTable(db, id), wantedTables.expected(id));
}

QTEST_MAIN(tst_TemplateRun)
#include "tst_templaterun.moc"
