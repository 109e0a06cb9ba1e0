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

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CV_TEST_ASAN 1
#endif

#ifdef CV_TEST_ASAN
// From the sanitizer's allocator interface, whose header not every compiler ships.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace CVReportView;

namespace {

// Bytes the program has taken from the heap and not given back.
qint64 heapInUse()
{
#ifdef CV_TEST_ASAN
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// Keeps nothing of what is written to it: counts the bytes and notes the most heap in use at
// any write.
class HeapSamplingDevice : public QIODevice
{
public:
    HeapSamplingDevice() { open(QIODevice::WriteOnly); }

    qint64 written = 0;
    qint64 largestHeap = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 size) override
    {
        written += size;
        largestHeap = qMax(largestHeap, heapInUse());
        return size;
    }
};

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
    void exportWritesEachValueAsBefore_data();
    void exportWritesEachValueAsBefore();
    void exportFailingMidwayKeepsTheFile();
    void exportHoldsNoRows();
    void exportReplacesAnExistingFile();
    void exportRefusesEmptyNames_data();
    void exportRefusesEmptyNames();
    void exportToAMissingFolderFails();
    void exportOfAMisspelledTableFailsAndKeepsTheFile();
    void exportActionAsksForTheFile();
    void exportAfterCustomQuery_data();
    void exportAfterCustomQuery();
    void keyboardChoiceOffersTheExport();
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

void TstDataSetView::exportWritesEachValueAsBefore_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("field");
    // The SQL expression of a value stored in a column without a type (so as it is), and the
    // bytes it is written as: the UTF-8 of the text Qt gives the value.
    QTest::newRow("plain text") << QStringLiteral("'abc'") << QByteArray("abc");
    QTest::newRow("empty text") << QStringLiteral("''") << QByteArray("");
    QTest::newRow("NULL") << QStringLiteral("NULL") << QByteArray("");
    QTest::newRow("comma") << QStringLiteral("'a,b'") << QByteArray("\"a,b\"");
    QTest::newRow("quotes") << QStringLiteral("'say \"hi\"'")
                            << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("'a' || char(10) || 'b'")
                               << QByteArray("\"a\nb\"");
    QTest::newRow("carriage return") << QStringLiteral("char(13)") << QByteArray("\"\r\"");
    QTest::newRow("blank, tab and semicolon") << QStringLiteral("' a' || char(9) || 'b; '")
                                              << QByteArray(" a\tb; ");
    QTest::newRow("integer") << QStringLiteral("42") << QByteArray("42");
    QTest::newRow("smallest integer") << QStringLiteral("-9223372036854775808")
                                      << QByteArray("-9223372036854775808");
    QTest::newRow("float 0.1") << QStringLiteral("0.1") << QByteArray("0.1");
    QTest::newRow("float one third") << QStringLiteral("1.0 / 3")
                                     << QByteArray("0.3333333333333333");
    QTest::newRow("float 0.1 + 0.2") << QStringLiteral("0.1 + 0.2")
                                     << QByteArray("0.30000000000000004");
    QTest::newRow("float 3.0") << QStringLiteral("3.0") << QByteArray("3");
    QTest::newRow("float -2.5") << QStringLiteral("-2.5") << QByteArray("-2.5");
    QTest::newRow("float 1e21") << QStringLiteral("1e21") << QByteArray("1e+21");
    QTest::newRow("float 1e-7") << QStringLiteral("1e-7") << QByteArray("1e-07");
    QTest::newRow("float 2^60") << QStringLiteral("1152921504606846976.0")
                                << QByteArray("1152921504606847000");
    QTest::newRow("float 1e22") << QStringLiteral("1e22") << QByteArray("1e+22");
    QTest::newRow("float smallest") << QStringLiteral("4.9406564584124654e-324")
                                    << QByteArray("5e-324");
    QTest::newRow("float infinity") << QStringLiteral("9e999") << QByteArray("inf");
    QTest::newRow("non-ASCII") << QStringLiteral("'Grüße'") << QByteArray("Grüße");
    QTest::newRow("non-ASCII with comma") << QStringLiteral("'東京, 大阪'")
                                          << QByteArray("\"東京, 大阪\"");
    QTest::newRow("outside the BMP") << QStringLiteral("'\U0001F600'")
                                     << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("NUL inside text") << QStringLiteral("'a' || char(0) || 'b'")
                                     << QByteArray("a\0b", 3);
    QTest::newRow("invalid UTF-8") << QStringLiteral("CAST(X'61FF62' AS TEXT)")
                                   << QByteArray("a\xEF\xBF\xBD" "b");
    QTest::newRow("surrogate in UTF-8") << QStringLiteral("CAST(X'EDA080' AS TEXT)")
                                        << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("noncharacter U+FFFE") << QStringLiteral("CAST(X'EFBFBE' AS TEXT)")
                                         << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("overlong UTF-8") << QStringLiteral("CAST(X'E08181' AS TEXT)")
                                    << QByteArray("\xEF\xBF\xBD");
    QTest::newRow("beyond U+10FFFF") << QStringLiteral("CAST(X'F4908080' AS TEXT)")
                                     << QByteArray("\xF0\x90\x80\x80");
    QTest::newRow("truncated UTF-8") << QStringLiteral("CAST(X'61E282' AS TEXT)")
                                     << QByteArray("a\xC2\x82");
    QTest::newRow("byte order mark") << QStringLiteral("CAST(X'EFBBBF61' AS TEXT)")
                                     << QByteArray("\xEF\xBB\xBF" "a");
    QTest::newRow("blob") << QStringLiteral("X'41422C43'") << QByteArray("\"AB,C\"");
    QTest::newRow("blob with NUL") << QStringLiteral("X'410042'") << QByteArray("A");
    QTest::newRow("blob not UTF-8") << QStringLiteral("X'FF41'") << QByteArray("\xEF\xBF\xBD" "A");
}

