/*
 * Tests ExecutionView and its ExecutionSideBar, mostly through the side bar's list widget found by
 * object name. ExecutionFixture builds the view over a task model and a fake main window. The
 * tests feed URL lists through documentsChanged, then read back item texts, stored URLs, the
 * selection signal and the run, edit and close signals. Display names are the shortest path tails
 * that tell the URLs apart; a host, a scheme label or a running number is added when the paths
 * alone collide. The context-menu and status tests use the Answer scripting and the run-status
 * rows from viewstesting.
 */
#include "viewstesting.h"

#include "executionsidebar.h"
#include "executionview.h"
#include "tasktreemodel.h"

#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

using namespace CVReportView;

namespace {

// env, tasks and window are declared before view, so they exist when the constructor builds the
// view. Members are destroyed in reverse order, so the view goes before the window and task model
// it was given.
class ExecutionFixture
{
public:
    ExecutionFixture()
    {
        view.reset(new ExecutionView(&tasks, &window));
        sideBar = view->executionSideBar();
        // Found by object name; it is null if the side bar has no such child.
        list = sideBar->findChild<QListWidget *>(QStringLiteral("m_reportlist"));
    }

    // Sorted so the expected lists compare regardless of the order in which the side bar inserts
    // items.
    QStringList shownNames() const
    {
        QStringList names;
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        names.sort();
        return names;
    }

    // Returns null when no item matches exactly, because QList::value(0) on an empty list yields a
    // default pointer.
    QListWidgetItem *itemNamed(const QString &name) const
    {
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        return found.value(0);
    }

    ViewsTestEnv env;
    TaskTreeModel tasks;
    FakeMainWindow window;
    std::unique_ptr<ExecutionView> view;
    ExecutionSideBar *sideBar = nullptr;
    QListWidget *list = nullptr;
};

QUrl local(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

class TstExecutionView : public QObject
{
    Q_OBJECT

private slots:
    void nameAndParts();
    void displayNames_data();
    void displayNames();
    void itemsCarryTheirUrls();
    void emptyListSelectsNothing();
    void setSelectedTemplateComparesHostAndPath();
    void runEditAndCloseTheCurrentItem();
    void activatingAnItemRunsIt();
    void contextMenuOnEmptySpaceOpensNothing();
    void contextMenuActsOnTheCurrentItem();
    void statusDisablesTheList_data();
    void statusDisablesTheList();
    void splitterKeepsItsState();
};

void TstExecutionView::nameAndParts()
{
    ExecutionFixture f;
    QCOMPARE(f.view->name(), QStringLiteral("Execution"));
    QCOMPARE(f.view->sideBar(), f.sideBar);
    QVERIFY(f.view->widget()->findChild<QWidget *>(QStringLiteral("messages")));
    QVERIFY(f.view->toolBarActions().isEmpty());
    QVERIFY(!f.view->isModified());
    QVERIFY(f.view->currentDocument().isEmpty());
    QVERIFY(f.view->confirmClose());
}

void TstExecutionView::displayNames_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QStringList>("names");
    // A lone template shows only its file name.
    QTest::newRow("one template")
        << QList<QUrl>{ local("/home/u/reports/report.rdx") } << QStringList{ "report.rdx" };
    // The two report.rdx files share x/report.rdx, so one more folder is shown for each. The
    // unique other.rdx is shown at the same depth, as c/other.rdx.
    QTest::newRow("same file name in two folders")
        << QList<QUrl>{ local("/a/x/report.rdx"), local("/b/x/report.rdx"),
                        local("/c/other.rdx") }
        << QStringList{ "a/x/report.rdx", "b/x/report.rdx", "c/other.rdx" };
    // A buffer URL alone shows its path with no scheme label.
    QTest::newRow("buffer") << QList<QUrl>{ QUrl(QStringLiteral("buffer:Unnamed-1.rdx")) }
                            << QStringList{ "Unnamed-1.rdx" };
    QTest::newRow("system and local file")
        << QList<QUrl>{ QUrl(QStringLiteral("fserv://10.0.0.1/Custom/week.rdx")),
                        local("/tmp/week.rdx") }
        << QStringList{ "Custom/week.rdx", "tmp/week.rdx" };
    // The same path on two systems: no depth tells them apart, their systems do.
    QTest::newRow("same path on two systems")
        << QList<QUrl>{ QUrl(QStringLiteral("fserv://10.0.0.1/Custom/week.rdx")),
                        QUrl(QStringLiteral("fserv://10.0.0.2/Custom/week.rdx")) }
        << QStringList{ "Custom/week.rdx (10.0.0.1)", "Custom/week.rdx (10.0.0.2)" };
    // Equal tails, one on a system and one on this machine, are labelled with the host and with
    // "file".
    QTest::newRow("same path on a system and here")
        << QList<QUrl>{ QUrl(QStringLiteral("fserv://10.0.0.1/tmp/week.rdx")),
                        local("/tmp/week.rdx") }
        << QStringList{ "tmp/week.rdx (10.0.0.1)", "tmp/week.rdx (file)" };
    // Neither has a host: no empty parentheses, the number tells them apart.
    QTest::newRow("same path twice without a host")
        << QList<QUrl>{ QUrl(QStringLiteral("/tmp/week.rdx")),
                        QUrl(QStringLiteral("/tmp/week.rdx")) }
        << QStringList{ "tmp/week.rdx", "tmp/week.rdx #2" };
    // A file URL and a scheme-less path both count as host-less files, so the second is numbered
    // rather than labelled.
    QTest::newRow("a file and a path without a scheme")
        << QList<QUrl>{ local("/tmp/week.rdx"), QUrl(QStringLiteral("/tmp/week.rdx")) }
        << QStringList{ "tmp/week.rdx", "tmp/week.rdx #2" };
    // A buffer and a scheme-less path have no host, so the labels "(buffer)" and "(file)" tell
    // them apart.
    QTest::newRow("a buffer and a path without a scheme")
        << QList<QUrl>{ QUrl(QStringLiteral("buffer:week.rdx")),
                        QUrl(QStringLiteral("week.rdx")) }
        << QStringList{ "week.rdx (buffer)", "week.rdx (file)" };
}

void TstExecutionView::displayNames()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QStringList, names);
    ExecutionFixture f;
    // Replaces the list with one item per URL.
    f.sideBar->documentsChanged(urls);
    QCOMPARE(f.shownNames(), names);
}

