#include "tasktreemodel.h"
#include "template.h"
#include "templatetesting.h"

#include <QTemporaryDir>
#include <QtTest>

using CVReportView::Log;
using CVReportView::TaskTreeModel;
using CVReportView::Template;

namespace {

QString status(const QPersistentModelIndex &task)
{
    return task.sibling(task.row(), CV::TaskFieldStatus).data().toString();
}

CV::ProgressStatus progress(const QPersistentModelIndex &task)
{
    return task.sibling(task.row(), CV::TaskFieldProgress).data().value<CV::ProgressStatus>();
}

int rows(const QPersistentModelIndex &task)
{
    return task.sibling(task.row(), CV::TaskFieldRows).data().toInt();
}

} // namespace

// Each test runs one files element of a template whose run database is <dir>/files.sqlite.
class tst_TemplateFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sqlFile();
    void sqlProgress_data();
    void sqlProgress();
    void sqlFailures_data();
    void sqlFailures();
    void sqlCanceled();
    void placeholdersInFileNamesStay();
    void csvImport_data();
    void csvImport();
    void csvBatches();
    void csvHostileNames();
    void csvFailures_data();
    void csvFailures();
    void unknownType();
    void remoteTemplateReadsOnlyItsSearchPaths();
    void defaultTableName_data();
    void defaultTableName();
    void noFiles();

private:
    // Lays out the task rows of the files element and runs it; returns the files row.
    QPersistentModelIndex runFiles(const QString &files);
    QPersistentModelIndex fileTask(int row) const
    {
        return model->index(row, 0, model->index(0, 0));
    }
    QString query(const QString &sql) const { return sqlite3(dir.filePath("files.sqlite"), sql); }

    QTemporaryDir home;
    QTemporaryDir dir;
    TaskTreeModel *model = nullptr;
    Template *tpl = nullptr;
    MessageLog *messages = nullptr;
    QDomDocument document;
};

void tst_TemplateFiles::initTestCase()
{
    QVERIFY(useTestHome(home.path()));
}

void tst_TemplateFiles::init()
{
    QFile::remove(dir.filePath("files.sqlite"));
    model = new TaskTreeModel;
    tpl = new Template(model);
    messages = new MessageLog(tpl);
    QVERIFY(tpl->load("<corvanetemplate><book/></corvanetemplate>",
                      QUrl::fromLocalFile(dir.filePath("files.rdx")), {}, false));
    // The run would go on to its book from the event loop, which the SQL import turns.
    tpl->fetcherCheckTimer->stop();
    model->clear();
    tpl->associatedTasks.clear();
    messages->clear();
}

void tst_TemplateFiles::cleanup()
{
    delete messages;
    delete tpl;
    delete model;
}

QPersistentModelIndex tst_TemplateFiles::runFiles(const QString &files)
{
    document.setContent("<corvanetemplate>" + files + "</corvanetemplate>");
    const QDomElement element = document.documentElement().firstChildElement();
    tpl->addFilesTask(element);
    tpl->parseFiles(element);
    return model->index(0, 0);
}

void tst_TemplateFiles::sqlFile()
{
    QVERIFY(writeFile(dir.filePath("setup.sql"),
                      "CREATE TABLE t (a, b);\nINSERT INTO t VALUES (1, 'x');\n"
                      "INSERT INTO t VALUES (2, 'y')"));
    tpl->addVariable("name", "setup");
    const QPersistentModelIndex files = runFiles("<files><file id=\"f\" path=\"$name.sql\"/></files>");
    QCOMPARE(query("SELECT a || b FROM t ORDER BY a"), QString("1x\n2y"));
    const QPersistentModelIndex task = fileTask(0);
    QCOMPARE(status(task), model->doneText);
    QCOMPARE(progress(task), (CV::ProgressStatus{ 0, 10, 10 }));
    QCOMPARE(rows(task), 3);
    QCOMPARE(status(files), model->doneText);
    QVERIFY(messages->contains("Loading external SQL file " + dir.filePath("setup.sql")));
    QCOMPARE(messages->texts(Log::CriticalError), QStringList());
}

void tst_TemplateFiles::sqlProgress_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("steps");
    // Three lines of ten bytes: a tenth is three bytes, each line moves the progress on.
    QTest::newRow("3 lines of 10 bytes") << QByteArray("SELECT 11;\nSELECT 22;\nSELECT 33;")
                                         << QList<int>({ 0, 1, 2, 3, 10 });
    QTest::newRow("smaller than 10 bytes") << QByteArray("SELECT 1;\n") << QList<int>({ 0, 1, 10 });
}

void tst_TemplateFiles::sqlProgress()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, steps);
    QVERIFY(writeFile(dir.filePath("steps.sql"), content));
    QList<int> seen;
    connect(model, &QAbstractItemModel::dataChanged, this, [&](const QModelIndex &index) {
        if (index.column() == CV::TaskFieldProgress && index.parent().isValid())
            seen << index.data().value<CV::ProgressStatus>().value;
    });
    runFiles("<files><file path=\"steps.sql\" type=\" SQL \"/></files>");
    // The first value is the new row's own.
    QCOMPARE(seen.mid(1), steps);
}

