#include "viewstesting.h"

#include "databaseaccess.h"
#include "datasetsidebar.h"
#include "datasetview.h"
#include "datasetwidget.h"
#include "tasktreemodel.h"
#include "template.h"

#include <QAction>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QSqlRecord>
#include <QTableView>
#include <QtTest>

using namespace CVReportView;

namespace {

// A run database with a table of traffic rows, an empty table and a template that has run
// /data/traffic.week.rdx.
class DataSetFixture
{
public:
    DataSetFixture() : tpl(&tasks)
    {
        tpl.databaseName = env.path(QStringLiteral("run.sqlite"));
        tpl.asyncMode = false;
        tpl.openDatabase();
        run(QStringLiteral("CREATE TABLE traffic (name TEXT, note TEXT, bytes INTEGER)"));
        run(QStringLiteral("INSERT INTO traffic VALUES ('a', NULL, 3)"));
        run(QStringLiteral("INSERT INTO traffic VALUES ('b, c', 'say \"hi\"', 40)"));
        run(QStringLiteral("CREATE TABLE empty (x INTEGER)"));
        tpl.url = QUrl::fromLocalFile(QStringLiteral("/data/traffic.week.rdx"));
        QObject::connect(&tpl, &Template::message,
                         [this](const QString &text, Log::LogLevel, const QSourceLocation &) {
                             messages << text;
                         });
        view.reset(new DataSetView(&window, &tpl));
        sideBar = static_cast<DataSetSideBar *>(view->sideBar());
        widget = static_cast<DataSetWidget *>(view->widget());
        tableList = sideBar->findChild<QListView *>(QStringLiteral("m_tablelist"));
        exportAction = view->toolBarActions().value(0);
    }

    void run(const QString &statement)
    {
        tpl.database->executeQuery(statement, QSourceLocation());
        tpl.database->finish();
    }

    QStringList listedTables() const
    {
        QStringList names;
        for (int row = 0; row < tableList->model()->rowCount(); ++row)
            names << tableList->model()->index(row, 0).data().toString();
        return names;
    }

    void clickTable(const QString &name)
    {
        const int row = listedTables().indexOf(name);
        const QRect rect = tableList->visualRect(tableList->model()->index(row, 0));
        QTest::mouseClick(tableList->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    QString datasetStatus() const
    {
        return widget->findChild<QLabel *>(QStringLiteral("m_datasetstatus"))->text();
    }

    ViewsTestEnv env;
    TaskTreeModel tasks;
    Template tpl;
    FakeMainWindow window;
    std::unique_ptr<DataSetView> view;
    DataSetSideBar *sideBar = nullptr;
    DataSetWidget *widget = nullptr;
    QListView *tableList = nullptr;
    QAction *exportAction = nullptr;
    QStringList messages;
};

} // namespace

class TstDataSetView : public QObject
{
    Q_OBJECT

private slots:
    void startsEmptyAndNotAvailable();
    void exportCSV_data();
    void exportCSV();
    void exportReplacesAnExistingFile();
    void exportRefusesEmptyNames_data();
    void exportRefusesEmptyNames();
    void exportToAMissingFolderFails();
    void exportOfAMisspelledTableFailsAndKeepsTheFile();
    void exportActionAsksForTheFile();
    void finishedRunListsTheTables();
    void statusFollowsTheRun_data();
    void statusFollowsTheRun();
    void clickShowsTheTable();
    void vanishedTableShowsQueryError();
    void customQueryCreatingATableListsIt();
    void failingCustomQueryKeepsTheShownRows();
    void returnKeySetting_data();
    void returnKeySetting();
    void dropTablesDropsAllChosen();
    void tableNamesAreOneIdentifier();
};

void TstDataSetView::startsEmptyAndNotAvailable()
{
    DataSetFixture f;
    QVERIFY(f.env.isValid());
    QCOMPARE(f.view->name(), QStringLiteral("Database"));
    QCOMPARE(f.datasetStatus(), QStringLiteral("Not available"));
    QVERIFY(f.listedTables().isEmpty());
    QVERIFY(!f.widget->tableView()->model());
    QCOMPARE(f.exportAction->text(), QStringLiteral("Export CSV"));
    QVERIFY(!f.exportAction->isEnabled());
    QCOMPARE(f.view->fileMenuActions(), QList<QAction *>{ f.exportAction });
    QCOMPARE(f.view->sideBar(), f.sideBar);
}

void TstDataSetView::exportCSV_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QByteArray>("written");
    // A NULL is an empty field; a field with a comma or a quote is quoted, so that every line
    // reads back with the fields it was written with.
    QTest::newRow("all columns") << QStringLiteral("traffic") << QStringList()
                                 << QByteArray("a,,3\n\"b, c\",\"say \"\"hi\"\"\",40\n\n");
    QTest::newRow("columns bytes and name")
        << QStringLiteral("traffic") << QStringList{ QStringLiteral("bytes"), QStringLiteral("name") }
        << QByteArray("3,a\n40,\"b, c\"\n\n");
    QTest::newRow("table without rows") << QStringLiteral("empty") << QStringList()
                                        << QByteArray("\n");
}

void TstDataSetView::exportCSV()
{
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QByteArray, written);
    DataSetFixture f;
    const QString file = f.env.path(QStringLiteral("out.csv"));
    QVERIFY(f.view->exportCSV(table, file, columns, QSourceLocation()));
    QCOMPARE(ViewsTestEnv::readFile(file), written);
}