void TstExecutionView::itemsCarryTheirUrls()
{
    ExecutionFixture f;
    const QList<QUrl> urls{ local("/a/x/report.rdx"), local("/b/x/report.rdx") };
    f.sideBar->documentsChanged(urls);
    // Each item keeps its full URL in Qt::UserRole, so items whose names share a tail still lead
    // back to different files.
    QCOMPARE(f.itemNamed(QStringLiteral("a/x/report.rdx"))->data(Qt::UserRole).toUrl(),
             urls.at(0));
    QCOMPARE(f.itemNamed(QStringLiteral("b/x/report.rdx"))->data(Qt::UserRole).toUrl(),
             urls.at(1));
    QVERIFY(!f.itemNamed(QStringLiteral("a/x/report.rdx"))->icon().isNull());
}

void TstExecutionView::emptyListSelectsNothing()
{
    ExecutionFixture f;
    f.sideBar->documentsChanged({ local("/a/report.rdx") });
    f.list->setCurrentRow(0);
    // The spies are made after row 0 is current, so they see only what emptying the list causes.
    QSignalSpy selection(f.sideBar, &ExecutionSideBar::templateSelectionChanged);
    QSignalSpy run(f.sideBar, &ExecutionSideBar::run);
    f.sideBar->documentsChanged({});
    QCOMPARE(f.list->count(), 0);
    QVERIFY(!selection.isEmpty());
    // Emptying the list announces the selection at least once, and the last announcement carries
    // an empty URL.
    QCOMPARE(selection.last().first().toUrl(), QUrl());
    QCOMPARE(f.sideBar->selectedTemplate(), QUrl());
    // With nothing selected, these slots are called on an empty list; only run is spied, and it
    // must not fire.
    f.sideBar->onRunClicked();
    f.sideBar->onEdit();
    f.sideBar->onClose();
    QCOMPARE(run.count(), 0);
}

void TstExecutionView::setSelectedTemplateComparesHostAndPath()
{
    ExecutionFixture f;
    const QUrl remote(QStringLiteral("fserv://10.0.0.1/Custom/week.rdx"));
    f.sideBar->documentsChanged({ remote, local("/tmp/day.rdx") });
    QSignalSpy selection(f.sideBar, &ExecutionSideBar::templateSelectionChanged);

    // Same host and path under another scheme still selects the fserv item, and announces that
    // selection exactly once, so matching ignores the scheme.
    TemplateUrl otherScheme(QStringLiteral("file://10.0.0.1/Custom/week.rdx"));
    f.sideBar->setSelectedTemplate(otherScheme);
    QCOMPARE(f.sideBar->selectedTemplate(), remote);
    QCOMPARE(selection.count(), 1);
    QCOMPARE(selection.last().first().toUrl(), remote);

    // A different host matches no item, and the earlier selection stays.
    f.sideBar->setSelectedTemplate(TemplateUrl(QStringLiteral("fserv://10.0.0.2/Custom/week.rdx")));
    QCOMPARE(f.sideBar->selectedTemplate(), remote);
    // A local file with no host matches the local item by its path.
    f.sideBar->setSelectedTemplate(TemplateUrl(local("/tmp/day.rdx")));
    QCOMPARE(f.sideBar->selectedTemplate(), local("/tmp/day.rdx"));
}