void tst_TemplateFiles::sqlFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("taskStatus");

    QTest::newRow("not found") << "missing.sql"
                               << "Loading SQL file \"missing.sql\" failed: File not found."
                               << int(Log::CriticalError) << "";
    QTest::newRow("absolute path that does not exist")
        << dir.filePath("gone.sql") << "Loading SQL file \"" + dir.filePath("gone.sql")
                                           + "\" failed: No such file or directory"
        << int(Log::Error) << "Failed";
}

void tst_TemplateFiles::sqlFailures()
{
    QFETCH(QString, path);
    QFETCH(QString, report);
    QFETCH(int, level);
    QFETCH(QString, taskStatus);

    runFiles(QStringLiteral("<files>\n<file path=\"%1\"/></files>").arg(path));
    const MessageLog::Message *message = messages->find(report);
    QVERIFY2(message, qPrintable(messages->texts().join('\n')));
    QCOMPARE(int(message->level), level);
    QCOMPARE(message->location.line(), qint64(2));
    QCOMPARE(status(fileTask(0)), taskStatus);
}

void tst_TemplateFiles::sqlCanceled()
{
    QVERIFY(writeFile(dir.filePath("long.sql"), "CREATE TABLE c (a);\nINSERT INTO c VALUES (1);\n"
                                                "INSERT INTO nowhere VALUES (1);\n"
                                                "INSERT INTO c VALUES (2);\n"
                                                "INSERT INTO c VALUES (3);\n"));
    // A cancel between two lines, as the window's cancel action would arrive.
    int lines = 0;
    connect(tpl, &Template::message, this, [&](const QString &text) {
        if (text.startsWith("Query: ") && ++lines == 2)
            QMetaObject::invokeMethod(tpl, [this] { tpl->cancel(); }, Qt::QueuedConnection);
    });
    runFiles("<files><file path=\"long.sql\"/></files>");
    QCOMPARE(query("SELECT count(*) FROM c"), QString("1"));
    QCOMPARE(status(fileTask(0)), QString("Canceled"));
    QCOMPARE(rows(fileTask(0)), 2);
}

void tst_TemplateFiles::placeholdersInFileNamesStay()
{
    QVERIFY(writeFile(dir.filePath("bad%2.sql"), "INSERT INTO nowhere VALUES (1);\n"));
    runFiles("<files><file path=\"bad%2.sql\"/></files>");
    QVERIFY2(messages->mentions("Failed to execute query from bad%2.sql, line 0 with following "
                                "error: "),
             qPrintable(messages->texts().join('\n')));
}

void tst_TemplateFiles::csvImport_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("rowCount");

    QTest::newRow("no header") << "" << QByteArray("a,b,c\n1,,3\n") << "plain"
                               << "Column_1,Column_2,Column_3" << "a|b|c\n1|NULL|3" << 1;
    QTest::newRow("header True is no header")
        << "header=\"True\"" << QByteArray("h1,h2\n1,2\n") << "plain" << "Column_1,Column_2"
        << "h1|h2\n1|2" << 1;
    QTest::newRow("header") << "header=\"true\"" << QByteArray("name,\"group\"\nx,y\n") << "plain"
                            << "name,group" << "x|y" << 1;
    QTest::newRow("short and long lines")
        << "header=\"true\"" << QByteArray("a,b,c\n1\n1,2,3,4\n\n\"\",x,\"\"\n") << "plain"
        << "a,b,c" << "1|NULL|NULL\n1|2|3\nNULL|x|NULL" << 3;
    QTest::newRow("one line") << "" << QByteArray("only,line") << "plain"
                              << "Column_1,Column_2" << "only|line" << 0;
    QTest::newRow("table name") << "tablename=\"$t\"" << QByteArray("1\n") << "named"
                                << "Column_1" << "1" << 0;
}

void tst_TemplateFiles::csvImport()
{
    QFETCH(QString, attributes);
    QFETCH(QByteArray, content);
    QFETCH(QString, table);
    QFETCH(QString, columns);
    QFETCH(QString, data);
    QFETCH(int, rowCount);

    QVERIFY(writeFile(dir.filePath("plain.csv"), content));
    tpl->addVariable("t", "named");
    runFiles("<files><file type=\"csv\" path=\"plain.csv\" " + attributes + "/></files>");
    QCOMPARE(query(QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('%1')")
                       .arg(table)),
             columns);
    QCOMPARE(sqlite3(dir.filePath("files.sqlite"), QStringLiteral("SELECT * FROM \"%1\"").arg(table),
                     { "-nullvalue", "NULL" }),
             data);
    QCOMPARE(status(fileTask(0)), model->doneText);
    QCOMPARE(progress(fileTask(0)), (CV::ProgressStatus{ 0, 100, 100 }));
    QCOMPARE(rows(fileTask(0)), rowCount);
    QCOMPARE(messages->texts(Log::CriticalError), QStringList());
}