void TstDataSetView::exportReplacesAnExistingFile()
{
    DataSetFixture f;
    const QString file = f.env.path(QStringLiteral("out.csv"));
    ViewsTestEnv::writeFile(file, QByteArray(4096, 'x'));
    QVERIFY(f.view->exportCSV(QStringLiteral("empty"), file, QStringList(), QSourceLocation()));
    QCOMPARE(ViewsTestEnv::readFile(file), QByteArray("\n"));
}

void TstDataSetView::exportRefusesEmptyNames_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("file");
    QTest::newRow("empty table name") << QString() << QStringLiteral("out.csv");
    QTest::newRow("empty file name") << QStringLiteral("traffic") << QString();
}

void TstDataSetView::exportRefusesEmptyNames()
{
    QFETCH(QString, table);
    QFETCH(QString, file);
    DataSetFixture f;
    const QString path = file.isEmpty() ? QString() : f.env.path(file);
    QVERIFY(!f.view->exportCSV(table, path, QStringList(), QSourceLocation()));
    QVERIFY(!QFile::exists(f.env.path(QStringLiteral("out.csv"))));
}

void TstDataSetView::exportToAMissingFolderFails()
{
    DataSetFixture f;
    const QString file = f.env.path(QStringLiteral("missing/out.csv"));
    QVERIFY(!f.view->exportCSV(QStringLiteral("traffic"), file, QStringList(), QSourceLocation()));
    QVERIFY(!QFile::exists(file));
    QVERIFY(f.env.logContains(QStringLiteral("Unable to open %1 for CSV export: ").arg(file)));
}

void TstDataSetView::exportOfAMisspelledTableFailsAndKeepsTheFile()
{
    DataSetFixture f;
    const QString file = f.env.path(QStringLiteral("out.csv"));
    ViewsTestEnv::writeFile(file, "kept\n");
    QVERIFY(!f.view->exportCSV(QStringLiteral("trafic"), file, QStringList(), QSourceLocation()));
    QCOMPARE(ViewsTestEnv::readFile(file), QByteArray("kept\n"));
    QCOMPARE(f.messages.size(), 1);
    QVERIFY(f.messages.first().startsWith(QStringLiteral("Unable to select data for CSV export.")));
    QVERIFY(f.messages.first().contains(QStringLiteral("no such table")));
}

void TstDataSetView::exportActionAsksForTheFile()
{
    DataSetFixture f;
    emit f.tpl.finishedLoading({});
    f.clickTable(QStringLiteral("traffic"));
    QVERIFY(f.exportAction->isEnabled());

    QString proposal;
    Answer::fileDialog(QString(), &proposal);
    f.exportAction->trigger();
    QCOMPARE(proposal, f.env.home() + QStringLiteral("/traffic.csv"));

    const QString target = f.env.path(QStringLiteral("exports/week.csv"));
    QDir().mkpath(QFileInfo(target).path());
    Answer::fileDialog(target);
    f.exportAction->trigger();
    QCOMPARE(ViewsTestEnv::readFile(target).left(6), QByteArray("a,,3\n\""));
    QCOMPARE(QSettings().value(QStringLiteral("Reports/FileDialogDir")).toString(),
             QFileInfo(target).absolutePath());

    // Without a current table nothing is written, and the failure is logged.
    f.sideBar->setTables(f.tpl.database->tables(), false);
    const QString second = f.env.path(QStringLiteral("exports/none.csv"));
    Answer::fileDialog(second);
    f.exportAction->trigger();
    QVERIFY(!QFile::exists(second));
    QVERIFY(f.env.logContains(QStringLiteral("Failed to export table  to: %1").arg(second)));
}