void TstDataSetView::exportWritesEachValueAsBefore()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, field);
    DataSetFixture f;
    f.run(QStringLiteral("CREATE TABLE value_table (v, n INTEGER)"));
    f.run(QStringLiteral("INSERT INTO value_table VALUES (%1, 7)").arg(value));
    const QString file = f.env.path(QStringLiteral("out.csv"));
    QVERIFY(f.view->exportCSV(QStringLiteral("value_table"), file, QStringList(),
                              QSourceLocation()));
    QCOMPARE(ViewsTestEnv::readFile(file), field + ",7\n\n");
}

void TstDataSetView::exportFailingMidwayKeepsTheFile()
{
    DataSetFixture f;
    // The third row fails only when it is read: the statement itself runs.
    f.run(QStringLiteral("CREATE TABLE numbers (x INTEGER)"));
    f.run(QStringLiteral("INSERT INTO numbers VALUES (1), (2), (-9223372036854775808), (4)"));
    f.run(QStringLiteral("CREATE VIEW magnitudes AS SELECT abs(x) FROM numbers"));
    const QString file = f.env.path(QStringLiteral("out.csv"));
    ViewsTestEnv::writeFile(file, "kept\n");
    QVERIFY(!f.view->exportCSV(QStringLiteral("magnitudes"), file, QStringList(),
                               QSourceLocation()));
    QCOMPARE(ViewsTestEnv::readFile(file), QByteArray("kept\n"));
    QCOMPARE(f.messages.size(), 1);
    const QString message = f.messages.first();
    QVERIFY(message.startsWith(QStringLiteral("Unable to select data for CSV export.")));
    QVERIFY2(message.contains(QStringLiteral("integer overflow")),
             qPrintable(message));
}