void tst_TemplateFiles::csvBatches()
{
    QByteArray content = "n,square\n";
    for (int i = 1; i <= 450; ++i)
        content += QByteArray::number(i) + ',' + QByteArray::number(i * i) + '\n';
    QVERIFY(writeFile(dir.filePath("sub dir/sales  data.2020.csv"), content));
    runFiles("<files><file type=\"csv\" header=\"true\" path=\"sub dir/sales  data.2020.csv\"/>"
             "</files>");
    QVERIFY(messages->contains("No tablename specified, defaulting to \"sales_data\" for CSV "
                               "import."));
    QCOMPARE(query("SELECT count(*), sum(square) FROM sales_data"), QString("450|30476325"));
    QCOMPARE(rows(fileTask(0)), 450);
}

void tst_TemplateFiles::csvHostileNames()
{
    QVERIFY(writeFile(dir.filePath("h.csv"), "\"a\"\"b\",c') --\n1,2\n"));
    QVERIFY(writeFile(dir.filePath("keep.sql"), "CREATE TABLE keep (x);"));
    runFiles("<files><file path=\"keep.sql\"/><file type=\"csv\" header=\"true\" path=\"h.csv\" "
             "tablename=\"t'; DROP TABLE keep; --\"/></files>");
    QCOMPARE(query("SELECT name FROM sqlite_master ORDER BY name"),
             QString("keep\nt'; DROP TABLE keep; --"));
    QCOMPARE(query("SELECT group_concat(name, '|') FROM pragma_table_info('t''; DROP TABLE keep; "
                   "--')"),
             QString("a\"b|c') --"));
    QCOMPARE(messages->texts(Log::CriticalError), QStringList());
}

void tst_TemplateFiles::csvFailures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("taskStatus");
    QTest::newRow("not found") << "none.csv" << "Unable to locate CSV file \"none.csv\", aborting."
                               << "Failed";
    QTest::newRow("cannot open")
        << dir.path() << "Loading CSV file \"" + dir.path() + "\" failed: " << "Failed";
    QTest::newRow("empty first line") << "empty.csv"
                                      << "Failed to parse first line of CSV file, line 1, "
                                         "column 0, status: line parsed"
                                      << "";
    QTest::newRow("empty file") << "nothing.csv"
                                << "Failed to parse first line of CSV file, line 0, column 0, "
                                   "status: end of stream"
                                << "";
}

void tst_TemplateFiles::csvFailures()
{
    QFETCH(QString, path);
    QFETCH(QString, report);
    QFETCH(QString, taskStatus);
    QVERIFY(writeFile(dir.filePath("empty.csv"), "\n1,2\n"));
    QVERIFY(writeFile(dir.filePath("nothing.csv"), ""));
    runFiles(QStringLiteral("<files><file type=\"csv\" path=\"%1\"/></files>").arg(path));
    QVERIFY2(messages->mentions(report), qPrintable(messages->texts().join('\n')));
    QCOMPARE(status(fileTask(0)), taskStatus);
}

void tst_TemplateFiles::unknownType()
{
    runFiles("<files>\n<file type=\"xls\" path=\"x.xls\"/></files>");
    const MessageLog::Message *message = messages->find("Unknown file type: xls");
    QVERIFY(message);
    QCOMPARE(message->level, Log::CriticalError);
    QCOMPARE(message->location.line(), qint64(2));
    QCOMPARE(status(fileTask(0)), QString());
}

void tst_TemplateFiles::remoteTemplateReadsOnlyItsSearchPaths()
{
    QVERIFY(writeFile(dir.filePath("local.sql"), "CREATE TABLE local (x);"));
    tpl->url = QUrl("fserv://system/Custom/t.rdx");
    runFiles(QStringLiteral("<files><file path=\"%1\"/><file type=\"csv\" path=\"../../%1\"/>"
                            "</files>")
                 .arg(dir.filePath("local.sql")));
    QVERIFY(messages->contains(QStringLiteral("Loading SQL file \"%1\" failed: File not found.")
                                   .arg(dir.filePath("local.sql"))));
    QVERIFY(messages->mentions("Unable to locate CSV file"));
    QCOMPARE(query("SELECT count(*) FROM sqlite_master"), QString("0"));
}

void tst_TemplateFiles::defaultTableName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("two blanks") << "/a.b/sales  data.2020.csv" << "sales_data";
    QTest::newRow("no dot") << "plain" << "plain";
    QTest::newRow("tab and blank") << "x\t y.csv" << "x_y";
}

void tst_TemplateFiles::defaultTableName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(Template::defaultTableName(path), name);
}

void tst_TemplateFiles::noFiles()
{
    const QPersistentModelIndex files = runFiles("<files><other/></files>");
    QCOMPARE(status(files), model->doneText);
    QCOMPARE(progress(files), (CV::ProgressStatus{ 0, 1, 1 }));
}

QTEST_MAIN(tst_TemplateFiles)
#include "tst_templatefiles.moc"