void TstDataSetView::finishedRunListsTheTables()
{
    DataSetFixture f;
    QSignalSpy selected(f.sideBar, &DataSetSideBar::tableSelected);
    emit f.tpl.finishedLoading({});
    QCOMPARE(f.listedTables(), f.tpl.database->tables());
    QCOMPARE(f.listedTables().size(), 2);
    const QModelIndexList highlighted = f.tableList->selectionModel()->selectedIndexes();
    QCOMPARE(highlighted.size(), 1);
    QCOMPARE(highlighted.first().row(), 0);
    QVERIFY(f.sideBar->currentTable().isEmpty());
    QCOMPARE(selected.count(), 0);
    QVERIFY(!f.widget->tableView()->model());
}

void TstDataSetView::statusFollowsTheRun_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("tables");
    QTest::newRow("started") << 1 << false << QStringLiteral("Not available") << 0;
    QTest::newRow("finished") << 2 << true << QStringLiteral("Available") << 2;
    QTest::newRow("aborted") << 3 << true << QStringLiteral("Not available") << 2;
}

void TstDataSetView::statusFollowsTheRun()
{
    QFETCH(int, status);
    QFETCH(bool, enabled);
    QFETCH(QString, shown);
    QFETCH(int, tables);
    DataSetFixture f;
    emit f.tpl.finishedLoading({});
    emit f.tpl.statusChanged(Template::StatusStarted);
    emit f.tpl.finishedLoading({});
    emit f.tpl.statusChanged(Template::Status(status));
    QCOMPARE(f.widget->isEnabled(), enabled);
    QCOMPARE(f.sideBar->isEnabled(), enabled);
    QCOMPARE(f.datasetStatus(), shown);
    QCOMPARE(f.listedTables().size(), tables);
}

void TstDataSetView::clickShowsTheTable()
{
    DataSetFixture f;
    emit f.tpl.finishedLoading({});
    f.clickTable(QStringLiteral("empty"));
    QCOMPARE(f.sideBar->currentTable(), QStringLiteral("empty"));
    QVERIFY(f.widget->tableView()->model());
    QVERIFY(!f.exportAction->isEnabled());

    f.clickTable(QStringLiteral("traffic"));
    QAbstractItemModel *model = f.widget->tableView()->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("b, c"));
    QVERIFY(f.exportAction->isEnabled());
    QVERIFY(f.env.logContains(QStringLiteral("Selecting table: traffic")));

    // Columns chosen in the table are what an export writes.
    f.widget->tableView()->selectColumn(2);
    QCOMPARE(f.widget->selectedColumns(), QStringList{ QStringLiteral("bytes") });
}

void TstDataSetView::vanishedTableShowsQueryError()
{
    DataSetFixture f;
    emit f.tpl.finishedLoading({});
    f.run(QStringLiteral("DROP TABLE empty"));
    Answer::Box seen;
    Answer::messageBox(QStringLiteral("OK"), &seen);
    f.clickTable(QStringLiteral("empty"));
    QCOMPARE(seen.title, QStringLiteral("Query Error"));
    QVERIFY(!f.widget->tableView()->model());
    QVERIFY(!f.exportAction->isEnabled());
}