void TstExecutionView::runEditAndCloseTheCurrentItem()
{
    ExecutionFixture f;
    const QUrl url = local("/tmp/day.rdx");
    f.sideBar->documentsChanged({ url });
    f.list->setCurrentRow(0);
    QSignalSpy run(f.sideBar, &ExecutionSideBar::run);
    QSignalSpy edit(f.sideBar, &ExecutionSideBar::edit);
    QSignalSpy close(f.sideBar, &ExecutionSideBar::close);
    f.sideBar->onRunClicked();
    f.sideBar->onEdit();
    f.sideBar->onClose();
    // value(0) yields an empty list if a spy never fired, so a missing signal gives an empty URL
    // and a failed compare instead of an out-of-range access.
    QCOMPARE(run.value(0).value(0).toUrl(), url);
    QCOMPARE(edit.value(0).value(0).toUrl(), url);
    QCOMPARE(close.value(0).value(0).toUrl(), url);
}

void TstExecutionView::activatingAnItemRunsIt()
{
    ExecutionFixture f;
    const QUrl url = local("/tmp/day.rdx");
    f.sideBar->documentsChanged({ url });
    f.list->setCurrentRow(0);
    QSignalSpy run(f.sideBar, &ExecutionSideBar::run);
    // Emits activated directly, as the list would on a double-click or Enter, and expects exactly
    // one run for that item.
    emit f.list->activated(f.list->model()->index(0, 0));
    QCOMPARE(run.count(), 1);
    QCOMPARE(run.first().first().toUrl(), url);
}

void TstExecutionView::contextMenuOnEmptySpaceOpensNothing()
{
    ExecutionFixture f;
    f.sideBar->documentsChanged({ local("/tmp/day.rdx") });
    // Sized so that the point (100, 290) lies below the single item, in empty space.
    f.list->resize(200, 300);
    // The next test shows that Answer::menu writes the menu's entries into this list, so an
    // unchanged value means no menu was shown.
    QStringList entries{ QStringLiteral("untouched") };
    Answer::menu(QString(), &entries);
    f.sideBar->onCustomContextMenu(QPoint(100, 290));
    // Lets any deferred menu appear before the check.
    QCoreApplication::processEvents();
    QCOMPARE(entries, QStringList{ QStringLiteral("untouched") });
}

void TstExecutionView::contextMenuActsOnTheCurrentItem()
{
    ExecutionFixture f;
    const QUrl url = local("/tmp/day.rdx");
    f.sideBar->documentsChanged({ url });
    f.list->setCurrentRow(0);
    QSignalSpy edit(f.sideBar, &ExecutionSideBar::edit);
    QStringList entries;
    Answer::menu(QStringLiteral("Edit"), &entries);
    // Clicks at the centre of item 0. The menu must offer Run, Edit and Close in that order, and
    // the scripted "Edit" answer must emit edit once with the current item's URL.
    f.sideBar->onCustomContextMenu(f.list->visualItemRect(f.list->item(0)).center());
    QCOMPARE(entries, (QStringList{ "Run", "Edit", "Close" }));
    QCOMPARE(edit.count(), 1);
    QCOMPARE(edit.first().first().toUrl(), url);
}

void TstExecutionView::statusDisablesTheList_data()
{
    // Each row gives a run status and whether the list should be enabled after it.
    addRunStatusRows();
}

void TstExecutionView::statusDisablesTheList()
{
    QFETCH(int, status);
    QFETCH(bool, enabled);
    ExecutionFixture f;
    QVERIFY(f.list->isEnabled());
    // StatusStarted comes first so each row's status is applied as a change from a running state;
    // the list starts out enabled.
    f.sideBar->statusChanged(Template::StatusStarted);
    f.sideBar->statusChanged(Template::Status(status));
    QCOMPARE(f.list->isEnabled(), enabled);
}

void TstExecutionView::splitterKeepsItsState()
{
    // env lives outside the inner block so the settings written while the view goes away are still
    // there to be read.
    ViewsTestEnv env;
    {
        TaskTreeModel tasks;
        FakeMainWindow window;
        ExecutionView view(&tasks, &window);
        auto *splitter = view.widget()->findChild<QSplitter *>();
        QCOMPARE(splitter->orientation(), Qt::Vertical);
        QCOMPARE(splitter->count(), 2);
        QCOMPARE(splitter->widget(1)->objectName(), QStringLiteral("messages"));
    }
    // The splitter state is stored under this key by the time the view, at the end of the inner
    // block, has been destroyed.
    QVERIFY(QSettings().contains(QStringLiteral("Reports::ExecutionSplitter")));
}

QTEST_MAIN(TstExecutionView)
#include "tst_executionview.moc"
