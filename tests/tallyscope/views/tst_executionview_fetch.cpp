#include "viewstesting.h"

#include "executionview.h"
#include "fetchermodule.h"
#include "progressdelegate.h"
#include "tasktreemodel.h"
#include "tempfilefetchershell.h"
#include "testserverprocess.h"

#include <QDomDocument>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

using namespace CVReportView;

namespace {

const char serverAddress[] = "127.0.0.171";
const char serverUser[] = "execution";
const char serverPassword[] = "pw-Ex9!view";
// Every reply of the server leaves this long after it was made, so that no request ends
// within the same millisecond it was sent.
const int replyDelay = 100;
const int eventTimeout = 120000;

// A list and a graph, the source tasks 1 and 2, as the Template hands them to a fetcher.
const char sources[] =
    "<Sources>"
    "<source id=\"hosts\" type=\"list\" interval=\"day,2024-03-01\" path=\"/Sales?Group/\"/>"
    "<source id=\"web_traffic\" type=\"graph\" interval=\"day,2024-03-01\" numvalues=\"24\""
    " path=\"/Sales?Group/Web?Host/\"/>"
    "</Sources>";

int column(const QModelIndex &row, CV::TaskField field)
{
    return row.sibling(row.row(), field).data().toInt();
}

// The execution view over a task tree, and the fetcher module of a template run that fills
// the tree.
struct ViewStand
{
    ViewsTestEnv env;
    TaskTreeModel tasks;
    FakeMainWindow window;
    ExecutionView view { &tasks, &window };
    FetcherModule module { &tasks };

    QTreeView *tree()
    {
        return view.widget()->findChild<QTreeView *>(QStringLiteral("m_tasktreeview"));
    }
};

} // namespace

// The execution view's task tree while a real fetcher runs against cvdb-testserver.
class TstExecutionViewFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endedTasksShowTheirTimeAndRate();
    void treeFollowsTheRun();

private:
    // Starts a fetcher for the two sources, each a task below "Load sources", as a template
    // run does.
    void launch(ViewStand *stand);

    std::unique_ptr<TestServerProcess> server;
};

void TstExecutionViewFetch::initTestCase()
{
    server = std::make_unique<TestServerProcess>(QLatin1String(serverAddress));
    QVERIFY2(server->start({ QStringLiteral("--user=") + QLatin1String(serverUser),
                             QStringLiteral("--password=") + QLatin1String(serverPassword),
                             QStringLiteral("--scenario=delay=%1").arg(replyDelay) }),
             qPrintable(server->errorString()));
}

void TstExecutionViewFetch::endedTasksShowTheirTimeAndRate()
{
    ViewStand stand;
    QVERIFY(stand.env.isValid());
    QTreeView *tree = stand.tree();
    QVERIFY(tree);
    const TaskTreeModel &tasks = stand.tasks;

    bool ended = false;
    FetchStatus status = FetchStatusNotStarted;
    connect(&stand.module, &FetcherModule::finished, this, [&](FetchStatus end) {
        ended = true;
        status = end;
    });
    launch(&stand);
    QTRY_VERIFY_WITH_TIMEOUT(ended, eventTimeout);
    FetcherShell::setProgramDirectory(QString());
    QCOMPARE(status, FetchStatusFinished);

    // Each source and each request below it shows, once ended, how long it took and the rate
    // at which its replies came, as the tree shows them.
    QAbstractItemModel *shown = tree->model();
    const QModelIndex top = shown->index(0, 0);
    QCOMPARE(shown->rowCount(top), 2);
    int checked = 0;
    QList<QModelIndex> pending;
    for (int row = 0; row < shown->rowCount(top); ++row)
        pending << shown->index(row, 0, top);
    while (!pending.isEmpty()) {
        const QModelIndex task = pending.takeFirst();
        for (int row = 0; row < shown->rowCount(task); ++row)
            pending << shown->index(row, 0, task);
        const QString title = task.data().toString();
        QCOMPARE(task.sibling(task.row(), CV::TaskFieldStatus).data().toString(),
                 tasks.doneText);
        QVERIFY2(column(task, CV::TaskFieldTime) >= replyDelay, qPrintable(title));
        QVERIFY2(column(task, CV::TaskFieldRate) > 0, qPrintable(title));
        QVERIFY2(ProgressDelegate::formatDuration(column(task, CV::TaskFieldTime))
                     != QStringLiteral("0 ms"),
                 qPrintable(title));
        ++checked;
    }
    // The two sources and at least one request of each.
    QVERIFY(checked >= 4);
}

// The tree follows the fetcher as it goes: a source shows the requests it has sent while it
// waits for their replies, before it is done, not only once the fetcher has ended.
void TstExecutionViewFetch::treeFollowsTheRun()
{
    ViewStand stand;
    QVERIFY(stand.env.isValid());
    QTreeView *tree = stand.tree();
    QVERIFY(tree);
    bool ended = false;
    connect(&stand.module, &FetcherModule::finished, this, [&](FetchStatus) { ended = true; });
    QStringList underWay;
    QTimer look;
    connect(&look, &QTimer::timeout, this, [&]() {
        QAbstractItemModel *shown = tree->model();
        const QModelIndex top = shown->index(0, 0);
        for (int row = 0; row < shown->rowCount(top); ++row) {
            const QModelIndex source = shown->index(row, 0, top);
            const QString title = source.data().toString();
            if (shown->rowCount(source) > 0 && !underWay.contains(title)
                && source.sibling(row, CV::TaskFieldStatus).data() != stand.tasks.doneText)
                underWay << title;
        }
    });
    look.start(10);
    launch(&stand);
    QTRY_VERIFY_WITH_TIMEOUT(ended, eventTimeout);
    look.stop();
    FetcherShell::setProgramDirectory(QString());
    QCOMPARE(underWay, QStringList({ QStringLiteral("Load source hosts"),
                                     QStringLiteral("Load source web_traffic") }));
}

void TstExecutionViewFetch::launch(ViewStand *stand)
{
    const QPersistentModelIndex loadSources =
        stand->tasks.addTask(QStringLiteral("Load sources"));
    FetcherShell::setProgramDirectory(qEnvironmentVariable("CV_BIN_DIR"));
    TempFileFetcherShell *shell = stand->module.shell();
    shell->protocolMajor = 15;
    shell->protocolMinor = 1;
    shell->interactive = 0;
    shell->server = QLatin1String(serverAddress);
    shell->user = QLatin1String(serverUser);
    shell->password = QLatin1String(serverPassword);
    shell->output = stand->env.path(QStringLiteral("run.sqlite"));
    QDomDocument document;
    QVERIFY(document.setContent(QByteArray(sources)));
    for (QDomElement source = document.documentElement().firstChildElement();
         !source.isNull(); source = source.nextSiblingElement()) {
        const QString title = QStringLiteral("Load source ")
                              + source.attribute(QStringLiteral("id"));
        stand->module.addSource(source, stand->tasks.addTask(title, loadSources));
    }
    shell->launch();
}

QTEST_MAIN(TstExecutionViewFetch)
#include "tst_executionview_fetch.moc"