void TstDataSetView::customQueryCreatingATableListsIt()
{
    DataSetFixture f;
    emit f.tpl.finishedLoading({});
    SqlEditor *editor = f.widget->queryEditor();
    QPushButton *execute = f.widget->findChild<QPushButton *>(QStringLiteral("m_execute"));
    QVERIFY(!execute->isEnabled());
    editor->setPlainText(QStringLiteral("CREATE TABLE made AS SELECT name FROM traffic"));
    QVERIFY(execute->isEnabled());
    QTest::mouseClick(execute, Qt::LeftButton);
    QVERIFY(f.listedTables().contains(QStringLiteral("made")));
    QVERIFY(f.env.logContains(QStringLiteral("Custom query: CREATE TABLE made")));

    editor->setPlainText(QStringLiteral("SELECT bytes FROM traffic ORDER BY bytes"));
    QTest::keyClick(editor, Qt::Key_Return);
    QAbstractItemModel *model = f.widget->tableView()->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->index(1, 0).data().toInt(), 40);
    QVERIFY(f.exportAction->isEnabled());
}

void TstDataSetView::failingCustomQueryKeepsTheShownRows()
{
    DataSetFixture f;
    emit f.tpl.finishedLoading({});
    f.clickTable(QStringLiteral("traffic"));
    QAbstractItemModel *shown = f.widget->tableView()->model();
    Answer::Box seen;
    Answer::messageBox(QStringLiteral("OK"), &seen);
    f.view->customQuery(QStringLiteral("SELECT nothing FROM nowhere"));
    QCOMPARE(seen.title, QStringLiteral("Query Error"));
    QVERIFY(seen.hasParent);
    QCOMPARE(f.widget->tableView()->model(), shown);
    QCOMPARE(f.sideBar->currentTable(), QStringLiteral("traffic"));
}

void TstDataSetView::returnKeySetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("runs");
    QTest::newRow("unset, Return") << QString() << int(Qt::NoModifier) << true;
    QTest::newRow("unset, Shift+Return") << QString() << int(Qt::ShiftModifier) << false;
    QTest::newRow("newline, Return") << QStringLiteral("newline") << int(Qt::NoModifier) << false;
    QTest::newRow("newline, Shift+Return")
        << QStringLiteral("newline") << int(Qt::ShiftModifier) << true;
}

void TstDataSetView::returnKeySetting()
{
    QFETCH(QString, setting);
    QFETCH(int, modifiers);
    QFETCH(bool, runs);
    ViewsTestEnv env;
    if (!setting.isEmpty())
        QSettings().setValue(QStringLiteral("Reports/SqlEditorReturnAction"), setting);
    CV::DatabaseAccess db;
    DataSetWidget widget(&db, nullptr);
    QSignalSpy execute(&widget, &DataSetWidget::execute);
    widget.queryEditor()->setPlainText(QStringLiteral("SELECT 1"));
    widget.queryEditor()->moveCursor(QTextCursor::End);
    QTest::keyClick(widget.queryEditor(), Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(execute.count(), runs ? 1 : 0);
    QCOMPARE(widget.queryEditor()->toPlainText(),
             runs ? QStringLiteral("SELECT 1") : QStringLiteral("SELECT 1\n"));
}

void TstDataSetView::dropTablesDropsAllChosen()
{
    DataSetFixture f;
    emit f.tpl.finishedLoading({});
    f.clickTable(QStringLiteral("traffic"));
    f.tableList->selectAll();
    QStringList entries;
    Answer::menu(QStringLiteral("Drop 2 tables"), &entries);
    QMetaObject::invokeMethod(f.sideBar, "onCustomContextMenuRequested", Qt::DirectConnection,
                              Q_ARG(QPoint, QPoint(5, 5)));
    QCOMPARE(entries, QStringList{ QStringLiteral("Drop 2 tables") });
    QVERIFY(f.tpl.database->tables().isEmpty());
    QVERIFY(f.listedTables().isEmpty());
    QVERIFY(!f.exportAction->isEnabled());
}

void TstDataSetView::tableNamesAreOneIdentifier()
{
    DataSetFixture f;
    f.run(QStringLiteral("CREATE TABLE keep (x INTEGER)"));
    // A table name is never a statement of its own.
    f.view->dropTables({ QStringLiteral("empty; DROP TABLE keep") });
    QVERIFY(f.tpl.database->tables().contains(QStringLiteral("keep")));
    QVERIFY(f.tpl.database->tables().contains(QStringLiteral("empty")));
    f.view->dropTables({ QStringLiteral("empty") });
    QVERIFY(!f.tpl.database->tables().contains(QStringLiteral("empty")));
}

QTEST_MAIN(TstDataSetView)
#include "tst_datasetview.moc"