void TstDataSetView::exportHoldsNoRows()
{
    DataSetFixture f;
    // 20,000 rows of a 1,000-character text: some 40 MB held as Qt strings.
    const int rows = 20000;
    const qint64 textBytes = qint64(rows) * 1000;
    f.run(QStringLiteral("CREATE TABLE wide (n INTEGER, text TEXT)"));
    f.run(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c "
                         "WHERE n < %1) INSERT INTO wide SELECT n, hex(zeroblob(500)) FROM c")
              .arg(rows));
    HeapSamplingDevice device;
    const qint64 before = heapInUse();
    QVERIFY(f.view->writeCSV(&device, QStringLiteral("wide"), QStringList(), QSourceLocation()));
    QVERIFY(device.written > textBytes);
    // What the export holds at any time is a few buffers, not a share of the table.
    const qint64 grown = device.largestHeap - before;
    QVERIFY2(grown < textBytes / 10, qPrintable(QStringLiteral("%1 bytes").arg(grown)));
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

    // A folder that refuses the file: the user is told why, and nothing is left.
    const QString refused = f.env.path(QStringLiteral("missing/week.csv"));
    Answer::fileDialog(refused);
    Answer::Box seen;
    Answer::messageBox(QStringLiteral("OK"), &seen);
    f.exportAction->trigger();
    QVERIFY(!QFile::exists(refused));
    QCOMPARE(seen.title, QStringLiteral("Corvane - Export CSV"));
    QVERIFY2(seen.text.startsWith(QStringLiteral("The table traffic could not be exported to "
                                                 "%1: ")
                                          .arg(refused)),
             qPrintable(seen.text));

    // A refresh of the list keeps the table current, and the export still writes it.
    f.sideBar->setTables(f.tpl.database->tables(), false);
    QCOMPARE(f.sideBar->currentTable(), QStringLiteral("traffic"));
    QVERIFY(f.exportAction->isEnabled());
    const QString second = f.env.path(QStringLiteral("exports/again.csv"));
    Answer::fileDialog(second);
    f.exportAction->trigger();
    QCOMPARE(ViewsTestEnv::readFile(second).left(6), QByteArray("a,,3\n\""));
}

void TstDataSetView::exportAfterCustomQuery_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("offered");
    QTest::newRow("table clicked, then a query")
        << QStringLiteral("traffic") << QStringLiteral("SELECT bytes FROM traffic")
        << QStringLiteral("traffic") << true;
    QTest::newRow("no table clicked, then a query")
        << QString() << QStringLiteral("SELECT bytes FROM traffic") << QString() << false;
}

void TstDataSetView::exportAfterCustomQuery()
{
    QFETCH(QString, clicked);
    QFETCH(QString, statement);
    QFETCH(QString, current);
    QFETCH(bool, offered);
    DataSetFixture f;
    emit f.tpl.finishedLoading({});
    if (!clicked.isEmpty())
        f.clickTable(clicked);
    f.widget->queryEditor()->setPlainText(statement);
    QTest::mouseClick(f.widget->findChild<QPushButton *>(QStringLiteral("m_execute")),
                      Qt::LeftButton);
    QVERIFY(f.widget->tableView()->model()->rowCount() > 0);
    QCOMPARE(f.sideBar->currentTable(), current);
    // The action writes the side bar's current table; it is offered only when there is one.
    QCOMPARE(f.exportAction->isEnabled(), offered);
    if (!offered)
        return;
    const QString target = f.env.path(QStringLiteral("after-query.csv"));
    Answer::fileDialog(target);
    f.exportAction->trigger();
    QCOMPARE(ViewsTestEnv::readFile(target),
             QByteArray("a,,3\n\"b, c\",\"say \"\"hi\"\"\",40\n\n"));
}

void TstDataSetView::keyboardChoiceOffersTheExport()
{
    DataSetFixture f;
    emit f.tpl.finishedLoading({});
    f.widget->queryEditor()->setPlainText(QStringLiteral("SELECT bytes FROM traffic"));
    QTest::keyClick(f.widget->queryEditor(), Qt::Key_Return);
    QVERIFY(!f.exportAction->isEnabled());
    // Moving through the list makes a table current without showing it.
    f.tableList->setFocus();
    QTest::keyClick(f.tableList, Qt::Key_Down);
    QVERIFY(!f.sideBar->currentTable().isEmpty());
    QVERIFY(f.exportAction->isEnabled());
    // A run empties the list: nothing is current, and nothing is shown.
    emit f.tpl.statusChanged(Template::StatusStarted);
    QVERIFY(f.sideBar->currentTable().isEmpty());
    QVERIFY(!f.exportAction->isEnabled());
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
    // No table was chosen in the side bar, so there is none to export.
    QVERIFY(!f.exportAction->isEnabled());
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
